/*
 * Gathers what is shown of one channel from several providers into plain fields. Every listener,
 * the input setters and the minute timer lead to refresh(), which works everything out anew and
 * emits one signal for all the fields. Nothing is read until services are set; attaching them ends
 * with a refresh, so the inputs may be set before or after.
 */
#include "features/tv/home/tv_channel_now.h"

#include "core/providers/channel_notifier.h"
#include "core/providers/epg_providers.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/tv_player.h"
#include "core/services/epg_on_air.h"
#include "core/state/clock.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;

namespace {
constexpr qint64 kMinuteMs = 60'000;
}

NowNext nowAndNext(const EpgData& guide, const std::optional<QString>& guideId, const QDateTime& at) {
  NowNext out;
  if (const EpgProgram* now = programOnAir(guide, guideId, at)) out.now = *now;
  if (const EpgProgram* next = programAfter(guide, guideId, at)) out.next = *next;
  return out;
}

// The listeners and the timer hold this object in their callbacks, so they are closed before its
// members go.
TvChannelNow::~TvChannelNow() { detach(); }

QObject* TvChannelNow::services() const { return services_; }

void TvChannelNow::setServices(QObject* services) {
  auto* s = qobject_cast<ui::ScreenServices*>(services);
  if (s == services_) return;
  // The old listeners are closed while the old services are still held, and only then are new ones
  // made.
  detach();
  services_ = s;
  attach();
  Q_EMIT inputChanged();
}

void TvChannelNow::setChannelId(const QString& id) {
  if (id == channelId_) return;
  channelId_ = id;
  refresh();
  Q_EMIT inputChanged();
}

void TvChannelNow::setFollowPlayer(bool follow) {
  if (follow == followPlayer_) return;
  followPlayer_ = follow;
  refresh();
  Q_EMIT inputChanged();
}

void TvChannelNow::attach() {
  if (!services_) return;
  state::Ref& ref = services_->ref();
  // The values passed are ignored, since one change can affect several fields and refresh() reads
  // them all.
  const auto again = [this](const auto&, const auto&) { refresh(); };
  listeners_.push_back(ref.listen(epgDataProvider, again));
  listeners_.push_back(ref.listen(tvPlayerProvider, again));
  listeners_.push_back(ref.listen(channelsProvider, again));
  listeners_.push_back(ref.listen(activePlaylistIdProvider, again));
  refresh();
}

void TvChannelNow::detach() {
  for (auto& l : listeners_) l.close();
  listeners_.clear();
  minute_.cancel();
}

QString TvChannelNow::nextStart() const {
  return programmes_.next ? programmes_.next->start.toString(QStringLiteral("HH:mm")) : QString();
}

void TvChannelNow::refresh() {
  if (!services_) return;
  state::Ref& ref = services_->ref();
  const std::shared_ptr<state::Clock> clock = ref.read(state::clockProvider);
  // One reading of the time serves the clock text, the choice of programme and its progress, so
  // they agree. The timer counts from it too: at 12:00:20 it waits 40 000 ms, and exactly on a
  // minute the full 60 000, never 0.
  at_ = clock->now();
  // Again when the minute turns.
  minute_ = clock->singleShot(kMinuteMs - at_.toMSecsSinceEpoch() % kMinuteMs, [this] { refresh(); });
  const TvPlayerState& player = ref.read(tvPlayerProvider);
  const QString playingId = player.channel ? player.channel->id() : QString();
  channel_.reset();
  favorite_ = false;
  // The player's own channel is taken as it is, so one that is not in the stored list is still
  // known.
  if (followPlayer_) {
    channel_ = player.channel;
  }
  const QString id = followPlayer_ ? playingId : channelId_;
  // The stored record holds the favourite flag and the freshest fields.
  if (const auto c = id.isEmpty() ? nullptr : channelWithId(ref.read(channelsProvider), id)) {
    favorite_ = c->isFavorite();
    if (!channel_) channel_ = *c;
  }
  // With nothing playing, playingId is empty too; without the first test an unset channel would
  // count as playing.
  playing_ = !id.isEmpty() && id == playingId;
  programmes_ = channel_ ? nowAndNext(ref.read(epgDataProvider),
                                      guideKeyOf(*channel_, ref.read(activePlaylistIdProvider)), at_)
                         : NowNext{};
  nowProgress_ = programmes_.now ? programmes_.now->progress(at_) : 0;
  Q_EMIT changed();
}

}  // namespace oskelu::features

#include "moc_tv_channel_now.cpp"
