// Programme reminders: stored form, the 30 s check and its windows, the load rule.
#include <gtest/gtest.h>

#include "core/providers/preference_test_support.h"
#include "core/providers/reminders.h"
#include "core/state/test_wait.h"

namespace oskelu::core {
namespace {

using state::test::wait;
using test::Installation;

// The channel name is derived from the id, so "c1" gives "Channel c1"; two calls with the same
// arguments build equal reminders, which lets the tests compare whole lists.
ProgramReminder reminderAt(qint64 startMs, const char* channel = "c1", const char* title = "News") {
  return {QString::fromUtf8(channel), QStringLiteral("Channel %1").arg(channel), QString::fromUtf8(title),
          QDateTime::fromMSecsSinceEpoch(startMs)};
}

QString storedText(const Installation& home) { return home.openPrefs()->getString(kRemindersPreference).value_or("<none>"); }

// A check runs from the timer and gives the test no task to await, so the preferences are flushed
// before the stored text is compared.
void flush(state::Container& c) { wait(c.read(state::preferencesProvider)->flush()); }

TEST(RemindersTest, StoredFormKeepsKeyOrderAndIntegerStart) {
  // The quote in the id has to be escaped in the JSON but stays bare in key(), and the title must
  // come through as plain UTF-8 rather than as escapes.
  const auto r = reminderAt(1709294400123, "id\"1", "Ünïcode");
  EXPECT_EQ(r.toJson(), R"({"c":"id\"1","n":"Channel id\"1","t":"Ünïcode","s":1709294400123})");
  EXPECT_EQ(r.key(), "id\"1@1709294400123");
  EXPECT_EQ(encodeReminders({}), "[]");
  EXPECT_EQ(decodeReminders(encodeReminders({r, reminderAt(5)})), (ReminderList{r, reminderAt(5)}));

  // In turn: an object instead of a list, an element that is no object, a missing start, a start
  // given as text, a numeric channel id, a fractional start, and text that is not JSON.
  for (const char* bad : {"{}", "[1]", R"([{"c":"a","n":"b","t":"c"}])", R"([{"c":"a","n":"b","t":"c","s":"1"}])",
                          R"([{"c":1,"n":"b","t":"c","s":1}])", R"([{"c":"a","n":"b","t":"c","s":1.5}])", "not json"}) {
    EXPECT_ANY_THROW(decodeReminders(bad)) << bad;
  }
}

TEST(RemindersTest, ToggleAddsRemovesAndStores) {
  Installation home;
  auto c = home.start();
  auto& reminders = c->notifier(remindersProvider);
  const qint64 start = home.clock->nowMs() + 3'600'000;
  wait(reminders.toggle(reminderAt(start)));
  wait(reminders.toggle(reminderAt(start + 1, "c2")));
  EXPECT_TRUE(reminders.isSet("c1", QDateTime::fromMSecsSinceEpoch(start)));
  // One millisecond apart is already another programme, even on the same channel.
  EXPECT_FALSE(reminders.isSet("c1", QDateTime::fromMSecsSinceEpoch(start + 1)));
  EXPECT_EQ(storedText(home), QString::fromStdString(encodeReminders({reminderAt(start), reminderAt(start + 1, "c2")})));

  // Another name and title still name the same programme.
  ProgramReminder renamed = reminderAt(start);
  renamed.channelName = "Renamed";
  renamed.title = "Other";
  wait(reminders.toggle(renamed));
  // The renamed reminder took the stored one away instead of being appended, because only channel
  // and start are matched; the "c2" entry is untouched.
  EXPECT_EQ(c->read(remindersProvider), (ReminderList{reminderAt(start + 1, "c2")}));
  wait(reminders.toggle(reminderAt(start + 1, "c2")));
  EXPECT_EQ(storedText(home), "[]");
}

// Starts relative to the first check (30 s after creation) and what that check does.
TEST(RemindersTest, FirstCheckFiresOrDropsByWindow) {
  const struct {
    // With a check at time T, a start at T or 119 s before it fires and leaves the list. One 121 s
    // before is dropped silently, one exactly 120 s before stays listed without firing, and one 1
    // ms ahead simply waits.
    qint64 startOffsetMs;  // start minus the check's time
    bool fires;
    bool kept;  // still listed after the check
  } cases[] = {
      {0, true, false},       {-119'000, true, false}, {-120'000, false, true},
      {-121'000, false, false}, {1, false, true},
  };
  for (const auto& tc : cases) {
    Installation home;
    // Taken before the container exists; the test clock stands still until the first advance, so
    // the first check falls exactly at this time.
    const qint64 checkAt = home.clock->nowMs() + RemindersNotifier::kCheckIntervalMs;
    auto c = home.start();
    wait(c->notifier(remindersProvider).toggle(reminderAt(checkAt + tc.startOffsetMs)));
    home.clock->advance(RemindersNotifier::kCheckIntervalMs - 1);
    EXPECT_FALSE(c->read(firedReminderProvider)) << "no check before 30 s";
    home.clock->advance(1);
    EXPECT_EQ(c->read(firedReminderProvider).has_value(), tc.fires) << tc.startOffsetMs;
    EXPECT_EQ(c->read(remindersProvider).size(), tc.kept ? 1u : 0u) << tc.startOffsetMs;
    flush(*c);
    // A kept reminder must still be in the stored text too, and a fired or dropped one must be
    // gone from it.
    EXPECT_EQ(storedText(home) == "[]", !tc.kept) << tc.startOffsetMs;
  }
}

TEST(RemindersTest, OneReminderFiresPerCheckInListOrder) {
  Installation home;
  auto c = home.start();
  auto& reminders = c->notifier(remindersProvider);
  const qint64 checkAt = home.clock->nowMs() + RemindersNotifier::kCheckIntervalMs;
  wait(reminders.toggle(reminderAt(checkAt - 60'000, "first")));
  wait(reminders.toggle(reminderAt(checkAt - 1000, "second")));
  // At the first check this one is 100 s old and still inside its window, but "first" precedes it
  // in the list and takes that check's single firing.
  wait(reminders.toggle(reminderAt(checkAt - 100'000, "third")));  // past its window at the next checks
  std::vector<QString> fired;
  c->listen(firedReminderProvider, [&](const auto&, const std::optional<ProgramReminder>& r) {
    if (r) fired.push_back(r->channelId);
  });
  home.clock->advance(RemindersNotifier::kCheckIntervalMs);
  home.clock->advance(RemindersNotifier::kCheckIntervalMs);
  EXPECT_EQ(fired, (std::vector<QString>{"first", "second"}));
  // At the second check "second" is 31 s old and fires, while "third" is 130 s old. A check that
  // fires leaves the expired entry listed; the third check, with nothing to fire, drops it.
  EXPECT_EQ(c->read(remindersProvider).size(), 1u) << "third waits while others fire";
  home.clock->advance(RemindersNotifier::kCheckIntervalMs);
  EXPECT_EQ(fired.size(), 2u) << "third missed its window and is dropped without firing";
  EXPECT_TRUE(c->read(remindersProvider).empty());
}

TEST(RemindersTest, LoadKeepsRecentAndLeavesMalformedTextAlone) {
  Installation home;
  const qint64 now = home.clock->nowMs();
  // Exactly 300 s past is already too old to load, while 299 s is kept. That one is 329 s old at
  // the first check, so it is dropped there without firing.
  const ReminderList stored{reminderAt(now - 300'000, "gone"), reminderAt(now - 299'000, "old"),
                            reminderAt(now + 600'000, "later")};
  wait(home.openPrefs()->setString(kRemindersPreference, QString::fromStdString(encodeReminders(stored))));
  {
    // The inner scope ends this container before the stored text is replaced below, so the second
    // container loads the malformed text afresh.
    auto c = home.start();
    EXPECT_EQ(c->read(remindersProvider), (ReminderList{stored[1], stored[2]}));
    home.clock->advance(RemindersNotifier::kCheckIntervalMs);
    EXPECT_FALSE(c->read(firedReminderProvider)) << "older than 120 s: dropped, not fired";
    EXPECT_EQ(c->read(remindersProvider), (ReminderList{stored[2]}));
    flush(*c);
  }
  // The first element is well formed and the second lacks three keys; one bad element makes the
  // whole text unreadable.
  const QString malformed = R"([{"c":"a","n":"b","t":"c","s":1},{"c":"a"}])";
  wait(home.openPrefs()->setString(kRemindersPreference, malformed));
  auto c = home.start();
  EXPECT_TRUE(c->read(remindersProvider).empty());
  // A check over an empty list must not write, or "[]" would replace the text that could not be
  // read.
  home.clock->advance(RemindersNotifier::kCheckIntervalMs);
  flush(*c);
  EXPECT_EQ(storedText(home), malformed) << "kept until the next write";
}

}  // namespace
}  // namespace oskelu::core
