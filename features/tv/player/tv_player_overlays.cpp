// The overlays and their timers: the info overlay, favourites and snack bars, the action
// bar, recorder messages and the still-watching question.
#include "features/tv/player/tv_player_screen_state.h"

#include <algorithm>

#include "core/providers/channel_notifier.h"
#include "features/ui/screen_services.h"

namespace oskelu::tv {

using namespace oskelu::core;

// The info overlay.

void TvPlayerScreenState::_resetOverlayTimer() {
  if (!clock_ || disposed_) return;
  infoTimer_.cancel();
  // Only the step from hidden to visible is announced; a call while the overlay shows just gives
  // it another kInfoMs.
  if (!infoVisible_) {
    infoVisible_ = true;
    Q_EMIT changed();
  }
  infoTimer_ = clock_->singleShot(kInfoMs, [this] {
    if (disposed_) return;
    infoVisible_ = false;
    Q_EMIT changed();
  });
}

// Favourites and snack bars.

void TvPlayerScreenState::_toggleFavorite() {
  const auto& c = playerState().channel;
  if (!c || disposed_) return;
  // The playing channel's mark, also while another channel is pending on screen.
  const bool added = !isFavorite(c->id());
  // A toggle that throws ends here, so no snack bar claims a change that did not happen.
  try {
    ref_->notifier(channelsProvider).toggleFavorite(c->id());
  } catch (const std::exception&) {
    return;
  }
  _favSnack(added);
}

void TvPlayerScreenState::_favoriteChannelInList() {
  if (navChannels_.empty()) return;
  const auto c = navChannels_[size_t(std::clamp(navChannelIndex_, 0, int(navChannels_.size()) - 1))];
  // Read before the toggle, as the message names the state that the toggle leads to.
  const bool added = !c->isFavorite();
  try {
    ref_->notifier(channelsProvider).toggleFavorite(c->id());
  } catch (const std::exception&) {
    return;
  }
  // In the favourites group the toggle changes the list itself, so the rows are built again.
  // Removing the last of three (index 2) leaves two rows and selects index 1; removing the only
  // one gives index 0 on an empty list, the inner max keeping the clamp's upper bound from being
  // -1. In other groups the rows stay and only their marks are refreshed.
  if (navGroups_.value(navGroupIndex_) == kFavoritesGroupKey) {
    navChannels_ = groupChannels(kFavoritesGroupKey.toString());
    navChannelIndex_ = std::clamp(navChannelIndex_, 0, std::max(0, int(navChannels_.size()) - 1));
    navRows_.setChannels(navChannels_);
  } else {
    navRows_.refreshMarks();
  }
  Q_EMIT changed();
  _favSnack(added);
}

void TvPlayerScreenState::_favSnack(bool added) {
  const auto t = texts();
  if (!t) return;
  _showSnack(added ? t->addedToFavorites() : t->removedFromFavorites(), false, 1);
}

void TvPlayerScreenState::_showSnack(const QString& message, bool error, int seconds) {
  if (disposed_ || !services_) return;
  services_->snackBar().show(message, error ? ui::SnackBarQueue::Failure : ui::SnackBarQueue::Neutral,
                             qint64(seconds) * 1000);
}

// The action bar.

void TvPlayerScreenState::_openActionBar() {
  actionBarOpen_ = true;
  actionBarIndex_ = 0;
  Q_EMIT changed();
  _resetActionBarTimer();
}

void TvPlayerScreenState::_closeActionBar() {
  actionBarTimer_.cancel();
  // The timer is cancelled in any case, but changed() is emitted only if the bar was open.
  if (!actionBarOpen_) return;
  actionBarOpen_ = false;
  Q_EMIT changed();
}

void TvPlayerScreenState::_resetActionBarTimer() {
  if (!clock_ || disposed_) return;
  actionBarTimer_ = clock_->singleShot(kActionBarMs, [this] {
    if (!disposed_) _closeActionBar();
  });
}

void TvPlayerScreenState::_handleActionBarKey(const TvKey& k) {
  _resetActionBarTimer();
  // The selection wraps at both ends, so actions() must not be empty: n is the divisor. With four
  // entries, Left from 0 gives (0 + 3) % 4 = 3, and Right from 3 gives 4 % 4 = 0. Adding n - 1
  // keeps the left side from going negative.
  const int n = int(actions().size());
  if (k.is(KeyRole::left)) {
    actionBarIndex_ = (actionBarIndex_ + n - 1) % n;
    Q_EMIT changed();
  } else if (k.is(KeyRole::right)) {
    actionBarIndex_ = (actionBarIndex_ + 1) % n;
    Q_EMIT changed();
  } else if (k.is(KeyRole::up) || k.is(KeyRole::down)) {
    // Up and Down leave the bar, and on a live channel the same key press also zaps.
    _closeActionBar();
    if (playerState().isLive) _zap(k.is(KeyRole::up) ? -1 : +1);
  } else if (k.is(KeyRole::back)) {
    _closeActionBar();
  }
}

void TvPlayerScreenState::_activateAction() {
  const auto list = actions();
  // The entries are worked out anew at each call, so the index is clamped in case there are fewer
  // than when it was set.
  const Action a = list[size_t(std::clamp(actionBarIndex_, 0, int(list.size()) - 1))];
  switch (a) {
    case Action::favorite:
      _toggleFavorite();
      _resetActionBarTimer();
      break;
    case Action::tracks:
      _closeActionBar();
      _showTracksDialog();
      break;
    case Action::record:
      _toggleRecording();
      _resetActionBarTimer();
      break;
    case Action::sleep: {
      auto* n = player();
      const int current = n->sleepMinutes().value_or(0);
      // Each OK takes the step after the current one, and the last wraps round to the first. No
      // timer counts as 0 here, and a next step of 0 is passed on as nullopt.
      const auto* it = std::find(std::begin(kSleepSteps), std::end(kSleepSteps), current);
      // A value outside the steps counts as before the first, so the next is off.
      const int next = it == std::end(kSleepSteps) ? 0 : *(it + 1 == std::end(kSleepSteps) ? std::begin(kSleepSteps) : it + 1);
      n->setSleepTimer(next == 0 ? std::nullopt : std::optional<int>(next));
      show();
      _resetActionBarTimer();
      break;
    }
  }
}

QCoro::Task<void> TvPlayerScreenState::_toggleRecording() {
  if (!ref_) co_return;
  // The caller does not wait for this task, so the screen can go away during an await. The weak
  // pointer is checked after each one, and the ref is a copy that does not hang on the screen.
  QPointer<TvPlayerScreenState> self(this);
  state::Ref ref = *ref_;
  auto& recorder = ref.notifier(recorderProvider);
  if (!ref.read(recorderProvider).active) {
    const auto channel = playerState().channel;
    if (!channel || disposed_) co_return;
    // The failure is kept as text and shown after the try block, once it is known that the screen
    // still exists.
    std::optional<QString> failure;
    try {
      co_await recorder.startNow(*channel);
    } catch (const RecorderError& e) {
      failure = e.message();
    } catch (const std::exception& e) {
      if (self) {
        const auto t = self->texts();
        failure = t ? t->recordErrorMsg(QString::fromStdString(e.what())) : QString::fromStdString(e.what());
      }
    }
    if (!self || self->disposed_) co_return;
    if (failure) {
      self->_showSnack(*failure, false, 2);
    } else if (const auto t = self->texts()) {
      self->_showSnack(t->recordingStartedMsg(channel->title()), false, 6);
    }
    Q_EMIT self->changed();
    co_return;
  }
  // Taken before stop(), while active still names the clip; kept() is asked about this id
  // afterwards.
  const QString id = ref.read(recorderProvider).active->id;
  co_await recorder.stop();
  if (!self || self->disposed_) co_return;
  // A clip the recorder threw away has its own message (lastError); only a kept one is saved.
  if (const auto t = self->texts(); t && ref.read(recorderProvider).kept(id))
    self->_showSnack(t->recordingSavedMsgTv(), false, 2);
  Q_EMIT self->changed();
}

QCoro::Task<void> TvPlayerScreenState::_showTracksDialog() {
  if (!services_ || !ref_) co_return;
  QPointer<TvPlayerScreenState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  const std::vector<TvTrack> tracks = co_await player()->getTracks();
  if (!self || self->disposed_ || !services) co_return;
  // The overlay must not time out behind the dialog; the restart at the end covers a choice and a
  // dismissal alike.
  self->infoTimer_.cancel();
  QVariantList list;
  for (const auto& t : tracks)
    list << QVariantMap{{QStringLiteral("group"), t.group},
                        {QStringLiteral("track"), t.track},
                        {QStringLiteral("type"), t.type},
                        {QStringLiteral("language"), t.language.value_or(QString())},
                        {QStringLiteral("label"), t.label.value_or(QString())},
                        {QStringLiteral("selected"), t.selected}};
  // Built before the await: GCC 12 mishandles temporaries of a co_await expression.
  QVariantMap props;
  // The entries must keep the order of tracks, because the answer is a position in it.
  props.insert(QStringLiteral("tracks"), list);
  const QVariant answer = co_await services->dialogs().open(QStringLiteral("TvTracksDialog"), props);
  if (!self || self->disposed_) co_return;
  // The answer: the chosen track's position in the list given, or -1 for subtitles off.
  if (answer.isValid()) {
    // A negative answer turns subtitles off, a position within tracks selects that track, and a
    // larger one is ignored. An invalid answer changes no track.
    const int index = answer.toInt();
    if (index < 0)
      self->player()->disableSubtitles();
    else if (index < int(tracks.size()))
      self->player()->setTrack(tracks[size_t(index)]);
  }
  self->_resetOverlayTimer();
}

std::optional<qint64> TvPlayerScreenState::sleepMsLeft() const {
  if (!ref_) return std::nullopt;
  const auto end = ref_->notifier(tvPlayerProvider).sleepEndsAt();
  if (!end) return std::nullopt;
  // An end already past gives 0, which differs from nullopt, the value for no timer at all.
  return std::max<qint64>(0, end->toMSecsSinceEpoch() - now());
}

// The minutes begun: 30 right after choosing 30, 30 at 29:10, 1 in the last minute.
QString TvPlayerScreenState::_sleepRemainingLabel() const {
  const auto left = sleepMsLeft();
  if (!left) return {};
  // The lower bound matters at 0 ms left, where the division gives 0 and the label still reads 1;
  // values above 999 show as 999.
  return QString::number(std::clamp<qint64>((*left + 59'999) / 60'000, 1, 999)) + QStringLiteral("min");
}

// The chip is drawn again when its number goes down, not only with the next key.
void TvPlayerScreenState::refreshSleepChip() {
  const auto left = sleepMsLeft();
  if (!left || *left == 0 || !clock_ || disposed_) {
    sleepChipTimer_.cancel();
    return;
  }
  // The moment when the rounded-up minutes next drop. With 29:10 left (1,750,000 ms) it is
  // 1,749,999 % 60,000 + 1 = 10,000 ms away, when exactly 29:00 is left. At exactly 30:00 it is a
  // full 60,000 ms, not 0, because of the -1 and +1.
  const qint64 at = now() + (*left - 1) % 60'000 + 1;
  // The target is an absolute time, so repeated calls arrive at the same value and leave the
  // running timer alone.
  if (sleepChipTimer_.isActive() && at == sleepChipAt_) return;
  sleepChipAt_ = at;
  sleepChipTimer_ = clock_->singleShot(at - now(), [this] {
    if (!disposed_) show();
  });
}

QCoro::Task<void> TvPlayerScreenState::_checkStillThere() {
  // One question at a time: the flag is set before the dialog opens and cleared after its answer.
  // Recent key activity or a recording also keeps the question away.
  if (disposed_ || stillThereShowing_ || !services_) co_return;
  if (now() - lastActivity_ < kStillThereAfterMs) co_return;
  if (recording()) co_return;
  QPointer<TvPlayerScreenState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  stillThereShowing_ = true;
  stillThereCountdown_ = kStillThereSeconds;
  Q_EMIT changed();
  QVariantMap props;
  props.insert(QStringLiteral("screen"), QVariant::fromValue<QObject*>(this));
  // The dialog is opened first and awaited further down, so that lastId() can be read in between.
  // The countdown needs that id to answer this very dialog.
  auto answer = services->dialogs().open(QStringLiteral("TvStillWatchingDialog"), props);
  const int id = services->dialogs().lastId();
  stillThereCountdownTimer_ = clock_->periodic(1000, [this, services, id] {
    if (disposed_) return;
    --stillThereCountdown_;
    Q_EMIT changed();
    // Running out counts as a no: the answer false ends the await below and stops the player.
    if (stillThereCountdown_ <= 0 && services) services->dialogs().answer(id, false);
  });
  const QVariant result = co_await std::move(answer);
  if (!self) co_return;
  // Timer and flag are reset before the disposed_ check, so they are cleaned up on that path too.
  self->stillThereCountdownTimer_.cancel();
  self->stillThereShowing_ = false;
  if (self->disposed_) co_return;
  Q_EMIT self->changed();
  // Only an explicit false stops playback. A dialog closed without a valid answer counts as
  // someone being there, and the inactivity time starts anew.
  if (result.isValid() && !result.toBool()) {
    self->player()->stop();
    co_return;
  }
  self->lastActivity_ = self->now();
}

void TvPlayerScreenState::onRecorderChanged(const RecorderState& before, const RecorderState& after) {
  if (disposed_ || !ref_) return;
  // Read before clearing: a clear publishes a new state and frees these two.
  const std::optional<QString> error =
      after.lastError && after.lastError != before.lastError ? after.lastError : std::nullopt;
  const std::optional<QString> notice =
      after.lastNotice && after.lastNotice != before.lastNotice ? after.lastNotice : std::nullopt;
  // Only a message that differs from the one in the state before is shown. Clearing it lets the
  // same text count as new the next time.
  if (error) {
    ref_->notifier(recorderProvider).clearError();
    _showSnack(*error, true, 6);
  }
  // Checked again because clearError() publishes a state, and its listeners may have disposed of
  // the screen.
  if (notice && !disposed_ && ref_) {
    ref_->notifier(recorderProvider).clearNotice();
    _showSnack(*notice, false, 6);
  }
}

}  // namespace oskelu::tv
