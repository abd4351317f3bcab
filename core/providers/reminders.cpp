/*
 * Keeps a list of program reminders as state, stores it as JSON in the preferences and hands a
 * reminder over when its start time comes. The constructor loads the stored list and then starts a
 * periodic check; toggle() and the check both publish a new list first and save it after. A due
 * reminder leaves the list and goes to firedReminderProvider, at most one per check. Channel id
 * and start in milliseconds together identify a reminder.
 */
#include "core/providers/reminders.h"

#include <QtDebug>

#include <algorithm>

#include "core/models/json_fields.h"
#include "core/state/preferences.h"

namespace oskelu::core {

namespace {

using json_fields::fromQString;
using json_fields::integer;
using json_fields::text;
using json_fields::toQString;

// These one-letter keys are the stored format that decodeReminders() reads; change both sides
// together, or saved lists become unreadable.
Json toObject(const ProgramReminder& r) {
  Json obj = Json::object();
  obj["c"] = fromQString(r.channelId);
  obj["n"] = fromQString(r.channelName);
  obj["t"] = fromQString(r.title);
  obj["s"] = r.start.toMSecsSinceEpoch();
  return obj;
}

}  // namespace

// Channel "a" starting at 1709294400000 gives "a@1709294400000"; title and channel name play no
// part.
QString ProgramReminder::key() const { return channelId + u'@' + QString::number(start.toMSecsSinceEpoch()); }

std::string ProgramReminder::toJson() const { return toObject(*this).dump(); }

std::string encodeReminders(const ReminderList& list) {
  Json arr = Json::array();
  for (const auto& r : list) arr.push_back(toObject(r));
  return arr.dump();
}

// Nothing is caught here, so an exception on one entry loses the whole list; _load() treats that
// as empty.
ReminderList decodeReminders(const std::string& stored) {
  const Json arr = Json::parse(stored);  // throws on malformed text
  if (!arr.is_array()) throw RecordTypeError("reminders: not an array");
  ReminderList out;
  for (const auto& e : arr) {
    out.push_back({text(e, "c"), text(e, "n"), text(e, "t"), QDateTime::fromMSecsSinceEpoch(integer(e, "s"))});
  }
  return out;
}

RemindersNotifier::RemindersNotifier(state::Ref ref)
    : Notifier(ref, {}), clock_(ref.read(state::clockProvider)) {
  _load();
  timer_ = clock_->periodic(kCheckIntervalMs, [this] { _check(); });
}

bool RemindersNotifier::isSet(const QString& channelId, const QDateTime& start) const {
  const qint64 ms = start.toMSecsSinceEpoch();
  return std::any_of(state().begin(), state().end(), [&](const ProgramReminder& r) {
    return r.channelId == channelId && r.start.toMSecsSinceEpoch() == ms;
  });
}

// Removal matches on channel and start alone, so a reminder with another title still switches the
// present one off. Publishing comes before the save, so if the save throws, the caller gets the
// exception but the change stays in memory.
QCoro::Task<void> RemindersNotifier::toggle(ProgramReminder reminder) {
  ReminderList next;
  if (isSet(reminder.channelId, reminder.start)) {
    const qint64 ms = reminder.start.toMSecsSinceEpoch();
    for (const auto& r : state())
      if (r.channelId != reminder.channelId || r.start.toMSecsSinceEpoch() != ms) next.push_back(r);
  } else {
    next = state();
    next.push_back(std::move(reminder));
  }
  publish(std::move(next));
  co_await _save();
}

// The timer's callback captures this, so it must not run after disposal.
void RemindersNotifier::dispose() { timer_.cancel(); }

void RemindersNotifier::_load() {
  std::optional<QString> stored;
  try {
    stored = ref().read(state::preferencesProvider)->getString(kRemindersPreference);
  } catch (const std::exception& e) {
    qWarning("reminders not read: %s", e.what());
    return;
  }
  if (!stored) return;
  ReminderList kept;
  try {
    // Older entries are dropped in memory only; the stored text keeps them until the next save.
    const qint64 keepAfter = clock_->nowMs() - kLoadKeepMs;
    for (auto& r : decodeReminders(fromQString(*stored)))
      if (r.start.toMSecsSinceEpoch() > keepAfter) kept.push_back(std::move(r));
  } catch (const std::exception&) {
    // A list that cannot be read counts as empty; its text stays until the next write.
    return;
  }
  publish(std::move(kept));
}

QCoro::Task<void> RemindersNotifier::_save() {
  auto prefs = ref().read(state::preferencesProvider);
  co_await prefs->setString(kRemindersPreference, toQString(encodeReminders(state())));
}

namespace {
// Runs a save nobody waits for; its failure is logged by the store and dropped here.
QCoro::Task<void> saveDetached(QCoro::Task<void> save) {
  try {
    co_await std::move(save);
  } catch (const std::exception&) {
  }
}
}  // namespace

void RemindersNotifier::_check() {
  const qint64 now = clock_->nowMs();
  const qint64 windowStart = now - kFireWindowMs;
  const auto& list = state();
  // The window excludes its lower end and includes now: if it were 60000 ms long and now 100000,
  // starts from 40001 to 100000 would fire. The first match in list order is taken; others wait
  // for a later check.
  const auto due = std::find_if(list.begin(), list.end(), [&](const ProgramReminder& r) {
    const qint64 s = r.start.toMSecsSinceEpoch();
    return s <= now && s > windowStart;
  });
  if (due != list.end()) {
    // Copied because publish() replaces the list that due points into.
    const ProgramReminder fired = *due;
    const QString key = fired.key();
    ReminderList rest;
    for (const auto& r : list)
      if (r.key() != key) rest.push_back(r);
    publish(std::move(rest));
    saveDetached(_save());
    // Set after publishing, so whoever reacts to it already sees the list without this reminder.
    ref().set(firedReminderProvider, std::optional<ProgramReminder>(fired));
    return;
  }
  // Reached only when nothing is due: starts before the window are removed without firing.
  const bool missed = std::any_of(list.begin(), list.end(),
                                  [&](const ProgramReminder& r) { return r.start.toMSecsSinceEpoch() < windowStart; });
  if (!missed) return;
  ReminderList rest;
  for (const auto& r : list)
    if (r.start.toMSecsSinceEpoch() >= windowStart) rest.push_back(r);
  publish(std::move(rest));
  saveDetached(_save());
}

const state::NotifierProvider<RemindersNotifier> remindersProvider{
    [](state::Ref ref) { return std::make_unique<RemindersNotifier>(ref); }, "reminders"};

const state::StateProvider<std::optional<ProgramReminder>> firedReminderProvider{
    [](state::Ref) { return std::optional<ProgramReminder>(); }, "firedReminder"};

}  // namespace oskelu::core
