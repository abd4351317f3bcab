// Film and series state against a loopback Xtream-Codes server and a cache in a
// temporary folder.
#include <gtest/gtest.h>

#include <QUrlQuery>

#include "core/providers/content_lists.h"
#include "core/providers/content_prefs.h"
#include "core/models/record_adapters.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/playlist_edit.h"
#include "core/providers/preference_test_support.h"
#include "store/kest.h"
#include "core/services/content_cache.h"
#include "core/state/container.h"
#include "core/state/preferences.h"
#include "testing/fake_clock.h"
#include "testing/http_server.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace oskelu::core {
namespace {

using namespace testing_support;
using state::Container;
using state::overrideWithValue;

// The fixture's container routes activePlaylistIdInput to this, so a test switches playlists with
// a plain set().
const state::StateProvider<std::optional<QString>> testActiveId{[](state::Ref) { return std::optional<QString>(); }};

// A server with films in the categories Action, Adult and none, and two series.
struct FakeXtream {
  HttpServer server;
  // Looked up at each request, so a test can take the server down halfway through.
  bool down = false;
  // Changes only the category answer; the film list stays as it is. The probe still reports no
  // films when this is false, so it judges by the categories.
  bool hasVod = true;
  bool hasSeries = true;
  // Film 2 has no container extension and film 3 has neither extension nor category, so the
  // fallbacks are exercised beside the complete entry.
  QByteArray vodList =
      R"([{"stream_id":1,"name":"One","category_id":"1","container_extension":"mkv"},
          {"stream_id":2,"name":"Two","category_id":"2"},
          {"stream_id":3,"name":"Three"}])";

  QByteArray seriesInfo =
      R"({"episodes":{"1":[{"id":"100","title":"Pilot","episode_num":1,"container_extension":"mp4"}]}})";

  // The route handler captures this object and reads its fields on each request. Tests may change
  // the answers after construction, but the object must stay where it was built.
  FakeXtream() {
    EXPECT_TRUE(server.listen());
    server.route("/player_api.php", [this](const ServerRequest& r) {
      if (down) return ServerResponse::error(503);
      const QString action = QUrlQuery(QString::fromUtf8(r.query())).queryItemValue("action");
      if (action == "get_vod_categories")
        return ServerResponse::json(hasVod ? R"([{"category_id":"1","category_name":"Action"},
                                                 {"category_id":"2","category_name":"Adult"}])"
                                           : "[]");
      if (action == "get_series_categories")
        return ServerResponse::json(hasSeries ? R"([{"category_id":"5","category_name":"Drama"}])" : "[]");
      if (action == "get_vod_streams") return ServerResponse::json(vodList);
      if (action == "get_series")
        return ServerResponse::json(R"([{"series_id":10,"name":"S","category_id":"5"},{"series_id":11,"name":"T"}])");
      if (action == "get_series_info") return ServerResponse::json(seriesInfo);
      // An action not listed above fails visibly instead of returning an empty list that a test
      // could mistake for a result.
      return ServerResponse::error(404);
    });
  }
  // Matches part of the query, so "get_series" would also count get_series_info and
  // get_series_categories. Pass a name that is not the beginning of another.
  int listRequests(const char* action) const {
    int n = 0;
    for (const auto& r : server.requests())
      if (r.query().contains(QByteArray("action=") + action)) ++n;
    return n;
  }
};

struct EditedPlaylist;

class ContentStateTest : public ::testing::Test {
  // EditedPlaylist reads the protected folder, clock, preferences and playlists when it builds its
  // own container.
  friend struct EditedPlaylist;

 protected:
  // Declared first because the preferences below open inside this folder, and members are built in
  // order of declaration and destroyed in reverse.
  TempDir dir;
  // Shared by the cache and the containers, so a test moves the age of a cached list with
  // advance() and waits for nothing.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<state::Preferences> prefs = state::Preferences::openIn(dir.path());
  FakeXtream xtream;
  // Goes into the container when container() runs, so a test fills it before that call.
  PlaylistList playlists;

  // The cache's folder and clock are static settings, not part of a container, so each test points
  // them at its own folder.
  void SetUp() override { ContentCache::configure(dir.path(), clock); }
  // Runs before the members are destroyed, so the cache lets go of the folder before it is
  // deleted.
  void TearDown() override { ContentCache::configure(QString(), nullptr); }

  // The password holds a space on purpose: it appears as "pa%20ss" in addresses, which shows both
  // that it was inserted and that it was encoded.
  std::shared_ptr<IptvPlaylist> xtreamPlaylist(QString id = "p1") {
    return std::make_shared<IptvPlaylist>(id, "X", IptvPlaylistType::xtream, QString::fromUtf8(xtream.server.baseUrl()),
                                          QString("user"), QString("pa ss"));
  }
  // Each call gives a new container over the same preferences, clock and cache folder, so a second
  // call acts like a restart of the application.
  std::unique_ptr<Container> container() {
    return std::make_unique<Container>(std::vector<state::Override>{
        overrideWithValue(state::preferencesProvider, prefs),
        overrideWithValue(state::clockProvider, std::shared_ptr<state::Clock>(clock)),
        overrideWithValue(libraryPlaylistsInput, playlists),
        state::Override(activePlaylistIdInput,
                        state::Provider<std::optional<QString>>([](state::Ref r) { return r.watch(testActiveId); })),
    });
  }
  // Gathers what the stream publishes until it settles, or until `until` holds
  // for what was seen (a stream that shows a cache first settles twice).
  template <class P, class Until = std::nullptr_t>
  std::vector<typename P::Value> collect(Container& c, const P& p, Until until = nullptr) {
    std::vector<typename P::Value> seen;
    auto sub = c.listen(p, [&](const auto&, const auto& next) { seen.push_back(next); });
    // A cache read that finishes before it is awaited publishes while listen builds
    // the stream: that is its first state, not a change, so take it from here.
    if (seen.empty()) {
      const auto& now = c.read(p);
      if (now.hasValue() || now.hasError()) seen.push_back(now);
    }
    // Decided at compile time: without a predicate nullptr is passed, which could not be called in
    // the other branch.
    if constexpr (std::is_null_pointer_v<Until>) {
      waitUntil([&] { return !c.read(p).isLoading(); });
    } else {
      waitUntil([&] { return until(seen); });
    }
    // Keeps listening a little longer, so that a surplus value after the expected end shows up in
    // the tests that count values.
    spinFor(std::chrono::milliseconds(50));
    sub.close();
    return seen;
  }
  // Stores items as a previous run would have left them, dated by the fake clock's present time.
  // Advancing the clock afterwards makes them stale.
  void writeCache(const QString& key, std::vector<VodItem> items) {
    runTask(ContentCache::write<VodItem>(key, std::move(items), [](const VodItem& i) { return i.toJson(); }));
  }
};

TEST_F(ContentStateTest, M3uPlaylistHasNoContentAndAsksNothing) {
  playlists = {std::make_shared<IptvPlaylist>("m", "M", IptvPlaylistType::m3u, xtream.server.url("/list.m3u").toString())};
  auto c = container();
  c->set(testActiveId, QString("m"));
  EXPECT_TRUE(runTask(c->future(vodItemsProvider)).empty());
  EXPECT_TRUE(runTask(c->future(seriesItemsProvider)).empty());
  EXPECT_TRUE(runTask(c->future(seriesEpisodesProvider("10"))).empty());
  EXPECT_TRUE(c->read(vodCategoriesProvider).isEmpty());
  EXPECT_TRUE(c->read(seriesCategoriesProvider).isEmpty());
  runTask(probeVodAndSeries(*c, playlists[0]));
  // Counts requests of every kind, so it covers the three lists as well as the probe.
  EXPECT_TRUE(xtream.server.requests().isEmpty());
}

// Starts with an empty cache folder, so the list must come from the server and be stored on the
// way.
TEST_F(ContentStateTest, NoCacheFetchesStoresAndOrdersCategories) {
  playlists = {xtreamPlaylist()};
  auto c = container();
  c->set(testActiveId, QString("p1"));
  const auto items = runTask(c->future(vodItemsProvider));
  ASSERT_EQ(items.size(), 3u);
  // Built from the server's base address, the user, the encoded password, stream id 1 and the
  // extension "mkv" that the server gave.
  EXPECT_EQ(items[0].streamUrl, QString::fromUtf8(xtream.server.baseUrl()) + "/movie/user/pa%20ss/1.mkv");
  // The categories are recomputed from the film list and are empty while it loads, so their
  // arrival is awaited separately.
  waitUntil([&] { return !c->read(vodCategoriesProvider).isEmpty(); });
  EXPECT_EQ(c->read(vodCategoriesProvider), (QStringList{"__all__", "Action", "__no_category__", "Adult"}));

  // The cache holds the list without the credentials.
  auto cached = runTask(ContentCache::read<VodItem>(vodCacheKey("p1"), [](const Json& j) { return VodItem::fromJson(j); }));
  ASSERT_TRUE(cached);
  EXPECT_TRUE(cached->isFresh);
  EXPECT_FALSE(cached->items[0].streamUrl.contains("pa%20ss"));
}

// Ids and extensions are the server's: whatever they hold, no address written to a
// cache keeps the account, and the cache files are the user's only.
TEST_F(ContentStateTest, IdsHoldingSlashesNeverTakeTheAccountIntoACache) {
  // The id imitates a path with its own account part, and the extension tries to climb a folder.
  // Either could blur where the credentials stand in the address.
  xtream.vodList = R"([{"stream_id":"7/movie/u/p","name":"Slash","container_extension":"mp4/../x"}])";
  xtream.seriesInfo = R"({"episodes":{"1":[{"id":"100/3","title":"Pilot","container_extension":"mkv/y"}]}})";
  playlists = {xtreamPlaylist()};
  auto c = container();
  c->set(testActiveId, QString("p1"));
  const auto films = runTask(c->future(vodItemsProvider));
  ASSERT_EQ(films.size(), 1u);
  // Slashes from the server become %2F, so id and extension remain one path segment and the
  // account stays in its two places before it.
  EXPECT_EQ(films[0].streamUrl,
            QString::fromUtf8(xtream.server.baseUrl()) + "/movie/user/pa%20ss/7%2Fmovie%2Fu%2Fp.mp4%2F..%2Fx");
  const auto episodes = runTask(c->future(seriesEpisodesProvider(QString("10"))));
  ASSERT_EQ(episodes.size(), 1u);
  // One file for the films and one for the episodes of series 10; the check below would miss one
  // if it looked too early.
  waitUntil([&] { return QDir(dir.path()).entryList({"cc_*.json"}).size() == 2; });
  const QStringList files = QDir(dir.path()).entryList({"cc_*.json"});
  ASSERT_EQ(files.size(), 2);
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    QFile f(dir.file(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // Looks for the encoded password, the plain password and the user name as a path segment.
    EXPECT_FALSE(text.contains("pa%20ss") || text.contains("pa ss") || text.contains("/user/")) << text.constData();
    // Qt reports the rights of the owner and of the current user separately. Both appear here, and
    // an added group or other right would break the equality.
    EXPECT_EQ(f.permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
  }
  // The folder must not be readable or enterable by group or others either, since its file names
  // alone would reveal what is stored.
  EXPECT_EQ(QFileInfo(dir.path()).permissions() &
                (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
            QFile::Permissions());
  // Read back, the credentials are put where they were.
  auto again = container();
  // This second container finds fresh files, so the address it shows was put together from the
  // stored one and the account.
  again->set(testActiveId, QString("p1"));
  const auto seen = collect(*again, vodItemsProvider);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].value()[0].streamUrl, films[0].streamUrl);
}

TEST_F(ContentStateTest, FreshCacheGivesOneValueWithoutRequest) {
  playlists = {xtreamPlaylist()};
  // The stored address has no account in it, as a list written by the application would have.
  writeCache(vodCacheKey("p1"), {{"p1_vod_9", "Cached", {}, QString("Drama"),
                                  QString::fromUtf8(xtream.server.baseUrl()) + "/movie/9.mp4", {}, "p1"}});
  auto c = container();
  c->set(testActiveId, QString("p1"));
  const auto seen = collect(*c, vodItemsProvider);
  // Exactly one value: a fresh cache ends the run, and the extra listening time in collect() would
  // have caught a second one.
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(seen[0].value().size(), 1u);
  // Credentials are put back into the cached address.
  EXPECT_EQ(seen[0].value()[0].streamUrl, QString::fromUtf8(xtream.server.baseUrl()) + "/movie/user/pa%20ss/9.mp4");
  EXPECT_EQ(xtream.listRequests("get_vod_streams"), 0);
}

TEST_F(ContentStateTest, StaleCacheIsShownThenReplaced) {
  playlists = {xtreamPlaylist()};
  writeCache(vodCacheKey("p1"), {{"p1_vod_9", "Cached", {}, {}, "http://h/movie/9.mp4", {}, "p1"}});
  // One millisecond past the limit is enough for the list to count as stale.
  clock->advance(ContentCache::kFreshMs + 1);
  auto c = container();
  c->set(testActiveId, QString("p1"));
  // Waits for the three films of the server. Stopping at the first settled value would catch the
  // single cached film and miss the replacement.
  const auto seen = collect(*c, vodItemsProvider, [](const auto& values) {
    return !values.empty() && values.back().hasValue() && !values.back().isLoading() &&
           values.back().value().size() == 3;
  });
  std::vector<size_t> sizes;
  // Loading states may repeat an earlier value, so only settled ones are counted: one film from
  // the cache, then three from the server.
  for (const auto& v : seen)
    if (v.hasValue() && !v.isLoading()) sizes.push_back(v.value().size());
  // Shown if the comparison fails: a number is the length of the list, "-" means no value, and L
  // marks a loading state.
  std::string trace;
  for (const auto& v : seen)
    trace += (v.hasValue() ? std::to_string(v.value().size()) : std::string("-")) + (v.isLoading() ? "L " : " ");
  EXPECT_EQ(sizes, (std::vector<size_t>{1, 3})) << trace;
  EXPECT_FALSE(c->read(vodItemsProvider).hasError());
}

TEST_F(ContentStateTest, UnreachableServerKeepsStaleCacheButFailsWithout) {
  playlists = {xtreamPlaylist()};
  xtream.down = true;
  writeCache(vodCacheKey("p1"), {{"p1_vod_9", "Cached", {}, {}, "http://h/movie/9.mp4", {}, "p1"}});
  clock->advance(ContentCache::kFreshMs + 1);
  auto c = container();
  c->set(testActiveId, QString("p1"));
  // The read alone starts the run; nobody needs to listen.
  c->read(vodItemsProvider);
  // Both conditions are needed: the cached list already ends the loading state, before the failing
  // request has been made.
  waitUntil([&] { return xtream.listRequests("get_vod_streams") > 0 && !c->read(vodItemsProvider).isLoading(); });
  spinFor(std::chrono::milliseconds(100));
  const auto& vod = c->read(vodItemsProvider);
  EXPECT_FALSE(vod.hasError());
  ASSERT_TRUE(vod.hasValue());
  EXPECT_EQ(vod.value()[0].name, "Cached");

  // Series have no cache in this test, so the same outage reaches the caller as an error, and the
  // categories derived from it are empty.
  EXPECT_THROW(runTask(c->future(seriesItemsProvider)), std::exception);
  EXPECT_TRUE(c->read(seriesCategoriesProvider).isEmpty());
}

TEST_F(ContentStateTest, SwitchingPlaylistDropsTheSupersededRun) {
  auto slow = xtreamPlaylist("p1");
  auto other = std::make_shared<IptvPlaylist>("m", "M", IptvPlaylistType::m3u, QString("http://127.0.0.1:1/x"));
  playlists = {slow, other};
  // Replaces the fixture's route with one that answers after 300 ms, long enough for the switch
  // below to happen while the first run is still under way.
  xtream.server.route("/player_api.php", [](const ServerRequest&) {
    ServerResponse r = ServerResponse::json("[]");
    r.delayBeforeHeaders = std::chrono::milliseconds(300);
    return r;
  });
  auto c = container();
  c->set(testActiveId, QString("p1"));
  std::vector<size_t> sizes;
  auto sub = c->listen(vodItemsProvider, [&](const auto&, const auto& v) {
    if (v.hasValue() && !v.isLoading()) sizes.push_back(v.value().size());
  });
  // Makes the run for p1 obsolete at once; the M3U playlist gives an empty list without any
  // request.
  c->set(testActiveId, QString("m"));
  ASSERT_TRUE(waitUntil([&] { return !sizes.empty(); }));
  spinFor(std::chrono::milliseconds(800));  // time for the slow answer (300 ms) to come in
  sub.close();
  // Only the M3U playlist's empty list; the slow run's answer never lands.
  EXPECT_EQ(sizes, (std::vector<size_t>{0}));
  // The late answer was not stored either, because the run checks that it still counts before it
  // writes.
  EXPECT_FALSE(runTask(ContentCache::read<VodItem>(vodCacheKey("p1"), [](const Json& j) { return VodItem::fromJson(j); })));
}

TEST_F(ContentStateTest, EpisodesAreCachedPerSeries) {
  playlists = {xtreamPlaylist()};
  auto c = container();
  c->set(testActiveId, QString("p1"));
  const auto eps = runTask(c->future(seriesEpisodesProvider("10")));
  ASSERT_EQ(eps.size(), 1u);
  EXPECT_TRUE(eps[0].streamUrl.contains("/series/user/pa%20ss/100.mp4"));
  // Read under the key made from playlist and series id, which shows that another series would not
  // find these episodes.
  auto cached = runTask(ContentCache::read<SeriesEpisode>(episodesCacheKey("p1", "10"),
                                                          [](const Json& j) { return SeriesEpisode::fromJson(j); }));
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->items.size(), 1u);
}

TEST_F(ContentStateTest, EpisodeWithoutTitleIsNamedInTheChosenLanguage) {
  // The episode has a number but no title, so the name must come from the translated fallback
  // text.
  xtream.seriesInfo = R"({"episodes":{"1":[{"id":"103","episode_num":3}]}})";
  // Stored before the container is built, so the language is already chosen when the fetch picks
  // its messages.
  runTask(prefs->setString("appLocale", "de"));  // whatever the system's language is
  playlists = {xtreamPlaylist()};
  auto c = container();
  c->set(testActiveId, QString("p1"));
  const auto eps = runTask(c->future(seriesEpisodesProvider("10")));
  ASSERT_EQ(eps.size(), 1u);
  EXPECT_EQ(eps[0].title.toStdString(), "Folge 3");
}

// In the last row XXX comes first but is adult, so it moves behind Kids, and the repeats of both
// disappear.
TEST_F(ContentStateTest, CategoryOrderTable) {
  struct Case {
    std::vector<std::optional<QString>> in;
    QStringList out;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{QString("Action"), QString("Adult"), std::nullopt}, {"__all__", "Action", "__no_category__", "Adult"}},
      {{QString("XXX"), QString("Kids"), QString("Kids"), QString("XXX")}, {"__all__", "Kids", "XXX"}},
  };
  for (const auto& c : cases) EXPECT_EQ(contentCategoryKeys(c.in), c.out);
}

TEST_F(ContentStateTest, ProbeRemembersAnswersAndAsksAgainWhenEmpty) {
  auto p = xtreamPlaylist();
  playlists = {p};
  {
    auto c = container();
    runTask(probeVodAndSeries(*c, p));
    EXPECT_EQ(c->read(contentPrefsProvider).at("p1"), (std::set<QString>{"vod", "series"}));
    // The number of requests so far is the yardstick: the second probe must leave it unchanged,
    // and the forced one must raise it.
    const int asked = xtream.server.requests().size();
    runTask(probeVodAndSeries(*c, p));  // already asked: no request
    EXPECT_EQ(xtream.server.requests().size(), asked);
    runTask(probeVodAndSeries(*c, p, true));
    EXPECT_GT(xtream.server.requests().size(), asked);
  }
  // An account found empty is forgotten at the next start, so it is asked again.
  xtream.hasVod = xtream.hasSeries = false;
  {
    auto c = container();
    // Forced, because the first block left the playlist marked as asked and a plain probe would
    // return at once.
    runTask(probeVodAndSeries(*c, p, true));
    EXPECT_EQ(prefs->getBool("content_asked_p1"), true);
    // at() would throw without an entry, so this also shows that an account with neither gets an
    // empty set and not a missing one.
    EXPECT_TRUE(c->read(contentPrefsProvider).at("p1").empty());
  }
  {
    auto c = container();
    // Building the notifier starts the load that removes the marks in the background.
    c->read(contentPrefsProvider);
    // The three marks go in one removal each; wait until all have reached the file.
    waitUntil([&] {
      return !prefs->contains("content_asked_p1") && !prefs->contains("content_vod_p1") &&
             !prefs->contains("content_series_p1");
    });
    EXPECT_FALSE(prefs->contains("content_asked_p1"));
    EXPECT_FALSE(prefs->contains("content_vod_p1"));
    EXPECT_FALSE(runTask(c->notifier(contentPrefsProvider).hasBeenChecked("p1")));
  }
}

TEST_F(ContentStateTest, UnansweredProbeLeavesPlaylistUnasked) {
  auto p = xtreamPlaylist();
  playlists = {p};
  auto c = container();
  // Gives the playlist a known answer, films but no series, so that the failed probe has something
  // it could wrongly overwrite.
  runTask(c->notifier(contentPrefsProvider).setPreferences("p1", true, false));
  xtream.down = true;
  runTask(probeVodAndSeries(*c, p, true));
  // The mark written two steps earlier is gone, so the next unforced probe asks the server again.
  EXPECT_FALSE(prefs->contains("content_asked_p1"));
  // The state is unchanged.
  EXPECT_EQ(c->read(contentPrefsProvider).at("p1"), (std::set<QString>{"vod"}));

  // Has neither user name nor password, which is refused with ContentError before any request is
  // tried.
  auto bare = std::make_shared<IptvPlaylist>("b", "B", IptvPlaylistType::xtream, QString("http://127.0.0.1:1"));
  EXPECT_THROW(runTask(probeVodAndSeries(*c, bare, true)), ContentError);
}

// The playlist edit's set-up: a channel box, a secret store and film, series and episode caches.
struct EditedPlaylist {
  // Declared before the container, so it is destroyed after it and the channel box inside the
  // container does not outlive its store.
  store::KestImpl kest;
  // Shared with the container, so a test can look at the stored guide address directly.
  std::shared_ptr<test::MemorySecretStore> secrets = std::make_shared<test::MemorySecretStore>();
  std::unique_ptr<Container> c;

  // The reader replaces the fetching of the playlist's source, which lets a test choose the result
  // or interfere while it is being read. The test must have filled playlists before this runs.
  EditedPlaylist(ContentStateTest& t, PlaylistSourceReader reader) {
    kest.init(t.dir.path());
    registerRecordAdapters(kest);
    c = std::make_unique<Container>(std::vector<state::Override>{
        overrideWithValue(state::preferencesProvider, t.prefs),
        overrideWithValue(state::clockProvider, std::shared_ptr<state::Clock>(t.clock)),
        overrideWithValue(libraryPlaylistsInput, t.playlists),
        overrideWithValue(activePlaylistIdInput, std::optional<QString>("p1")),
        overrideWithValue(secretStoreProvider, std::shared_ptr<SecretStore>(secrets)),
        overrideWithValue(channelBoxProvider, kest.openBoxNow<Channel>("channels")),
        overrideWithValue(playlistSourceReaderProvider, std::move(reader)),
    });
    // One cache of each kind, so that a test can tell which ones an edit removes and which it
    // leaves.
    t.writeCache(vodCacheKey("p1"), {{"p1_vod_9", "Cached", {}, {}, "http://h/movie/9.mp4", {}, "p1"}});
    runTask(ContentCache::write<SeriesItem>(seriesCacheKey("p1"), {{"10", "S", {}, {}, "p1"}},
                                            [](const SeriesItem& i) { return i.toJson(); }));
    runTask(ContentCache::write<SeriesEpisode>(episodesCacheKey("p1", "10"),
                                               {{"100", "Pilot", 1, 1, "http://h/series/100.mp4"}},
                                               [](const SeriesEpisode& i) { return i.toJson(); }));
  }
  // Reads the entries as plain JSON, so one check serves films, series and episodes alike.
  bool hasCache(const QString& key) {
    return runTask(ContentCache::read<Json>(key, [](const Json& j) { return j; })).has_value();
  }
};

TEST_F(ContentStateTest, ReloadAfterEditStoresTheGuideClearsListsAndProbesAgain) {
  auto p = xtreamPlaylist();
  playlists = {p};
  std::optional<QString> guide = QString("http://127.0.0.1:9/guide.xml");
  // Holds the guide by reference, so the second reload below sees it removed without a new
  // container.
  PlaylistSourceReader reader = [&guide](IptvPlaylist) -> QCoro::Task<PlaylistSource> {
    PlaylistSource s;
    s.guideUrl = guide;
    co_return s;
  };
  EditedPlaylist edit(*this, reader);
  auto& c = edit.c;
  auto& secrets = edit.secrets;
  // Marks the account as asked with neither kind found. The result can turn into both kinds only
  // if the reload really probes again.
  runTask(c->notifier(contentPrefsProvider).setPreferences("p1", false, false));

  runTask(reloadPlaylistAfterEdit(*c, p));
  EXPECT_EQ(secrets->entries.value("epg_url_p1"), *guide);
  EXPECT_FALSE(edit.hasCache(vodCacheKey("p1")));
  EXPECT_FALSE(edit.hasCache(seriesCacheKey("p1")));
  // Episode lists are kept: the edit clears the film and the series list of the playlist and no
  // more.
  EXPECT_TRUE(edit.hasCache(episodesCacheKey("p1", "10")));
  // Asked again although it was asked before.
  EXPECT_EQ(c->read(contentPrefsProvider).at("p1"), (std::set<QString>{"vod", "series"}));

  // No guide named any more: the stored address goes.
  guide.reset();
  runTask(reloadPlaylistAfterEdit(*c, p));
  EXPECT_FALSE(secrets->entries.contains("epg_url_p1"));
}

// The channel state is reset (a purge, an import) while the edited playlist is read: the
// load did not finish, so the edit fails and the guide address and caches stay.
TEST_F(ContentStateTest, ReloadCutShortByAResetFailsAndDeletesNothing) {
  auto p = xtreamPlaylist();
  playlists = {p};
  // The reader has to exist before the container it will reset, so it gets this pointer, which is
  // filled in once the container is built and before the reload starts.
  state::Container* target = nullptr;
  PlaylistSourceReader reader = [&target](IptvPlaylist) -> QCoro::Task<PlaylistSource> {
    // Resets the channel state in the middle of the load, before the source is returned.
    target->invalidate(channelsProvider);
    co_return PlaylistSource{};
  };
  EditedPlaylist edit(*this, reader);
  target = edit.c.get();
  // An address from an earlier load. The source returned here names no guide, so a load that
  // counted as finished would delete it.
  edit.secrets->entries.insert("epg_url_p1", "http://127.0.0.1:9/guide.xml");

  EXPECT_THROW(runTask(reloadPlaylistAfterEdit(*edit.c, p)), PlaylistLoadInterrupted);
  EXPECT_EQ(edit.secrets->entries.value("epg_url_p1"), "http://127.0.0.1:9/guide.xml");
  EXPECT_TRUE(edit.hasCache(vodCacheKey("p1")));
  EXPECT_TRUE(edit.hasCache(seriesCacheKey("p1")));
  // The probe begins with the film categories, so no such request means that it was not started.
  EXPECT_EQ(xtream.listRequests("get_vod_categories"), 0) << "no probe after a failed load";
}

}  // namespace
}  // namespace oskelu::core
