/*
 * Shows the recorder's state as text lines and rows, and turns remote keys into playing, deleting
 * or leaving. Once services are set, each change the watcher reports runs refresh, which copies
 * the state, keeps the highlight inside the list and signals the view. The lines, rows and key
 * handling all read that copy, so row numbers refer to the last refresh. Deleting is a coroutine
 * that waits for the confirmation dialog, during which the list may change or the panel may go
 * away.
 */
#include "features/tv/recordings/tv_recordings_panel_state.h"

#include <algorithm>

#include "core/providers/tv_player.h"
#include "features/tv/keys/tv_keys.h"
#include "features/ui/recording_texts.h"
#include "features/ui/screen_services.h"

namespace oskelu::tv {

using namespace oskelu::core;


TvRecordingsPanelState::TvRecordingsPanelState(QObject* parent) : QObject(parent) {}

TvRecordingsPanelState::TvRecordingsPanelState(ui::ScreenServices* services, QObject* parent) : QObject(parent) {
  setServicesObject(services);
}

TvRecordingsPanelState::~TvRecordingsPanelState() = default;

QObject* TvRecordingsPanelState::servicesObject() const { return services_; }

void TvRecordingsPanelState::setServicesObject(QObject* services) {
  auto* s = qobject_cast<ui::ScreenServices*>(services);
  // The first valid services stay for as long as they live; anything that is not a ScreenServices
  // is ignored.
  if (!s || services_) return;
  services_ = s;
  watcher_ = std::make_unique<state::StateWatcher>(s->ref(), this);
  connect(watcher_.get(), &state::StateWatcher::changed, this, &TvRecordingsPanelState::refresh);
  refresh();
}

void TvRecordingsPanelState::refresh() {
  // An empty list has to skip the clamp, since its upper bound would be -1, below the lower one,
  // which std::clamp does not allow.
  state_ = watcher_->watch(recorderProvider);
  // Kept inside the list on every change: after the last row goes, the one above it.
  if (!state_.recordings.empty()) focusedRow_ = std::clamp(focusedRow_, 0, int(state_.recordings.size()) - 1);
  Q_EMIT changed();
}

QString TvRecordingsPanelState::activeLine() const {
  if (!state_.active || !services_) return {};
  return services_->texts()->recordingNow(state_.active->title);
}

QString TvRecordingsPanelState::scheduledLine() const {
  if (state_.scheduled.empty() || !services_) return {};
  QStringList parts;
  // Each part is a title and its start time, and the count is passed separately, so one film gives
  // "1 scheduled — Late film" and its time.
  for (const auto& s : state_.scheduled) parts << s.title + QLatin1Char(' ') + ui::recordingTime(s.start);
  return services_->texts()->scheduledCount(int(state_.scheduled.size()), parts.join(QStringLiteral(" • ")));
}

QString TvRecordingsPanelState::subtitleOf(const Recording& r) const {
  if (!services_) return {};
  // A clip found on disk without its entry has no channel name.
  return (r.channelName.isEmpty() ? QString() : r.channelName + QStringLiteral(" • ")) + ui::recordingTime(r.start) +
         QStringLiteral(" • ") + ui::recordingLength(r.duration, *services_->texts());
}

QVariantList TvRecordingsPanelState::rows() const {
  QVariantList out;
  for (const auto& r : state_.recordings)
    out << QVariantMap{{QStringLiteral("title"), r.title}, {QStringLiteral("subtitle"), subtitleOf(r)}};
  return out;
}

bool TvRecordingsPanelState::key(int qtKey, bool isPress, bool isAutoRepeat) {
  const TvKey k = classify(qtKey, isPress, isAutoRepeat);
  // Repeats and key-ups are turned down here, so holding Down moves a single row; each first
  // key-down is taken, even one without a role.
  if (!k.isDown()) return false;
  const int n = int(state_.recordings.size());
  if (k.is(KeyRole::up)) {
    if (focusedRow_ > 0) {
      --focusedRow_;
      Q_EMIT changed();
    }
  } else if (k.is(KeyRole::down)) {
    if (focusedRow_ < n - 1) {
      ++focusedRow_;
      Q_EMIT changed();
    }
  } else if (k.is(KeyRole::ok)) {
    if (n > 0) play(focusedRow_);
  } else if (k.is(KeyRole::right)) {
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle, so
    // the key is answered while the dialog is still open.
    if (n > 0) _confirmDelete(focusedRow_);
  } else if (k.is(KeyRole::left) || k.is(KeyRole::back)) {
    Q_EMIT exitRequested();
  }
  return true;
}

void TvRecordingsPanelState::play(int row) {
  // The row is checked again because play can also be called from QML with any number.
  if (!services_ || row < 0 || row >= int(state_.recordings.size())) return;
  const Recording& r = state_.recordings[size_t(row)];
  // The file's address is built as a URL, so a path with spaces or "#" still opens.
  Channel channel(QStringLiteral("rec_") + r.id, r.title, r.fileUrl(), QStringLiteral("recordings"));
  // Marked as not live, so the player treats the file as an on-demand item.
  services_->ref().notifier(tvPlayerProvider).play(channel, TvPlayOptions{.isLive = false});
}

QCoro::Task<void> TvRecordingsPanelState::_confirmDelete(int row) {
  if (!services_ || row < 0 || row >= int(state_.recordings.size())) co_return;
  // The panel may be destroyed while the dialog is open, so after the first co_await its members
  // are touched only through this guarded pointer.
  QPointer<TvRecordingsPanelState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  // Copied, not referenced: a refresh during the wait replaces the list, and the recording the
  // user confirmed must be the one deleted, even if its row has moved.
  const Recording r = state_.recordings[size_t(row)];
  const auto t = services->texts();
  const QVariantMap props{
      {QStringLiteral("title"), t->deleteRecordingQuestion()},
      {QStringLiteral("body"), r.title},
      {QStringLiteral("focus"), 1},
      {QStringLiteral("buttons"),
       QVariantList{QVariantMap{{QStringLiteral("label"), t->cancel()}, {QStringLiteral("value"), false}},
                    QVariantMap{{QStringLiteral("label"), t->delete_()},
                                {QStringLiteral("value"), true},
                                {QStringLiteral("icon"), QStringLiteral("delete")},
                                {QStringLiteral("style"), QStringLiteral("danger")}}}}};
  const QVariant answer = co_await services->dialogs().open(QStringLiteral("TvChoiceDialog"), props);
  // A dismissed dialog gives an invalid answer, which counts the same as Cancel: nothing is
  // deleted.
  if (!services || !(answer.isValid() && answer.toBool())) co_return;
  co_await services->ref().notifier(recorderProvider).deleteRecording(r);
  // Rereads the state so that the highlight is clamped again: with row 1 of two deleted, it moves
  // to row 0.
  if (self) self->refresh();
}

}  // namespace oskelu::tv

#include "moc_tv_recordings_panel_state.cpp"
