/*
 * Tracks loads by playlist id: which ones run, the latest completion for each, and the id of the
 * last failure. begin() opens a load, end() settles the state shown by the page, and finish()
 * wakes whoever waits in ended(); neither of these two calls the other. A listener on the active
 * channels clears a failure and reports first channels.
 */
#include "features/tv/home/tv_playlist_loads.h"

#include <stdexcept>

#include "core/providers/channel_notifier.h"
#include "core/providers/playlist_notifier.h"

namespace oskelu::features {

using namespace oskelu::core;

TvPlaylistLoads::TvPlaylistLoads(state::Ref ref, QObject* parent) : QObject(parent), ref_(ref) {
  seenFor_ = ref_.read(activePlaylistIdProvider);
  // Seeded before listening, so a playlist that already has channels does not count as getting its
  // first ones.
  seenHad_ = !ref_.read(activeChannelsProvider).empty();
  listener_ = ref_.listen(activeChannelsProvider,
                          [this](const ChannelList&, const ChannelList& after) { onActiveChannels(!after.empty()); });
}

TvPlaylistLoads::~TvPlaylistLoads() { listener_.close(); }

bool TvPlaylistLoads::failed() {
  if (failed_.isEmpty()) return false;
  return ref_.read(activePlaylistIdProvider) == failed_ && ref_.read(activeChannelsProvider).empty();
}

state::OneShot TvPlaylistLoads::begin(const QString& playlistId) {
  running_.insert(playlistId);
  const state::OneShot load;
  loads_.insert_or_assign(playlistId, load);
  Q_EMIT changed();
  return load;
}

void TvPlaylistLoads::end(const QString& playlistId, bool loaded) {
  running_.remove(playlistId);
  if (loaded && failed_ == playlistId) failed_.clear();
  // One id is kept, so a failure of another playlist replaces it.
  if (!loaded) failed_ = playlistId;
  Q_EMIT changed();
}

void TvPlaylistLoads::finish(const state::OneShot& load, bool loaded) {
  load.finish(loaded ? nullptr : std::make_exception_ptr(std::runtime_error("the playlist did not load")));
}

QCoro::Task<bool> TvPlaylistLoads::ended(QString playlistId) {
  const auto it = loads_.find(playlistId);
  if (it == loads_.end()) co_return true;
  // Copied before suspending, since a new begin() may replace the map entry meanwhile.
  const state::OneShot load = it->second;
  try {
    co_await load.wait();
  } catch (const std::exception&) {
    co_return false;
  }
  co_return true;
}

void TvPlaylistLoads::onActiveChannels(bool has) {
  const std::optional<QString> active = ref_.read(activePlaylistIdProvider);
  // Must be worked out before the next two lines overwrite the previous values. Switching straight
  // to another playlist that has channels gives no signal, as seenFor_ still names the old one.
  const bool first = active && active == seenFor_ && !seenHad_ && has && !running_.contains(*active);
  seenFor_ = active;
  seenHad_ = has;
  // Its channels came by another path: no retry is owed any more.
  if (has && active && failed_ == *active) {
    failed_.clear();
    Q_EMIT changed();
  }
  if (first) Q_EMIT firstChannels();
}

}  // namespace oskelu::features

#include "moc_tv_playlist_loads.cpp"
