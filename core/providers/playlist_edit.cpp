#include "core/providers/playlist_edit.h"

#include "core/providers/channel_notifier.h"
#include "core/providers/content_lists.h"
#include "core/providers/content_prefs.h"
#include "core/services/content_cache.h"
#include "core/services/secure_store.h"

namespace oskelu::core {

QCoro::Task<void> reloadPlaylistAfterEdit(state::Ref ref, std::shared_ptr<IptvPlaylist> playlist) {
  const std::optional<QString> guide = co_await ref.notifier(channelsProvider).loadFromPlaylist(playlist);
  if (!ref.mounted()) co_return;
  auto secrets = ref.read(secretStoreProvider);
  if (guide && !guide->isEmpty()) {
    co_await SecureStore::writeEpgUrl(secrets, playlist->id, *guide);
  } else {
    co_await SecureStore::deleteEpgUrl(secrets, playlist->id);
  }
  co_await ContentCache::clear(vodCacheKey(playlist->id));
  co_await ContentCache::clear(seriesCacheKey(playlist->id));
  if (!ref.mounted()) co_return;
  // The lists carry the old credentials in their addresses; run them again.
  ref.invalidate(vodItemsProvider);
  ref.invalidate(seriesItemsProvider);
  co_await probeVodAndSeries(ref, playlist, true);
}

}  // namespace oskelu::core
