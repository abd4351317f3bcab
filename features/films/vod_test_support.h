#pragma once
// Screen tests of films, series and search: the screen fixture with an Xtream-Codes
// account on a loopback server whose answers each test sets, and a content cache in
// the fixture's folder.
#include <QUrlQuery>

#include <map>

#include "core/services/content_cache.h"
#include "features/ui/screen_test_support.h"
#include "testing/http_server.h"

namespace oskelu::features::test {

class VodFixture : public ui::test::ScreenFixture {
 public:
  testing_support::HttpServer server;
  // Answers by action; a missing action answers an empty list.
  std::map<QString, QByteArray> replies = {
      {"get_vod_categories", R"([{"category_id":"1","category_name":"Action"},{"category_id":"2","category_name":"adult"},
                                  {"category_id":"3","category_name":"Émotion"}])"},
      {"get_series_categories", R"([{"category_id":"5","category_name":"Drama"}])"},
  };

  VodFixture() {
    EXPECT_TRUE(server.listen());
    server.route("/player_api.php", [this](const testing_support::ServerRequest& r) {
      const QUrlQuery q(QString::fromUtf8(r.query()));
      QString action = q.queryItemValue("action");
      if (action == "get_vod_info") action += "_" + q.queryItemValue("vod_id");
      if (action == "get_series_info") action += "_" + q.queryItemValue("series_id");
      auto it = replies.find(action);
      return testing_support::ServerResponse::json(it == replies.end() ? QByteArray("[]") : it->second);
    });
    core::ContentCache::configure(dir.path(), clock);
  }
  ~VodFixture() { core::ContentCache::configure(QString(), nullptr); }

  // The account, stored as the only (so the active) playlist.
  void storeAccount(const QString& id = "p") {
    storePlaylist(id, core::IptvPlaylistType::xtream, 0, QString::fromUtf8(server.baseUrl()), QString("user"));
  }
  int requests(const QString& action) const {
    int n = 0;
    for (const auto& r : server.requests())
      if (QUrlQuery(QString::fromUtf8(r.query())).queryItemValue("action") == action) ++n;
    return n;
  }
};

}  // namespace oskelu::features::test
