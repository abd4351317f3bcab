// The sign-in page's checks and messages, and the account rows while signed out.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <tuple>

#include "core/l10n/app_localizations.h"
#include "core/providers/locale_notifier.h"
#include "features/account/account_state.h"
#include "features/account/google_sign_in_test_support.h"
#include "features/account/sign_in_state.h"
#include "features/ui/screen_test_support.h"

namespace oskelu::features {
namespace {

using namespace testing_support;

// The fixture starts the screen services afresh for each test, so messages and language do not
// carry over from one test to the next.
class AccountPagesTest : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  void SetUp() override { start(); }
};

// An unknown address and a wrong password share one message, so the text does not tell which of
// the two was wrong. The third case has its code outside brackets and is still recognised. A
// failure without a text of its own, such as too-many-requests, comes back unchanged, code
// included.
TEST_F(AccountPagesTest, FailuresBecomeShortMessages) {
  auto t = services->texts();
  const std::pair<QString, QString> cases[] = {
      {"[auth/user-not-found] no user", "Wrong email or password"},
      {"[auth/wrong-password] x", "Wrong email or password"},
      {"INVALID_LOGIN_CREDENTIALS invalid-credential", "Wrong email or password"},
      {"[auth/email-already-in-use] taken", "Email already registered"},
      {"[auth/network-request-failed] down", "No internet connection"},
      {"[auth/too-many-requests] slow down", "[auth/too-many-requests] slow down"},
      {"[no-app] The cloud client is not initialised.", "The cloud is not available."},
  };
  for (const auto& [failure, message] : cases) EXPECT_EQ(friendlyAuthError(failure, *t), message) << failure.toStdString();
}

// The rows sit on the edges of the checks: "@" alone passes as an address, five characters are too
// short and six are enough. The first row signs in with an empty confirmation and gets no error
// for it, since only registration compares the two. In the last row both passwords are empty and
// therefore equal, so only the length is reported.
TEST_F(AccountPagesTest, TheFormIsCheckedOnSubmitOnly) {
  struct Case {
    bool login;
    QString email, password, confirmation;
    QStringList errors;  // e-mail, password, confirmation
  } cases[] = {
      {true, "kim.example.com", "secret", "", {"Invalid email", "", ""}},
      {true, "@", "12345", "", {"", "Password too short (min. 6 characters)", ""}},
      {false, "kim@example.com", "123456", "123457", {"", "", "Passwords don't match"}},
      {false, "", "", "", {"Invalid email", "Password too short (min. 6 characters)", ""}},
  };
  for (const Case& c : cases) {
    SignInState page(services.get());
    // A new page starts in sign-in mode, so one switch leads to registration.
    if (!c.login) page.switchMode();
    page.setProperty("email", c.email);
    page.setProperty("password", c.password);
    page.setProperty("confirmation", c.confirmation);
    EXPECT_TRUE(page.emailError().isEmpty()) << "nothing is checked while typing";
    runTask(page._submit());
    EXPECT_EQ((QStringList{page.emailError(), page.passwordError(), page.confirmationError()}), c.errors)
        << c.email.toStdString();
    // Each row has at least one error, so this also shows that a refused form does not leave the
    // page busy.
    EXPECT_FALSE(page.loading());
  }
}

TEST_F(AccountPagesTest, SwitchingModeKeepsTheAddressAndPasswordButNotTheConfirmation) {
  SignInState page(services.get());
  page.setProperty("email", "kim@example.com");
  page.setProperty("password", "secret1");
  page.switchMode();
  EXPECT_FALSE(page.isLogin());
  page.setProperty("confirmation", "secret1");
  // Two switches go to sign-in and back to registration, the mode in which the confirmation was
  // typed, so an empty field there means it was really cleared.
  page.switchMode();
  page.switchMode();
  EXPECT_EQ(page.property("email"), "kim@example.com");
  EXPECT_EQ(page.property("password"), "secret1");
  EXPECT_EQ(page.property("confirmation"), "");
}

TEST_F(AccountPagesTest, ResetWithoutAnAddressDoesNothing) {
  SignInState page(services.get());
  // Blanks alone count as no address.
  page.setProperty("email", "   ");
  runTask(page._resetPassword());
  // Lets queued events run first, so a message posted late would still be caught by the check
  // below.
  QCoreApplication::processEvents();
  EXPECT_FALSE(services->snackBar().showing());
}

TEST_F(AccountPagesTest, WithoutTheCloudNobodyIsSignedIn) {
  AccountState account(services.get());
  // The account value arrives asynchronously; before loading ends, an empty uid would prove
  // nothing about who is signed in.
  ASSERT_TRUE(waitUntil([&] { return !account.loading(); }));
  EXPECT_FALSE(account.signedIn());
  EXPECT_TRUE(account.uid().isEmpty());
  // A sign-in without the service fails with a message, and the page is usable again.
  SignInState page(services.get());
  // Both fields pass the form's checks, so the submission gets as far as the missing service.
  page.setProperty("email", "kim@example.com");
  page.setProperty("password", "secret1");
  runTask(page._submit());
  EXPECT_EQ(services->snackBar().text(), "Login error: The cloud is not available.");
  EXPECT_FALSE(page.loading());
  // In the language chosen.
  services->snackBar().dismiss();
  // The page made under the earlier language is used again, so its messages must follow the
  // language at the time of the failure and not at construction.
  ref().notifier(core::localeProvider).setLocale(l10n::LocaleId::fromLanguageCode("de"));
  runTask(page._submit());
  // Compares only the end of the text, leaving the translated prefix open. It waits because the
  // new language may take effect later.
  EXPECT_TRUE(waitUntil([&] { return services->snackBar().text().endsWith("Die Cloud ist nicht verfügbar."); }))
      << services->snackBar().text().toStdString();
}

// Google's consent ends with this failure: its code and text.
class GoogleSignInPage : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  // Runs before SetUp, so the override is in the list when start() is called. It gets the
  // addresses of `code` and `text`, which lets a test change the failure between attempts without
  // starting the services again.
  GoogleSignInPage() { overrides.push_back(test::googleSignInFailingWith(&code, &text)); }
  void SetUp() override { start(); }
  QString code, text;
};

// Given up: nothing said. Out of time: its own text. Anything else: the general message.
TEST_F(GoogleSignInPage, AFailureIsSaidUnlessTheUserGaveUp) {
  // Each row holds the failure's code, its text and the message expected on screen, where an empty
  // string means no message.
  const std::tuple<QString, QString, QString> cases[] = {
      {"cancelled", "Google sign-in cancelled.", ""},
      {"timed-out", "Google sign-in timed out. Try again.", "Google sign-in timed out. Try again."},
      {"state-mismatch", "Google sign-in failed: the answer did not match the request.",
       "Error signing in with Google. Try again."},
  };
  for (const auto& [failureCode, failureText, said] : cases) {
    code = failureCode;
    text = failureText;
    // Removes the message of the previous row, which would otherwise be taken for this row's.
    services->snackBar().dismiss();
    SignInState page(services.get());
    runTask(page._loginWithGoogle());
    QCoreApplication::processEvents();
    // A hidden snack bar is read as an empty text, so silence and wording are checked in one
    // comparison.
    EXPECT_EQ(services->snackBar().showing() ? services->snackBar().text() : QString(), said) << code.toStdString();
    EXPECT_FALSE(page.loading()) << "the spinner stops";
  }
}

}  // namespace
}  // namespace oskelu::features
