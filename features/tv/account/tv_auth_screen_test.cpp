// The ten-foot sign-in pages' state: the form's checks in order, the messages for the
// service's failures, the mode switch, clearing the error, and closing.
#include <gtest/gtest.h>

#include <tuple>

#include "features/account/google_sign_in_test_support.h"
#include "features/tv/account/tv_auth_screen_state.h"
#include "features/ui/page_result.h"
#include "features/ui/screen_test_support.h"

namespace oskelu::tv {
namespace {

using namespace testing_support;

class TvAuthScreen : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  // Google's consent ends with this failure: its code and text.
  QString googleCode;
  QString googleFailure;

  TvAuthScreen() { overrides.push_back(features::test::googleSignInFailingWith(&googleCode, &googleFailure)); }
  void SetUp() override { start(); }
  ui::Navigator& nav() { return services->navigator(); }
  std::unique_ptr<TvEmailAuthScreenState> emailPage(int routeKey = 0) {
    return std::make_unique<TvEmailAuthScreenState>(services.get(), nullptr, routeKey);
  }
  void fill(TvEmailAuthScreenState& page, const QString& email, const QString& password, const QString& confirm = {}) {
    page.emailHolder()->setText(email);
    page.passwordHolder()->setText(password);
    page.confirmationHolder()->setText(confirm);
  }
};

TEST_F(TvAuthScreen, FailuresBecomeShortMessages) {
  auto t = services->texts();
  const std::pair<QString, QString> cases[] = {
      {"[auth/user-not-found] no user", "Wrong email or password"},
      {"[auth/wrong-password] x", "Wrong email or password"},
      {"INVALID_LOGIN_CREDENTIALS invalid-credential", "Wrong email or password"},
      {"[auth/email-already-in-use] taken", "Email already registered"},
      {"[auth/network-request-failed] down", "No internet connection"},
      {"[auth/too-many-requests] slow down", "Too many attempts. Try again later."},
      {"[no-app] The cloud client is not initialised.", "Unknown error. Try again."},
      {"", "Unknown error. Try again."},
  };
  for (const auto& [failure, message] : cases)
    EXPECT_EQ(tvFriendlyAuthError(failure, *t), message) << failure.toStdString();
}

// Checked in order, before anything is sent; the typed values stay.
TEST_F(TvAuthScreen, TheFormIsCheckedInOrder) {
  struct Case {
    bool login;
    QString email, password, confirmation, error;
  } cases[] = {
      {true, "kim.example.com", "secret", "", "Invalid email"},
      {true, "", "", "", "Invalid email"},
      {true, "a@", "12345", "", "Password must be at least 6 characters"},
      {false, "a@", "secret", "secret ", "Passwords don't match"},
      {false, "kim@example.com", "12345", "x", "Password must be at least 6 characters"},
  };
  for (const Case& c : cases) {
    auto page = emailPage();
    if (!c.login) page->switchMode();
    fill(*page, c.email, c.password, c.confirmation);
    runTask(page->_submit());
    EXPECT_EQ(page->error(), c.error) << c.email.toStdString() << "/" << c.password.toStdString();
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(page->emailHolder()->text(), c.email);
    EXPECT_EQ(page->confirmationHolder()->text(), c.confirmation);
  }
}

// Six blanks are a password (nothing is trimmed) and "a@" an address: the form goes to the
// service, whose failure (no cloud in this test) shows in the box and keeps the page.
TEST_F(TvAuthScreen, AcceptedInputGoesToTheServiceAndItsFailureStaysOnThePage) {
  const int key = nav().push(kTvEmailAuthRoute);
  auto page = emailPage(key);
  page->switchMode();
  fill(*page, " a@ ", "      ", "      ");
  runTask(page->_submit());
  EXPECT_EQ(page->error(), "Unknown error. Try again.");
  EXPECT_FALSE(page->busy());
  EXPECT_TRUE(nav().isOpen(kTvEmailAuthRoute));
  EXPECT_FALSE(page->isLogin()) << "the mode survives errors";
}

TEST_F(TvAuthScreen, SwitchingModeEmptiesOnlyTheConfirmationAndClearsTheError) {
  auto page = emailPage();
  fill(*page, "kim@example.com", "secret1");
  runTask(page->_submit());  // fails: no cloud here
  ASSERT_FALSE(page->error().isEmpty());
  page->switchMode();
  EXPECT_FALSE(page->isLogin());
  EXPECT_TRUE(page->error().isEmpty());
  page->confirmationHolder()->setText("secret1");
  page->switchMode();
  page->switchMode();
  EXPECT_EQ(page->emailHolder()->text(), "kim@example.com");
  EXPECT_EQ(page->passwordHolder()->text(), "secret1");
  EXPECT_EQ(page->confirmationHolder()->text(), "");
}

TEST_F(TvAuthScreen, ForgotPasswordNeedsAnAddressFirst) {
  auto page = emailPage();
  fill(*page, "   ", "");
  runTask(page->_resetPassword());
  EXPECT_EQ(page->error(), "Enter a valid email first");
  EXPECT_FALSE(services->snackBar().showing());
  // Done on a keyboard clears it, whatever the text.
  page->clearError();
  EXPECT_TRUE(page->error().isEmpty());
}

// The chooser waits for the e-mail page: true closes both, no answer (Back) keeps it.
TEST_F(TvAuthScreen, ASignedInEmailPageClosesTheChooserToo) {
  for (bool signedIn : {false, true}) {
    const int chooserKey = nav().push(kTvAuthRoute);
    TvAuthScreenState chooser(services.get(), chooserKey);
    chooser.openEmail();
    ASSERT_TRUE(waitUntil([&] { return nav().top() == kTvEmailAuthRoute; }));
    const QModelIndex top = nav().index(nav().depth() - 1);
    QObject* reply = top.data(ui::Navigator::PropsRole).toMap().value(ui::kPageReplyProp).value<QObject*>();
    const int key = top.data(ui::Navigator::KeyRole).toInt();
    if (signedIn)
      ui::closePage(services.get(), reply, key, true);
    else
      nav().pop();
    ASSERT_TRUE(waitUntil([&] { return !nav().isOpen(kTvEmailAuthRoute); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(nav().isOpen(kTvAuthRoute), !signedIn);
    while (nav().depth() > 1) nav().pop();
  }
}

// A sign-in the user gave up says nothing; one that ran out of time says its own text;
// any other failure says so in the box.
TEST_F(TvAuthScreen, AFailedGoogleSignInSaysSoUnlessItWasCancelled) {
  const std::tuple<QString, QString, QString> cases[] = {
      {"cancelled", "The sign-in was cancelled.", ""},
      {"timed-out", "Google sign-in timed out. Try again.", "Google sign-in timed out. Try again."},
      {"could-not-open-browser", "No browser", "Error signing in with Google. Try again."},
  };
  for (const auto& [code, failure, error] : cases) {
    googleCode = code;
    googleFailure = failure;
    TvAuthScreenState chooser(services.get(), nav().push(kTvAuthRoute));
    runTask(chooser._loginWithGoogle());
    EXPECT_EQ(chooser.error(), error) << failure.toStdString();
    EXPECT_FALSE(chooser.busy());
    EXPECT_TRUE(nav().isOpen(kTvAuthRoute));
    nav().pop();
  }
}

}  // namespace
}  // namespace oskelu::tv
