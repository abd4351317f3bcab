/*
 * Checks the PIN notifier and the adult unlock against stores and a clock that the tests control.
 * An Installation holds what outlasts a start, and each start() gives a container over it, so a
 * second start stands for a restart of the app. The tests wait for loaded() before they look at
 * the PIN or the set-up flag, except where the pending read is the subject. Failures are switched
 * on in the secret store, and a store with held-back reads shows what happens before it answers.
 */
#include "core/providers/parental_pin.h"

#include <gtest/gtest.h>

#include "core/providers/preference_test_support.h"
#include "core/state/test_wait.h"
#include "testing/run_task.h"

namespace oskelu::core {
namespace {

using state::test::wait;
using test::Installation;

// Reads the provider without an override, so it checks the build setting itself and fails in a
// build that sets another value.
TEST(ParentalPinTest, TheFallbackSettingDefaultsTo7294) {
  Installation home;
  EXPECT_EQ(home.start()->read(fallbackParentalPinProvider), QStringLiteral("7294"));
}

TEST(ParentalPinTest, EffectivePinFollowsTheStoredPin) {
  Installation home;
  // An override of its own keeps the expectations below independent of the build setting.
  auto c = home.start({state::overrideWithValue(fallbackParentalPinProvider, QStringLiteral("0000"))});
  auto& pin = c->notifier(parentalPinProvider);
  // Without this wait effectivePin() could still be none, as the fallback counts only once the
  // store has answered.
  wait(pin.loaded());
  EXPECT_EQ(c->read(parentalPinProvider), std::nullopt);
  EXPECT_FALSE(pin.setupDone());
  EXPECT_EQ(pin.effectivePin(), "0000");

  wait(pin.setPin("4821"));
  EXPECT_EQ(c->read(parentalPinProvider), QStringLiteral("4821"));
  EXPECT_EQ(pin.effectivePin(), "4821");
  EXPECT_TRUE(pin.setupDone());
  EXPECT_EQ(home.secrets->entries.value("parental_pin"), "4821");
  // Opened afresh, so the checks see what was stored and not what the notifier remembers.
  auto prefs = home.openPrefs();
  EXPECT_EQ(prefs->getBool("parental_setup_done"), true);
  EXPECT_FALSE(prefs->contains("parental_pin")) << "the PIN never goes to the preferences";

  wait(pin.disable());
  EXPECT_EQ(c->read(parentalPinProvider), std::nullopt);
  EXPECT_EQ(pin.effectivePin(), "0000");
  EXPECT_TRUE(pin.setupDone()) << "disable keeps the set-up answered";
  EXPECT_FALSE(home.secrets->entries.contains("parental_pin"));
}

TEST(ParentalPinTest, APinAndTheSetUpFlagSurviveARestart) {
  Installation home;
  {
    // The inner scope ends this container before the next start, so the PIN and the flag can only
    // come back from the stores.
    auto c = home.start();
    wait(c->notifier(parentalPinProvider).setPin("1357"));
  }
  auto c = home.start();
  auto& pin = c->notifier(parentalPinProvider);
  wait(pin.loaded());
  EXPECT_EQ(c->read(parentalPinProvider), QStringLiteral("1357"));
  EXPECT_TRUE(pin.setupDone());
}

TEST(ParentalPinTest, DeclineAnswersTheSetUpWithoutAPin) {
  Installation home;
  {
    auto c = home.start();
    auto& pin = c->notifier(parentalPinProvider);
    wait(pin.decline());
    EXPECT_TRUE(pin.setupDone());
    EXPECT_EQ(c->read(parentalPinProvider), std::nullopt);
  }
  auto c = home.start();
  wait(c->notifier(parentalPinProvider).loaded());
  EXPECT_TRUE(c->notifier(parentalPinProvider).setupDone());
  // Declining must not write a placeholder PIN either.
  EXPECT_TRUE(home.secrets->entries.isEmpty());
}

TEST(ParentalPinTest, AFailingSecretStoreFailsAndLeavesTheState) {
  Installation home;
  // Put straight into the store, so the PIN is there without the set-up flag, which must still be
  // unset after the failed changes.
  home.secrets->entries.insert("parental_pin", "2468");
  {
    auto c = home.start();
    wait(c->notifier(parentalPinProvider).loaded());
    // Switched on only after the load has succeeded, so that the errors below come from the write
    // and the delete.
    home.secrets->failing = true;
    EXPECT_THROW(wait(c->notifier(parentalPinProvider).setPin("1111")), SecretStoreError);
    EXPECT_EQ(c->read(parentalPinProvider), QStringLiteral("2468"));
    EXPECT_THROW(wait(c->notifier(parentalPinProvider).disable()), SecretStoreError);
    EXPECT_EQ(c->read(parentalPinProvider), QStringLiteral("2468"));
    // The flag is written after the secret store, so a change that throws there never reaches it.
    EXPECT_FALSE(c->notifier(parentalPinProvider).setupDone());
    EXPECT_FALSE(home.openPrefs()->contains("parental_setup_done"));
  }
  // The load itself: its error reaches whoever awaits it, and the PIN stays none.
  auto c = home.start();
  // The store is still failing, so this time the read started by the constructor is what fails.
  auto& pin = c->notifier(parentalPinProvider);
  EXPECT_THROW(wait(pin.loaded()), SecretStoreError);
  EXPECT_THROW(wait(pin.loaded()), SecretStoreError) << "every awaiter sees it";
  EXPECT_EQ(c->read(parentalPinProvider), std::nullopt);
}

// A secret store whose reads wait until the test releases them.
class SlowSecretStore : public test::MemorySecretStore {
 public:
  state::test::Deferred<bool> release;
  // The key is looked up only after the release, so a read returns what the store holds then, not
  // what it held when asked.
  QCoro::Task<std::optional<QString>> read(QString key) override {
    co_await release;
    auto it = entries.constFind(key);
    co_return it == entries.cend() ? std::nullopt : std::optional<QString>(*it);
  }
};

TEST(ParentalPinTest, AChangeMadeWhileTheLoadIsPendingIsNotOverwritten) {
  Installation home;
  auto slow = std::make_shared<SlowSecretStore>();
  slow->entries.insert("parental_pin", "9999");
  auto c = home.start({state::overrideWithValue(secretStoreProvider, std::shared_ptr<SecretStore>(slow))});
  auto& pin = c->notifier(parentalPinProvider);
  EXPECT_EQ(c->read(parentalPinProvider), std::nullopt) << "none while loading";

  bool setDone = false;
  auto body = [&]() -> QCoro::Task<void> {  // named: the coroutine uses its captures after suspending
    co_await pin.setPin("1234");
    setDone = true;
  };
  // Runs up to the first suspension, inside setPin(), which is waiting for the load; setDone is
  // therefore still false on the next line.
  auto setting = body();
  EXPECT_FALSE(setDone);
  slow->release.resolve(true);
  // The released load first publishes the old 9999, then setPin() goes on to store and publish
  // 1234. Without its wait for the load, the late 9999 would be the last one published.
  ASSERT_TRUE(testing_support::waitUntil([&] { return setDone; }));
  EXPECT_EQ(c->read(parentalPinProvider), QStringLiteral("1234"));
  EXPECT_EQ(slow->entries.value("parental_pin"), "1234");
}

// A locked or slow secret store must not open adult content: while the stored PIN is
// unknown neither it nor the fallback unlocks, and the state says the PIN cannot be checked.
TEST(ParentalPinTest, NoPinUnlocksWhileTheStoredPinIsUnknown) {
  using Check = ParentalPinNotifier::PinCheck;
  Installation home;
  auto slow = std::make_shared<SlowSecretStore>();
  slow->entries.insert("parental_pin", "9999");
  auto c = home.start({state::overrideWithValue(secretStoreProvider, std::shared_ptr<SecretStore>(slow))});
  auto& pin = c->notifier(parentalPinProvider);
  // The state alone would read as "no PIN stored" here; pinCheck() is what shows that the answer
  // is still open.
  EXPECT_EQ(pin.pinCheck(), Check::pending);
  EXPECT_EQ(pin.effectivePin(), std::nullopt);
  EXPECT_FALSE(pin.accepts("7294"));
  EXPECT_FALSE(pin.accepts("9999"));
  slow->release.resolve(true);
  wait(pin.loaded());
  EXPECT_EQ(pin.pinCheck(), Check::ready);
  EXPECT_TRUE(pin.accepts("9999"));
  // The fallback stops counting as soon as a stored PIN is known.
  EXPECT_FALSE(pin.accepts("7294"));
  EXPECT_FALSE(pin.accepts(""));

  // The secret store cannot be read: every PIN is refused.
  Installation locked;
  // Set before the start, so that the very first read fails.
  locked.secrets->failing = true;
  auto c2 = locked.start();
  auto& pin2 = c2->notifier(parentalPinProvider);
  EXPECT_THROW(wait(pin2.loaded()), SecretStoreError);
  EXPECT_EQ(pin2.pinCheck(), Check::unavailable);
  EXPECT_FALSE(pin2.accepts("7294"));
  EXPECT_EQ(pin2.effectivePin(), std::nullopt);

  // Reading it again once the store answers.
  locked.secrets->failing = false;
  // The initial read belongs to the constructor, so reading again this way means a new notifier;
  // it is fetched anew below and pin2 is not used any more.
  c2->invalidate(parentalPinProvider);
  auto& again = c2->notifier(parentalPinProvider);
  wait(again.loaded());
  EXPECT_EQ(again.pinCheck(), Check::ready);
  EXPECT_TRUE(again.accepts("7294")) << "no PIN stored: the fallback";
}

TEST(UnlockedAdultTest, UnlockLastsNineHundredSecondsFromTheLastUnlock) {
  Installation home;
  auto c = home.start();
  auto& unlock = c->notifier(unlockedAdultProvider);
  EXPECT_FALSE(unlock.isUnlocked());
  EXPECT_EQ(c->read(unlockedAdultProvider), std::nullopt);

  const QDateTime end = unlock.unlock();
  // The end can be compared exactly because this clock moves only when the test advances it.
  EXPECT_EQ(end.toMSecsSinceEpoch(), home.clock->nowMs() + 900'000);
  EXPECT_EQ(c->read(unlockedAdultProvider), end);
  EXPECT_TRUE(unlock.isUnlocked());
  // One millisecond before the end is still unlocked; the next one reaches 900,000 ms, which is
  // the end itself and already locked.
  home.clock->advance(899'999);
  EXPECT_TRUE(unlock.isUnlocked());
  home.clock->advance(1);
  EXPECT_FALSE(unlock.isUnlocked()) << "locked again at the end";

  unlock.unlock();
  home.clock->advance(600'000);
  unlock.unlock();  // restarts the 900 s
  // 1,200 s after the first of these two unlocks but only 600 s after the second, so 300 s remain;
  // an end that was not moved would have passed.
  home.clock->advance(600'000);
  EXPECT_TRUE(unlock.isUnlocked());
  // The unlock in c is still running at this moment, so the new container is locked only because
  // the end is not stored.
  EXPECT_FALSE(home.start()->notifier(unlockedAdultProvider).isUnlocked()) << "a restart locks";
}

}  // namespace
}  // namespace oskelu::core
