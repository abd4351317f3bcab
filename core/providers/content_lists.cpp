/*
 * Publishes the film, series and episode lists of the active playlist and derives the category
 * keys from them. The three list providers share runList, which takes a ListKind describing what
 * differs: cache key, request and how credentials return to stored addresses. A run publishes the
 * cached list first, stops there if it is fresh, and otherwise fetches, stores and publishes the
 * server's list. The runs watch the active playlist, so a switch starts a new run, and the old one
 * stops at its next mounted() check. The category providers watch the lists and follow them.
 */
#include "core/providers/content_lists.h"

#include <functional>

#include "core/providers/channel_grouping.h"
#include "core/providers/group_keys.h"
#include "core/providers/locale_notifier.h"
#include "core/providers/playlist_notifier.h"
#include "core/services/content_cache.h"
#include "core/services/stream_credentials.h"

namespace oskelu::core {

QString vodCacheKey(const QString& playlistId) { return QStringLiteral("vod_") + playlistId; }
QString seriesCacheKey(const QString& playlistId) { return QStringLiteral("series_") + playlistId; }
// Both ids are in the key, so series 10 of playlist p1 is kept under "ep_p1_10", apart from
// another playlist's series 10.
QString episodesCacheKey(const QString& playlistId, const QString& seriesId) {
  return QStringLiteral("ep_") + playlistId + QLatin1Char('_') + seriesId;
}

const state::Provider<XtreamOptions> contentXtreamOptionsProvider{
    [](state::Ref ref) {
      XtreamOptions options;
      // Watched, so a changed limit rebuilds the options; runs read them when they start a fetch.
      options.http.maxBodyBytes = ref.watch(httpLimitsProvider).apiBytes;
      return options;
    },
    "contentXtreamOptions"};

namespace {

// One kind of list: where it is cached, how its records read and write, how it is fetched,
// and how stored addresses get their credentials back.
template <class T>
struct ListKind {
  std::function<QString(const IptvPlaylist&)> cacheKey;
  std::function<QCoro::Task<std::vector<T>>(XtreamService&, const IptvPlaylist&)> fetch;
  // May be empty, in which case cached items are published as they were read.
  std::function<void(T&, const QString& user, const QString& pass)> withCredentials;
};

std::shared_ptr<IptvPlaylist> activePlaylist(state::Ref& ref) {
  // Watching the id ties the run to it: another active playlist makes this run obsolete. An id
  // that matches no playlist is treated like no id at all.
  const std::optional<QString> id = ref.watch(activePlaylistIdInput);
  if (!id) return nullptr;
  // Read, not watched: the input itself watches the playlists, so a run sees the latest list.
  for (const auto& p : ref.read(libraryPlaylistsInput))
    if (p && p->id == *id) return p;
  return nullptr;
}

// The parameters are taken by value because the coroutine outlives the provider function that
// called it. After a suspension, mounted() tells whether this run still counts.
template <class T>
QCoro::Task<void> runList(state::Ref ref, state::Sink<std::vector<T>> sink, ListKind<T> kind) {
  const std::shared_ptr<IptvPlaylist> playlist = activePlaylist(ref);
  // No playlist and an M3U playlist both give an empty list, which is a value and not an error.
  if (!playlist || playlist->type != IptvPlaylistType::xtream) {
    sink.add({});
    co_return;
  }
  // Checked before the cache is read, so an account without credentials ends in an error even if a
  // list is stored for it.
  if (!playlist->username || !playlist->password) throw ContentError("the account has no user name or password");
  const QString user = *playlist->username;
  const QString pass = *playlist->password;
  const QString cacheKey = kind.cacheKey(*playlist);

  auto cached = co_await ContentCache::read<T>(cacheKey, [](const Json& j) { return T::fromJson(j); });
  if (!ref.mounted()) co_return;
  if (cached) {
    std::vector<T> items = std::move(cached->items);
    if (kind.withCredentials)
      for (T& item : items) kind.withCredentials(item, user, pass);
    // A refused value means nobody takes results from this run any more, so no request is made.
    if (!sink.add(std::move(items))) co_return;
    if (cached->isFresh) co_return;
  }
  try {
    XtreamOptions options = ref.read(contentXtreamOptionsProvider);
    // Episode fallback titles in the language the user chose.
    if (!options.messages) options.messages = chosenLanguageMessages(ref);
    XtreamService xtream(std::move(options));
    std::vector<T> fresh = co_await kind.fetch(xtream, *playlist);
    // Checked before the write too: an answer that arrives after a switch is neither stored nor
    // published.
    if (!ref.mounted()) co_return;
    co_await ContentCache::write<T>(cacheKey, fresh, [](const T& item) { return item.toJson(); });
    if (!ref.mounted()) co_return;
    sink.add(std::move(fresh));
  } catch (const state::DisposedError&) {
    // Caught ahead of the general handler so that a disposed container ends the run quietly
    // instead of being published as a failed fetch.
    co_return;
  } catch (...) {
    // The cached list stays the value; without one the error is the value.
    if (!cached) throw;
  }
}

template <class T>
QStringList categoriesOf(state::Ref& ref, const state::StreamProvider<std::vector<T>>& list) {
  const auto& value = ref.watch(list);
  // A list that is reloading counts as having no categories, even while it still carries its
  // previous value.
  if (value.isLoading() || value.hasError() || !value.hasValue()) return {};
  std::vector<std::optional<QString>> categories;
  for (const T& item : value.value()) categories.push_back(item.category);
  return contentCategoryKeys(categories);
}

}  // namespace

// Keys keep the order of first appearance within the plain and the adult group, and repeats are
// dropped. Action, Adult, none becomes "__all__", "Action", "__no_category__", "Adult". Without
// any items there is no "__all__" either.
QStringList contentCategoryKeys(const std::vector<std::optional<QString>>& categories) {
  if (categories.empty()) return {};
  QStringList plain, adult;
  for (const auto& c : categories) {
    const QString k = c ? *c : kNoCategoryGroupKey.toString();
    if (plain.contains(k) || adult.contains(k)) continue;
    (isAdultContent(c) ? adult : plain).append(k);
  }
  return QStringList{kAllGroupsKey.toString()} + plain + adult;
}

const state::StreamProvider<std::vector<VodItem>> vodItemsProvider{
    [](state::Ref ref, state::Sink<std::vector<VodItem>> sink) {
      return runList<VodItem>(
          ref, sink,
          {[](const IptvPlaylist& p) { return vodCacheKey(p.id); },
           [](XtreamService& x, const IptvPlaylist& p) {
             // The fallbacks are a formality: runList has already refused an account without user
             // name or password.
             return x.getVodStreams(p.url, p.username.value_or(QString()), p.password.value_or(QString()), p.id);
           },
           [](VodItem& item, const QString& u, const QString& pw) {
             item.streamUrl = reinsertCredentials(item.streamUrl, u, pw);
           }});
    },
    "vodItems"};

// Series entries get no credential step, unlike films and episodes, whose stream addresses need
// the account put back.
const state::StreamProvider<std::vector<SeriesItem>> seriesItemsProvider{
    [](state::Ref ref, state::Sink<std::vector<SeriesItem>> sink) {
      return runList<SeriesItem>(
          ref, sink,
          {[](const IptvPlaylist& p) { return seriesCacheKey(p.id); },
           [](XtreamService& x, const IptvPlaylist& p) {
             return x.getSeries(p.url, p.username.value_or(QString()), p.password.value_or(QString()), p.id);
           },
           nullptr});
    },
    "seriesItems"};

const state::Family<QString, state::StreamProvider<std::vector<SeriesEpisode>>> seriesEpisodesProvider{
    [](const QString& seriesId) {
      // One provider per series id. The id is captured by value because the closures run long
      // after this call has returned.
      return state::StreamProvider<std::vector<SeriesEpisode>>(
          [seriesId](state::Ref ref, state::Sink<std::vector<SeriesEpisode>> sink) {
            return runList<SeriesEpisode>(
                ref, sink,
                {[seriesId](const IptvPlaylist& p) { return episodesCacheKey(p.id, seriesId); },
                 [seriesId](XtreamService& x, const IptvPlaylist& p) {
                   return x.getSeriesEpisodes(p.url, p.username.value_or(QString()),
                                              p.password.value_or(QString()), seriesId);
                 },
                 [](SeriesEpisode& e, const QString& u, const QString& pw) {
                   e.streamUrl = reinsertCredentials(e.streamUrl, u, pw);
                 }});
          },
          "seriesEpisodes");
    }};

const state::Provider<QStringList> vodCategoriesProvider{
    [](state::Ref ref) { return categoriesOf(ref, vodItemsProvider); }, "vodCategories"};
const state::Provider<QStringList> seriesCategoriesProvider{
    [](state::Ref ref) { return categoriesOf(ref, seriesItemsProvider); }, "seriesCategories"};

}  // namespace oskelu::core
