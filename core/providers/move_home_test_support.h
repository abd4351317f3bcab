#pragma once
// Tests only: a household's two providers on loopback, and the month it spends with them
// in one home before it moves to another: favourites in an order of its own, across both
// lists, and a guide address typed for the M3U.
#include <QStringList>

#include <memory>

#include "core/models/iptv_playlist.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/channel_sort.h"
#include "core/providers/epg_providers.h"
#include "core/providers/favorite_order.h"
#include "core/providers/group_views.h"
#include "core/providers/playlist_notifier.h"
#include "core/services/xtream_service.h"
#include "testing/http_server.h"
#include "testing/run_task.h"

namespace oskelu::core::test {

// An M3U whose header names a guide with a +0100 offset and whose names carry accents and
// Arabic, and an Xtream-Codes account whose password holds a space and a slash.
struct TwoProviders {
  static constexpr char kUser[] = "kim lee";
  static constexpr char kPassword[] = "p/w 1";
  testing_support::HttpServer server;

  TwoProviders() {
    if (!server.listen()) return;
    const QByteArray base = server.baseUrl();
    server.route("/list.m3u", testing_support::ServerResponse::text(
                                  "#EXTM3U url-tvg=\"" + base + "/own-guide.xml\"\n"
                                  "#EXTINF:-1 tvg-id=\"cine\" group-title=\"Films\",Cha\xC3\xAEne Cin\xC3\xA9ma 1\n" +
                                  base + "/m/cine.ts\n"
                                  "#EXTINF:-1 tvg-id=\"news\" group-title=\"News\",\xD9\x82\xD9\x86\xD8\xA7\xD8\xA9 "
                                  "\xD8\xA7\xD9\x84\xD8\xA3\xD8\xAE\xD8\xA8\xD8\xA7\xD8\xB1\n" +
                                  base + "/m/news.ts\n"
                                  "#EXTINF:-1 tvg-id=\"docu\" group-title=\"Docs\",Docu 01\n" +
                                  base + "/m/docu.ts\n"
                                  "#EXTINF:-1 tvg-id=\"kids\" group-title=\"Kids\",Kids 02\n" +
                                  base + "/m/kids.ts\n",
                                  "audio/x-mpegurl"));
    server.route("/player_api.php", [](const testing_support::ServerRequest& r) {
      using testing_support::ServerResponse;
      if (!r.query().contains("username=kim%20lee&password=p%2Fw%201")) return ServerResponse::error(401);
      if (r.query().contains("action=get_live_categories"))
        return ServerResponse::json(R"([{"category_id":"1","category_name":"Sport"}])");
      if (r.query().contains("action=get_live_streams"))
        return ServerResponse::json(
            R"([{"stream_id":7,"name":"Sport Seven","category_id":"1","epg_channel_id":"seven"},
                {"stream_id":8,"name":"Sport Eight","category_id":"1"},
                {"stream_id":9,"name":"Sport Nine","category_id":"1"}])");
      return ServerResponse::error(404);
    });
  }
  QString base() const { return QString::fromLatin1(server.baseUrl()); }
  // The guide address the household typed for the M3U in the settings.
  QString typedGuide() const { return base() + QStringLiteral("/typed-guide.xml"); }
  QString xtreamGuide() const { return XtreamService::getEpgUrl(base(), kUser, kPassword); }
  std::shared_ptr<IptvPlaylist> m3u() const {
    return std::make_shared<IptvPlaylist>("m", "Home list", IptvPlaylistType::m3u, base() + "/list.m3u");
  }
  std::shared_ptr<IptvPlaylist> xtream() const {
    return std::make_shared<IptvPlaylist>("x", "Box", IptvPlaylistType::xtream, base(), QString(kUser),
                                          QString(kPassword));
  }
};

// A playlist's load as the home screens make it: its channels, then its guide address.
inline std::optional<QString> loadAsTheHomeDoes(state::Ref ref, std::shared_ptr<IptvPlaylist> playlist) {
  const QString id = playlist->id;
  const std::optional<QString> named = testing_support::runTask(ref.notifier(channelsProvider).loadFromPlaylist(playlist));
  return testing_support::runTask(keepGuideAddress(ref, id, named));
}

// The favourites' titles in the custom order, as the order dialogs list them.
inline QStringList favouritesInOrder(state::Ref ref) {
  QStringList out;
  for (const auto& c : applySortOrder(ref.read(favChannelsProvider), ChannelSortOrder::custom,
                                      ref.read(favoriteOrderProvider)))
    out << c->title();
  return out;
}

// Home A's month: both lists added and loaded, five favourites across them put in an order
// of the household's own (Custom sort), and a guide address typed for the M3U. Gives the
// favourites' titles in that order.
inline QStringList liveAMonth(state::Ref ref, const TwoProviders& providers) {
  using testing_support::runTask;
  for (const auto& p : {providers.m3u(), providers.xtream()}) {
    runTask(ref.notifier(playlistsProvider).add(p));
    loadAsTheHomeDoes(ref, p);
  }
  runTask(ref.notifier(activePlaylistIdProvider).set("m"));
  const QStringList wanted{"Sport Nine", "Docu 01", "Cha\u00EEne Cin\u00E9ma 1", "Sport Seven",
                           "\u0642\u0646\u0627\u0629 \u0627\u0644\u0623\u062E\u0628\u0627\u0631"};
  QStringList order;
  const ChannelList all = ref.read(channelsProvider);  // a star publishes a new list
  for (const QString& title : wanted)
    for (const auto& c : all)
      if (c->title() == title) {
        ref.notifier(channelsProvider).toggleFavorite(c->id());
        order << c->id();
      }
  runTask(ref.notifier(favoriteOrderProvider).setOrder(order));
  runTask(ref.notifier(channelSortProvider).set(ChannelSortOrder::custom));
  runTask(setTypedGuideAddress(ref, "m", providers.typedGuide()));
  return wanted;
}

}  // namespace oskelu::core::test
