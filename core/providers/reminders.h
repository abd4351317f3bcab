#pragma once
// Programme reminders: a list kept in the preferences, checked every 30 s; a reminder
// whose programme has just started is removed and published through
// firedReminderProvider for the home screens to show.
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

#include <QCoroTask>

#include "core/state/clock.h"
#include "core/state/container.h"

namespace oskelu::core {

inline constexpr char kRemindersPreference[] = "program_reminders";

struct ProgramReminder {
  QString channelId;    // "c"
  QString channelName;  // "n"
  QString title;        // "t"
  QDateTime start;      // "s", whole milliseconds since the epoch

  // channelId "@" start in milliseconds.
  QString key() const;
  // One JSON object with the keys "c", "n", "t", "s" in that order.
  std::string toJson() const;
  friend bool operator==(const ProgramReminder& a, const ProgramReminder& b) {
    return a.channelId == b.channelId && a.channelName == b.channelName && a.title == b.title &&
           a.start.toMSecsSinceEpoch() == b.start.toMSecsSinceEpoch();
  }
};

using ReminderList = std::vector<ProgramReminder>;

// The stored text of a list, and the list of a stored text (throws on any malformed
// element, wrong type or missing key).
std::string encodeReminders(const ReminderList& list);
ReminderList decodeReminders(const std::string& text);

class RemindersNotifier : public state::Notifier<ReminderList> {
 public:
  static constexpr qint64 kCheckIntervalMs = 30'000;
  // A reminder fires while its start is at most this far behind a check.
  static constexpr qint64 kFireWindowMs = 120'000;
  // Loading drops reminders whose start is at least this far past.
  static constexpr qint64 kLoadKeepMs = 300'000;

  explicit RemindersNotifier(state::Ref ref);

  bool isSet(const QString& channelId, const QDateTime& start) const;
  // Removes the reminder with the same channel and start, else appends it; completes
  // when the list is stored.
  QCoro::Task<void> toggle(ProgramReminder reminder);
  void dispose();

  void _load();
  QCoro::Task<void> _save();
  void _check();

 private:
  std::shared_ptr<state::Clock> clock_;
  state::Timer timer_;
};

extern const state::NotifierProvider<RemindersNotifier> remindersProvider;
// The reminder that has just fired; the home screen that shows it sets it back to none.
extern const state::StateProvider<std::optional<ProgramReminder>> firedReminderProvider;

}  // namespace oskelu::core
