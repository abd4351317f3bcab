// The adult-content guard and the PIN rules, over the real PIN holder.
#include <gtest/gtest.h>

#include "core/providers/parental_pin.h"
#include "features/ui/screen_test_support.h"

namespace oskelu::ui {
namespace {

using namespace testing_support;

class GuardTest : public ::testing::Test, public test::ScreenFixture {
 protected:
  int runs = 0;
  void guard(std::optional<QString> group) {
    services->guardAdultContent(std::move(group), [this] { ++runs; });
  }
};

TEST_F(GuardTest, WithoutAPinOrForOrdinaryGroupsItRunsAtOnce) {
  start();
  guard(QString("XXX Night"));  // no PIN stored: nothing to ask
  guard(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return runs == 2; }));
  secrets->entries.insert("parental_pin", "1234");
  ref().invalidate(core::parentalPinProvider);
  guard(QString("News"));
  ASSERT_TRUE(waitUntil([&] { return runs == 3; }));
  EXPECT_EQ(services->dialogs().openCount(), 0);
}

TEST_F(GuardTest, AdultContentAsksThenStaysUnlockedFor900Seconds) {
  secrets->entries.insert("parental_pin", "1234");
  start();
  guard(QString("Adult xxx"));
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().openCount() == 1; }));
  EXPECT_EQ(services->dialogs().lastDialog(), "PinDialog");
  // The dialog checks what is typed here; the PIN itself never reaches the view.
  EXPECT_FALSE(services->checkPin("1235"));
  EXPECT_FALSE(services->checkPin(" 1234"));
  EXPECT_TRUE(services->checkPin("1234"));
  ASSERT_TRUE(answer("PinDialog", true));
  ASSERT_TRUE(waitUntil([&] { return runs == 1; }));
  EXPECT_FALSE(services->checkPin("1234")) << "no dialog is open";
  EXPECT_TRUE(services->snackBar().text().startsWith("Parental control disabled for up to 15 minutes"));

  clock->advance(899'000);
  guard(QString("Adult xxx"));
  ASSERT_TRUE(waitUntil([&] { return runs == 2; }));
  clock->advance(1'000);
  guard(QString("Adult xxx"));
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().openCount() == 1; }));
  ASSERT_TRUE(answer("PinDialog", false));  // cancelled: nothing runs
  spinFor(std::chrono::milliseconds(30));
  EXPECT_EQ(runs, 2);
}

// A locked keyring: the stored PIN is unknown, which is not "no PIN". Adult content stays
// locked and says why; everything else plays; the read is tried again on the next try.
TEST_F(GuardTest, WhileThePinCannotBeReadAdultContentStaysLockedAndTheRestPlays) {
  secrets->entries.insert("parental_pin", "1234");
  secrets->failing = true;
  start();
  guard(QString("XXX Night"));
  ASSERT_TRUE(waitUntil([&] { return !services->snackBar().text().isEmpty(); }));
  EXPECT_EQ(services->snackBar().text(), services->texts()->pinCannotBeChecked());
  guard(QString("News"));
  guard(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return runs == 2; }));
  EXPECT_EQ(services->dialogs().openCount(), 0);

  secrets->failing = false;  // unlocked again
  guard(QString("XXX Night"));
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().openCount() == 1; }));
  EXPECT_TRUE(services->checkPin("1234"));
  EXPECT_FALSE(services->checkPin(ref().read(core::fallbackParentalPinProvider)));
  ASSERT_TRUE(answer("PinDialog", true));
  ASSERT_TRUE(waitUntil([&] { return runs == 3; }));
}

// A keyring that stalls before the PIN was ever read: other content never waits for it;
// adult content chosen meanwhile waits, a line saying for what, and the PIN dialog opens
// once the store answers. Nothing opens without the PIN, and only the last choice goes on.
TEST_F(GuardTest, AStalledSecretStoreKeepsTheAdultChoiceUntilItAnswers) {
  secrets->entries.insert("parental_pin", "1234");
  secrets->stall.emplace();
  start();
  guard(QString("News"));
  ASSERT_TRUE(waitUntil([&] { return runs == 1; }));
  guard(QString("XXX Night"));
  spinFor(std::chrono::milliseconds(20));
  EXPECT_TRUE(services->snackBar().text().isEmpty());
  clock->advance(ScreenServices::kSecretsLineAfterMs);
  ASSERT_TRUE(waitUntil([&] { return !services->snackBar().text().isEmpty(); }));
  EXPECT_EQ(services->snackBar().text(), "Waiting for the system's secret store…");
  clock->advance(core::ParentalPinNotifier::kCheckWaitMs * 2);  // longer than any bound
  spinFor(std::chrono::milliseconds(20));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(services->dialogs().openCount(), 0) << "no dialog while the PIN is unknown";
  EXPECT_FALSE(services->checkPin("1234"));

  secrets->stall->finish();  // the daemon answers after all
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().openCount() == 1; }));
  EXPECT_EQ(services->dialogs().lastDialog(), "PinDialog");
  EXPECT_NE(services->snackBar().text(), "Waiting for the system's secret store…");
  EXPECT_TRUE(services->checkPin("1234"));
  EXPECT_EQ(runs, 1);
  ASSERT_TRUE(answer("PinDialog", true));
  ASSERT_TRUE(waitUntil([&] { return runs == 2; }));
}

// No caller waits for the guard: a failure of the action itself is shown here, after the
// PIN as without one, and the guard ends without passing it on.
TEST_F(GuardTest, AFailingActionIsShownNotSwallowed) {
  storePin("1234");
  start();
  const auto failing = [](const char* what) {
    return [what] { throw std::runtime_error(what); };
  };
  runTask(services->guardAdultContent(QString("News"), failing("The channel could not be stored")));
  EXPECT_EQ(services->snackBar().text(), "The channel could not be stored");
  EXPECT_EQ(services->snackBar().kind(), SnackBarQueue::Failure);
  services->snackBar().dismiss();

  auto guarded = services->guardAdultContent(QString("XXX Night"), failing("Not found: http://h/x.ts?password=s3cret"));
  ASSERT_TRUE(answer("PinDialog", true));
  runTask(std::move(guarded));
  services->snackBar().dismiss();  // the unlocked notice comes first
  EXPECT_TRUE(services->snackBar().text().startsWith("Not found: ")) << services->snackBar().text().toStdString();
  EXPECT_FALSE(services->snackBar().text().contains("s3cret")) << "told through the redaction";
}

TEST_F(GuardTest, AStalledSecretStoreThatFailsOpensNothingAndTheLastChoiceAloneGoesOn) {
  secrets->entries.insert("parental_pin", "1234");
  secrets->stall.emplace();
  start();
  int first = 0, second = 0;
  services->guardAdultContent(QString("XXX Night"), [&] { ++first; });
  services->guardAdultContent(QString("Adult xxx"), [&] { ++second; });
  clock->advance(ScreenServices::kSecretsLineAfterMs);
  ASSERT_TRUE(waitUntil([&] { return services->snackBar().text() == "Waiting for the system's secret store…"; }));
  secrets->stall->finish();
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().openCount() == 1; }));
  spinFor(std::chrono::milliseconds(20));
  EXPECT_EQ(services->dialogs().openCount(), 1) << "one dialog, for the last choice";
  ASSERT_TRUE(answer("PinDialog", true));
  ASSERT_TRUE(waitUntil([&] { return second == 1; }));
  EXPECT_EQ(first, 0);

  // Locked again; the store stalls, then refuses: told so, nothing opens.
  clock->advance(core::UnlockedAdultNotifier::kUnlockSeconds * 1000);
  secrets->stall.emplace();
  ref().invalidate(core::parentalPinProvider);
  services->guardAdultContent(QString("XXX Night"), [&] { ++first; });
  clock->advance(ScreenServices::kSecretsLineAfterMs);
  ASSERT_TRUE(waitUntil([&] { return services->snackBar().text() == "Waiting for the system's secret store…"; }));
  secrets->failing = true;
  secrets->stall->finish();
  ASSERT_TRUE(waitUntil([&] { return services->snackBar().text() == services->texts()->pinCannotBeChecked(); }));
  spinFor(std::chrono::milliseconds(20));
  EXPECT_EQ(services->dialogs().openCount(), 0);
  EXPECT_EQ(first, 0);
}

TEST_F(GuardTest, PinSetupRule) {
  start();
  struct Case {
    const char* pin;
    const char* confirmation;
    const char* error;
  } cases[] = {
      {"12", "12", "The PIN must be 4 digits"},     {"12a4", "12a4", "The PIN must be 4 digits"},
      {"12345", "12345", "The PIN must be 4 digits"}, {"١٢٣٤", "١٢٣٤", "The PIN must be 4 digits"},
      {"1234", "1235", "The PINs don't match"},     {"0000", "0000", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(services->pinSetupError(QString::fromUtf8(c.pin), QString::fromUtf8(c.confirmation)),
              QString::fromUtf8(c.error))
        << c.pin;
}

}  // namespace
}  // namespace oskelu::ui
