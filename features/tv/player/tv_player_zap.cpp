// Zapping by Up and Down, digit entry and the previous channel.
#include "features/tv/player/tv_player_screen_state.h"

#include <algorithm>

#include "core/providers/group_views.h"
#include "features/tv/player/tv_guarded_play.h"
#include "features/ui/screen_services.h"

namespace oskelu::tv {

using namespace oskelu::core;

// Zapping.

const ChannelList& TvPlayerScreenState::groupChannels(const QString& groupKey) const {
  // Gives the returned reference something lasting to point to when there is no ref_.
  static const ChannelList none;
  return ref_ ? groupList_.read(*ref_, groupKey) : none;
}

void TvPlayerScreenState::_zap(int delta) {
  const auto active = activePlaylistId();
  if (!active) return;
  // Further presses count from the pending channel, so two Downs from n1 lead to n3 while n1 still
  // plays.
  const std::optional<Channel> reference = pendingZapChannel_ ? pendingZapChannel_ : playerState().channel;
  if (!reference) return;
  auto* n = player();
  QString groupKey = n->lastOriginGroup().value_or(groupKeyOf(*reference));
  const ChannelList* list = &groupChannels(groupKey);
  std::shared_ptr<Channel> next;
  if (channelIndex(*list, reference->idView()) >= 0) {
    next = zapTarget(*list, reference->idView(), delta);
    if (!next) return;
  } else {
    // A channel of another playlist plays (the chip switched it): the keys zap into the
    // active playlist, its own group when that has the same key, else its first group.
    if (list->empty()) {
      list = nullptr;
      const QStringList keys = ref_->read(liveGroupsProvider);
      for (const QString& key : keys) {
        if (key == kFavoritesGroupKey) continue;
        const ChannelList& channels = groupChannels(key);  // kept until another group is read
        if (channels.empty()) continue;
        groupKey = key;
        list = &channels;
        break;
      }
      if (!list) {
        if (const auto t = texts()) _showSnack(t->noChannelsLoaded());
        return;
      }
    }
    // The reference has no place in this list, so Down enters at its first channel and Up at its
    // last.
    next = delta > 0 ? list->front() : list->back();
  }
  pendingZapChannel_ = *next;
  Q_EMIT changed();
  n->preloadChannel(next->streamUrl());
  // Each press replaces the timer, so only the last channel of a quick run plays. The pending
  // channel is copied and cleared before the play, so the overlay has stopped showing it as
  // pending by then.
  zapTimer_ = clock_->singleShot(kZapMs, [this, groupKey] {
    if (disposed_ || !pendingZapChannel_) return;
    const Channel c = *pendingZapChannel_;
    pendingZapChannel_.reset();
    Q_EMIT changed();
    playGuarded(c, groupKey);
  });
  _resetOverlayTimer();
}

void TvPlayerScreenState::_confirmZap() {
  // Without the cancel the timer would still be running after OK has played the channel.
  zapTimer_.cancel();
  if (!pendingZapChannel_ || disposed_) return;
  const Channel c = *pendingZapChannel_;
  pendingZapChannel_.reset();
  Q_EMIT changed();
  playGuarded(c, player()->lastOriginGroup());
}

void TvPlayerScreenState::playGuarded(Channel channel, std::optional<QString> originGroup) {
  if (!ref_ || !services_) return;
  // Copied out first, because the channel itself is moved into the call below.
  std::optional<QString> group = channel.group();
  guardAndPlay(services_, std::move(group), std::move(channel),
               TvPlayOptions{.isLive = true, .originGroup = std::move(originGroup)});
}

// Digits.

void TvPlayerScreenState::_onDigit(int digit) {
  if (!clock_ || digit < 0 || digit > 9) return;
  digitTimer_.cancel();
  // A full buffer ignores the digit, yet the wait below starts again.
  if (digitBuffer_.size() < kMaxDigits) {
    digitBuffer_ += QChar(u'0' + digit);
    Q_EMIT changed();
  }
  digitTimer_ = clock_->singleShot(kDigitMs, [this] { _confirmDigitZap(); });
  _resetOverlayTimer();
}

void TvPlayerScreenState::_confirmDigitZap() {
  if (digitBuffer_.isEmpty() || disposed_) return;
  const QString typed = digitBuffer_;
  digitBuffer_.clear();
  Q_EMIT changed();
  // Only a single 0 goes back; "00" is looked up as the number 0.
  if (typed == QLatin1String("0")) {
    _goToPreviousChannel();
    return;
  }
  const qint64 n = typed.toLongLong();
  const auto active = activePlaylistId();
  if (!active) return;
  const ChannelList list = playlistChannels(*active);
  std::shared_ptr<Channel> match;
  bool anyNumber = false;
  // Takes the first channel with the number when several share it, and notes whether any channel
  // has one at all.
  for (const auto& c : list) {
    const auto number = c->number();
    anyNumber = anyNumber || number.has_value();
    if (!match && number == n) match = c;
  }
  // Places count from 1, so 3 means list[2]. One numbered channel in the playlist is enough to
  // switch this off.
  if (!match && !anyNumber && n >= 1 && n <= qint64(list.size())) match = list[size_t(n - 1)];
  if (!match) {
    if (const auto t = texts()) _showSnack(t->channelNumberNotFound(QString::number(n)));
    return;
  }
  playGuarded(*match, std::nullopt);
}

void TvPlayerScreenState::_goToPreviousChannel() {
  const auto active = activePlaylistId();
  auto* n = player();
  if (!active || !n || !n->previousChannelId()) return;
  // The previous channel is looked up in the active playlist; if it is not there, nothing happens.
  if (const auto c = channelWithId(playlistChannels(*active), *n->previousChannelId())) playGuarded(*c, std::nullopt);
}

}  // namespace oskelu::tv
