/*
 * Brings stored data back in line after a playlist edit, one awaited step at a time. Loading the
 * channels comes first because it yields the guide address the next step stores; an error there
 * ends the task with the cached films and series still in place.
 */
#include "core/providers/playlist_edit.h"

#include "core/providers/channel_notifier.h"
#include "core/providers/content_lists.h"
#include "core/providers/content_prefs.h"
#include "core/providers/epg_providers.h"
#include "core/services/content_cache.h"

namespace oskelu::core {

QCoro::Task<void> reloadPlaylistAfterEdit(state::Ref ref, std::shared_ptr<IptvPlaylist> playlist) {
  const std::optional<QString> guide = co_await ref.notifier(channelsProvider).loadFromPlaylist(playlist);
  // The container can go away during a co_await, so ref is checked before its next use.
  if (!ref.mounted()) co_return;
  co_await keepGuideAddress(ref, playlist->id, guide, true);
  // Both caches go before the invalidation below, so that a rerun does not meet the old entries.
  co_await ContentCache::clear(vodCacheKey(playlist->id));
  co_await ContentCache::clear(seriesCacheKey(playlist->id));
  if (!ref.mounted()) co_return;
  // The lists carry the old credentials in their addresses; run them again.
  ref.invalidate(vodItemsProvider);
  ref.invalidate(seriesItemsProvider);
  co_await probeVodAndSeries(ref, playlist, true);
}

}  // namespace oskelu::core
