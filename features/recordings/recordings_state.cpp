/*
 * Turns the recorder's state into one flat list of rows for the page and carries out the actions
 * on them. refresh() takes a new `state_` and rebuilds the rows from it; the "item" of a row is
 * its index in `state_.scheduled` or `state_.recordings`, which is the number the actions expect.
 * Actions check that index and take what they need before their first await, since a refresh may
 * replace `state_` meanwhile. Failures end up in the snack bar.
 */
#include "features/recordings/recordings_state.h"

#include <QFileInfo>

#include "core/providers/locale_notifier.h"
#include "features/player/open_player.h"
#include "features/ui/recording_texts.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;

namespace {

// Called after an await, when the services may already be gone; the message is then dropped.
void report(QPointer<ui::ScreenServices> services, const std::exception& e) {
  if (services) services->snackBar().show(QString::fromUtf8(e.what()), ui::SnackBarQueue::Failure);
}

}  // namespace

RecordingsState::RecordingsState(ui::ScreenServices* services, QObject* parent)
    : WatchedScreenState(services, parent) {
  refresh();
}

QString RecordingsState::finishedSubtitle(const Recording& r, const l10n::AppLocalizations& texts) {
  static const QString dot = QStringLiteral(" • ");
  // Whole mebibytes, rounded down: 1572864 bytes show as 1MB, and a file that is missing or
  // smaller than one mebibyte shows as 0MB.
  const qint64 mib = QFileInfo(r.filePath).size() / 1048576;
  // A clip found on disk without its entry has no channel name.
  return (r.channelName.isEmpty() ? QString() : r.channelName + dot) + ui::recordingTime(r.start) + dot +
         ui::recordingLength(r.duration, texts) + dot + QString::number(mib) + QStringLiteral("MB");
}

void RecordingsState::refresh() {
  // Stored before the check for texts, so the actions work on the current state even when no rows
  // can be built.
  state_ = watcher_.watch(recorderProvider);
  watcher_.watch(localeProvider);  // the headers and hint follow a language change at once
  auto t = services_ ? services_->texts() : nullptr;
  if (!t) return;
  std::vector<QVariantMap> rows;
  // An index of -1 marks a row without an entry behind it, such as a header; the actions reject
  // it.
  auto add = [&](const QString& kind, const QString& title, const QString& subtitle = {}, int index = -1) {
    rows.push_back({{"kind", kind}, {"title", title}, {"subtitle", subtitle}, {"item", index}});
  };
  if (state_.active) add("active", t->recordingNow(state_.active->title), t->recordingStartedAt(ui::recordingTime(state_.active->start)));
  if (!state_.scheduled.empty()) {
    add("header", t->recordingsScheduled());
    for (int i = 0; i < int(state_.scheduled.size()); ++i) {
      const ScheduledRecording& s = state_.scheduled[size_t(i)];
      add("scheduled", s.title, s.channelName + QStringLiteral(" • ") + ui::recordingTime(s.start), i);
    }
  }
  // This header is there even without recordings, with the hint below it, while the scheduled
  // section appears only when it has entries.
  add("header", t->recordingsCompleted());
  if (state_.recordings.empty()) add("hint", t->noRecordingsYet());
  for (int i = 0; i < int(state_.recordings.size()); ++i)
    add("recording", state_.recordings[size_t(i)].title, finishedSubtitle(state_.recordings[size_t(i)], *t), i);
  rows_.set(std::move(rows));
}

void RecordingsState::stop() {
  // The lambda captures nothing on purpose. Its parameters are copied into the coroutine and live
  // as long as it does, while captures would die with the lambda at the end of this statement.
  [](state::Ref ref, QPointer<ui::ScreenServices> services) -> QCoro::Task<void> {
    try {
      co_await ref.notifier(recorderProvider).stop();
    } catch (const std::exception& e) {
      report(services, e);
    }
  }(watcher_.ref(), services_);
}

QCoro::Task<void> RecordingsState::_cancelSchedule(int index) {
  // An index from a row that is out of date may no longer exist; it is ignored.
  if (index < 0 || index >= int(state_.scheduled.size())) co_return;
  ScheduledRecording schedule = state_.scheduled[size_t(index)];
  state::Ref ref = watcher_.ref();
  QPointer<ui::ScreenServices> services = services_;
  try {
    // Listed, so toggling removes it.
    co_await ref.notifier(recorderProvider).toggleSchedule(std::move(schedule));
  } catch (const std::exception& e) {
    report(services, e);
  }
}

QCoro::Task<void> RecordingsState::_play(int index) {
  if (index < 0 || index >= int(state_.recordings.size())) co_return;
  // A reference is enough here, because the channel is built from it before the await.
  const Recording& r = state_.recordings[size_t(index)];
  // A file that is gone still plays its address: the player reports the failure.
  Channel channel(QStringLiteral("rec_") + r.id, r.title, r.fileUrl(), QStringLiteral("recordings"));
  QPointer<ui::ScreenServices> services = services_;
  co_await guardAndOpenPlayer(std::move(services), std::move(channel), false);
}

QCoro::Task<void> RecordingsState::_confirmDelete(int index) {
  QPointer<ui::ScreenServices> services = services_;
  if (!services || index < 0 || index >= int(state_.recordings.size())) co_return;
  // A copy, because the list can change while the dialog is open. If index 1 was chosen and a new
  // recording then came in at 0, index 1 would name a different one.
  Recording recording = state_.recordings[size_t(index)];
  auto t = services->texts();
  QVariantMap props = ui::confirmProps(t->deleteRecordingQuestion(), recording.title, t->delete_(), t->cancel(), true);
  props.insert(QStringLiteral("dismissible"), true);  // a click outside keeps the recording
  QString dialog = QStringLiteral("ConfirmDialog");
  const QVariant answer = co_await services->dialogs().open(std::move(dialog), std::move(props));
  // From here on only locals are used, so the deletion goes through even if the page was closed in
  // the meantime.
  if (!services || !answer.toBool()) co_return;
  state::Ref ref = services->ref();
  try {
    co_await ref.notifier(recorderProvider).deleteRecording(std::move(recording));
  } catch (const std::exception& e) {
    report(services, e);
  }
}

}  // namespace oskelu::features

#include "moc_recordings_state.cpp"
