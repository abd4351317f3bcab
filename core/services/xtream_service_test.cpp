/*
 * Drives the Xtream-Codes client against a local HTTP server and checks the records, addresses and
 * errors that come back. A test first stores canned replies by action name, then runs a client
 * coroutine to its end with runTask; the panel checks the credentials in the query of the incoming
 * request and picks the stored reply. GoogleTest builds a new fixture, with its own server and
 * panel, for each test, so replies and recorded requests do not carry over. The address builders,
 * the loose JSON readers and the catch-up builder need no reply and are called directly with
 * tables of input and expected output.
 */
#include "core/services/xtream_service.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include "core/l10n/app_localizations.h"
#include "core/l10n/localizations.h"
#include "testing/http_server.h"
#include "testing/run_task.h"

using namespace std::chrono_literals;
using namespace oskelu::core;
using testing_support::HttpServer;
using testing_support::runTask;
using testing_support::ServerRequest;
using testing_support::ServerResponse;

namespace {

// The space here and the "/" and space in the password must be percent-encoded, so a client that
// pasted them raw into a path or query would fail the address checks below. The password's last
// word reads the same raw and encoded, which lets one search find it in an error text in either
// form.
const QString kUser = "my user";
const QString kPass = "p/w s3cret";

// A panel as real ones answer: numbers as texts or numbers, nulls, missing
// fields, and {"user_info":{"auth":0}} for wrong credentials.
class Panel {
 public:
  // The route's handler captures this panel by pointer, so the panel must stay at one address and
  // alive while requests are being answered.
  explicit Panel(HttpServer& server) : server_(server) {
    server_.route("/player_api.php", [this](const ServerRequest& r) { return answer(r); });
  }
  // Replaces an earlier reply for the same action, which lets one test walk through a table of
  // replies without a new server.
  void set(const QString& action, ServerResponse response) { answers_[action] = std::move(response); }
  void setJson(const QString& action, const QByteArray& json) { set(action, ServerResponse::json(json)); }
  // Full request targets, path and query, in the order the server recorded them; despite the name,
  // not bare action names.
  QList<QByteArray> actions() const {
    QList<QByteArray> out;
    for (const auto& r : server_.requests()) out << r.target;
    return out;
  }

 private:
  // Credentials are judged before the action, so a wrong password gets the same object for lists,
  // categories and details alike. They are compared in decoded form: "my%20user" on the wire
  // equals "my user" here.
  ServerResponse answer(const ServerRequest& r) {
    const QUrlQuery q(QString::fromLatin1(r.query()));
    if (q.queryItemValue("username", QUrl::FullyDecoded) != kUser ||
        q.queryItemValue("password", QUrl::FullyDecoded) != kPass) {
      return ServerResponse::json(R"({"user_info":{"auth":0}})");
    }
    const QString action = q.queryItemValue("action");
    // The contains() check comes first because QMap's operator[] would insert and return a
    // default-made response for an action nobody has set.
    if (answers_.contains(action)) return answers_[action];
    // An action without a stored reply is an empty list, not an error. A test that sets only the
    // streams therefore has a working but empty category request, and a failure it sees comes from
    // the list.
    return ServerResponse::json("[]");
  }
  HttpServer& server_;
  QMap<QString, ServerResponse> answers_;
};

class XtreamTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no case runs against a server
  // that is not listening.
  void SetUp() override { ASSERT_TRUE(server.listen()); }
  // The receive time-out is long enough for a loaded machine; the cases whose server
  // stalls ask for a short one.
  XtreamService service(std::function<std::unique_ptr<oskelu::l10n::AppLocalizations>()> messages = {},
                        std::chrono::milliseconds receiveTimeout = 10s) {
    XtreamOptions o;
    o.http.connectTimeout = 2s;
    o.http.receiveTimeout = receiveTimeout;
    // 4,194,304 bytes. The deeply nested bodies below are about 100 and 200 thousand bytes, far
    // under this limit, so it is not their size that gets them refused.
    o.http.maxBodyBytes = 4 << 20;
    // English is set explicitly when the test passes no messages: left unset, the client would use
    // the system's language and titles such as "Episode 1" would depend on the machine.
    o.messages = messages ? std::move(messages) : [] {
      return oskelu::l10n::lookupAppLocalizations(oskelu::l10n::LocaleId::fromLanguageCode("en"));
    };
    return XtreamService(std::move(o));
  }
  QString base() const { return QString::fromLatin1(server.baseUrl()); }

  // Must stay declared before the panel: members are built in declaration order, and the panel's
  // constructor already registers its route on the server.
  HttpServer server;
  Panel panel{server};
};

// One id is a text and the other a number on purpose. The stream with category_id "2" finds its
// group only if both sides are brought to the same text form.
const QByteArray kLiveCategories = R"([
  {"category_id":"1","category_name":"News","parent_id":0},
  {"category_id":2,"category_name":"Sport","parent_id":0}
])";

// Each element is looser than the one before: mixed texts and numbers, then an empty duration and
// a null guide id, then null number and name with an unlisted category, and last nothing but an
// id.
const QByteArray kLiveStreams = R"([
  {"num":1,"name":"BBC One","stream_type":"live","stream_id":101,"stream_icon":"http://logo/1.png",
   "epg_channel_id":"bbc1.uk","added":"1500000000","category_id":"1","tv_archive":1,"tv_archive_duration":"7"},
  {"num":"2","name":"Sky Sports","stream_id":"102","stream_icon":"","epg_channel_id":null,
   "category_id":"2","tv_archive":"1","tv_archive_duration":""},
  {"num":null,"name":null,"stream_id":103,"category_id":"99","category_name":"Own group","tv_archive":0,
   "tv_archive_duration":5},
  {"stream_id":104}
])";

}  // namespace

// Pure string building; no request is sent, so the host need not exist.
TEST_F(XtreamTest, Addresses) {
  struct Case {
    QString got, expected;
  };
  const QString s = "http://panel.example:8080";
  // Each row pairs a built address with its literal text. In the fourth row "/" becomes %2F, so
  // the password stays one path segment, and "é" becomes its two UTF-8 bytes, %C3%A9. The last
  // catch-up row lasts 5 * 60,000 + 59,999 = 359,999 ms, just short of six minutes, and gives
  // duration=5; its start loses the 59 seconds and its year stays three digits. The last row shows
  // that the extra part brings its own "&".
  const Case cases[] = {
      {XtreamService::buildStreamUrl(s, "live", "u", "p", "101", "ts"), s + "/live/u/p/101.ts"},
      {XtreamService::buildStreamUrl(s + "/", "movie", "u", "p", "7", "mkv"), s + "/movie/u/p/7.mkv"},
      // Only one trailing "/" goes.
      {XtreamService::buildStreamUrl(s + "//", "series", "u", "p", "9", "mp4"), s + "//series/u/p/9.mp4"},
      {XtreamService::buildStreamUrl(s, "live", "a b", "c/d?é", "1", "ts"), s + "/live/a%20b/c%2Fd%3F%C3%A9/1.ts"},
      {XtreamService::getEpgUrl(s + "/", "a b", "p/w"), s + "/xmltv.php?username=a%20b&password=p%2Fw"},
      {XtreamService::getCatchupUrl(s, "u", "p&q", "55", QDateTime(QDate(2024, 3, 7), QTime(9, 5)), 90min),
       s + "/streaming/timeshift.php?username=u&password=p%26q&stream=55&start=2024-03-07:09-05&duration=90"},
      // Whole minutes, toward zero; the year as it is.
      {XtreamService::getCatchupUrl(s, "u", "p", "1", QDateTime(QDate(987, 12, 31), QTime(23, 59, 59)),
                                    std::chrono::milliseconds(5 * 60'000 + 59'999)),
       s + "/streaming/timeshift.php?username=u&password=p&stream=1&start=987-12-31:23-59&duration=5"},
      {XtreamService::_apiUrl(s + "/", "a b", "p/w", "get_vod_info", "&vod_id=12"),
       s + "/player_api.php?username=a%20b&password=p%2Fw&action=get_vod_info&vod_id=12"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Ties three functions together: the stripped form has to lose exactly the two credential
// segments, and putting them back must encode them just as buildStreamUrl did, or the final
// comparison fails.
TEST_F(XtreamTest, StrippingAndReinsertingGivesEveryStreamAddressBack) {
  for (const char* kind : {"live", "movie", "series"}) {
    // The pairs cover plain text, a password holding both the path separator and the escape
    // character itself, and a non-ASCII name with punctuation. A literal "%" would break the round
    // trip if it were left unescaped.
    for (const auto& [user, pass] : {std::pair<QString, QString>{"u", "p"}, {"a b", "c/d%"}, {"ü", "!*'()"}}) {
      const QString url = XtreamService::buildStreamUrl("http://h:1/", kind, user, pass, "42", "ts");
      const QString stripped = stripCredentials(url);
      EXPECT_EQ(stripped, QString("http://h:1/%1/42.ts").arg(kind));
      // Takes the raw user and password, not the encoded ones; the encoding happens inside.
      EXPECT_EQ(reinsertCredentials(stripped, user, pass), url);
    }
  }
}

TEST_F(XtreamTest, RequestsAreEncodedOnTheWire) {
  panel.setJson("get_live_categories", kLiveCategories);
  panel.setJson("get_live_streams", kLiveStreams);
  auto s = service();
  // The results are dropped; these two calls are made for the requests they leave in the server's
  // record.
  runTask(s.getChannels(base() + "/", kUser, kPass, "pl"));
  runTask(s.getChannels(base(), kUser, kPass, "pl"));
  const auto targets = panel.actions();
  // One getChannels call sends two requests, categories first and then the list, so two calls give
  // four. The fatal assertion also guards the indexing below.
  ASSERT_EQ(targets.size(), 4);
  EXPECT_EQ(targets[0], "/player_api.php?username=my%20user&password=p%2Fw%20s3cret&action=get_live_categories");
  EXPECT_EQ(targets[1], "/player_api.php?username=my%20user&password=p%2Fw%20s3cret&action=get_live_streams");
  EXPECT_EQ(targets[2], targets[0]);  // with and without the trailing "/"
  EXPECT_EQ(targets[3], targets[1]);
  panel.setJson("get_series_info", "{}");
  runTask(s.getSeriesEpisodes(base(), kUser, kPass, "77"));
  EXPECT_TRUE(server.lastRequest().target.endsWith("&action=get_series_info&series_id=77"))
      << server.lastRequest().target.constData();
}

// Checks whole records, so a field that slips into a neighbour's place shows up as well as a wrong
// value.
TEST_F(XtreamTest, LiveChannelsAsThePanelDescribesThem) {
  panel.setJson("get_live_categories", kLiveCategories);
  panel.setJson("get_live_streams", kLiveStreams);
  auto s = service();
  const auto channels = runTask(s.getChannels(base(), kUser, kPass, "pl"));
  ASSERT_EQ(channels.size(), 4u);
  const QString enc = "my%20user/p%2Fw%20s3cret";
  // The id is the playlist id, "_" and the stream id, and the last argument is the element's
  // position in the server's list, counted from 0. An empty icon stays an empty text, while a null
  // or missing one gives none. The third element claims 5 archive days, but its tv_archive of 0
  // wins and the result is 0.
  const Channel expected[] = {
      Channel("pl_101", "BBC One", base() + "/live/" + enc + "/101.ts", "pl", QString("http://logo/1.png"),
              QString("News"), QString("bbc1.uk"), false, 1, 7, 0),
      // tv_archive "1" without a usable duration: one day.
      Channel("pl_102", "Sky Sports", base() + "/live/" + enc + "/102.ts", "pl", QString(""),
              QString("Sport"), std::nullopt, false, 2, 1, 1),
      // Unknown category: the element's own name; tv_archive 0: no archive.
      Channel("pl_103", "", base() + "/live/" + enc + "/103.ts", "pl", std::nullopt, QString("Own group"),
              std::nullopt, false, std::nullopt, 0, 2),
      Channel("pl_104", "", base() + "/live/" + enc + "/104.ts", "pl", std::nullopt, std::nullopt,
              std::nullopt, false, std::nullopt, 0, 3),
  };
  // The list holds shared pointers, so they are dereferenced to compare the records rather than
  // the addresses.
  for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(*channels[i] == expected[i]) << i << " " << channels[i]->id().toStdString();
}

TEST_F(XtreamTest, CategoryFailuresAreSwallowed) {
  // Both elements name category 1, but only the first carries a name of its own. That tells the
  // fallback to the element's name apart from having no group at all.
  const QByteArray streams = R"([{"stream_id":1,"name":"A","category_id":"1","category_name":"Own"},
                                {"stream_id":2,"name":"B","category_id":"1"}])";
  panel.setJson("get_live_streams", streams);
  const ServerResponse failures[] = {
      ServerResponse::error(500, "boom"),
      ServerResponse::text("<html>Error</html>", "text/html"),
      ServerResponse::json(R"({"error":"nope"})"),
      ServerResponse::json(R"([{"category_id":"1","category_name":"Kept"}, 7])"),  // stops at the bad element
  };
  for (size_t i = 0; i < std::size(failures); ++i) {
    panel.set("get_live_categories", failures[i]);
    auto s = service();
    const auto channels = runTask(s.getChannels(base(), kUser, kPass, "pl"));
    ASSERT_EQ(channels.size(), 2u);
    // The last reply has one good entry before the bad one. The name read up to that point is kept
    // and takes precedence over the first element's own name, so both channels end in "Kept".
    if (i == 3) {
      EXPECT_EQ(channels[0]->group(), QString("Kept"));
      EXPECT_EQ(channels[1]->group(), QString("Kept"));
    } else {
      EXPECT_EQ(channels[0]->group(), QString("Own")) << i;
      EXPECT_EQ(channels[1]->group(), std::nullopt) << i;
    }
  }
}

// For each kind of broken list reply the call must throw, and the message must not carry the user
// name or password, although both are part of the request address.
TEST_F(XtreamTest, ListFailuresReachTheCallerWithoutCredentials) {
  struct Case {
    const char* name;
    ServerResponse response;
  };
  auto stalled = ServerResponse::json("[]");
  stalled.stallAfterHeaders = -1ms;
  // The body would be 4,002 bytes, but the connection ends after 100 of them, all spaces, so the
  // list itself never arrives.
  auto dropped = ServerResponse::json(QByteArray(4000, ' ') + "[]");
  dropped.dropAfterBodyBytes = 100;
  auto endless = ServerResponse::json("[{\"stream_id\":1},");
  endless.endless = true;
  // Several rows hold one good element beside a bad one, or a list that is valid apart from its
  // content type: a single wrong field, element or label must fail the whole call, with no partial
  // result.
  const Case cases[] = {
      {"numeric guide id", ServerResponse::json(R"([{"stream_id":1,"epg_channel_id":42}])")},
      {"numeric name", ServerResponse::json(R"([{"stream_id":1,"name":5}])")},
      {"element not an object", ServerResponse::json(R"([{"stream_id":1}, "x"])")},
      {"object instead of list", ServerResponse::json(R"({"user_info":{"auth":0}})")},
      {"JSON labelled as HTML", ServerResponse::text(R"([{"stream_id":1}])", "text/html")},
      {"HTML error page", ServerResponse::text("<html><body>403 Forbidden</body></html>", "text/html", 403)},
      {"broken JSON", ServerResponse::json(R"([{"stream_id":1)")},
      {"slow", stalled},
      {"dropped", dropped},
      // Walking this value (its text form) would recurse 50,000 levels deep.
      {"deep nesting", ServerResponse::json("[{\"stream_id\":" + QByteArray(50'000, '[') +
                                            QByteArray(50'000, ']') + "}]")},
      {"endless", endless},
  };
  for (const Case& c : cases) {
    panel.set("get_live_streams", c.response);
    // The short receive time-out keeps the stalled case to about half a second instead of the
    // fixture's ten.
    auto s = service({}, 500ms);
    // Written out instead of using EXPECT_THROW because the exceptions differ in type from case to
    // case and the message itself has to be inspected. A call that returns normally is recorded as
    // a failure and the loop goes on.
    try {
      runTask(s.getChannels(base(), kUser, kPass, "pl"));
      ADD_FAILURE() << c.name << ": no error";
    } catch (const std::exception& e) {
      const QString text = QString::fromUtf8(e.what());
      EXPECT_FALSE(text.contains("s3cret") || text.contains("s3cret") || text.contains("my%20user") ||
                   text.contains("my user"))
          << c.name << ": " << e.what();
    }
  }
  // Wrong credentials: the panel answers an object.
  panel.set("get_live_streams", ServerResponse::json(kLiveStreams));
  // The stored list is good again, so the wrong password alone causes these errors. The category
  // request gets the same object and is ignored; the list request is what throws.
  auto s = service();
  EXPECT_THROW(runTask(s.getChannels(base(), kUser, "wrong", "pl")), XtreamFormatError);
  EXPECT_THROW(runTask(s.getVodStreams(base(), kUser, "wrong", "pl")), XtreamFormatError);
  EXPECT_THROW(runTask(s.getSeries(base(), kUser, "wrong", "pl")), XtreamFormatError);
  // Nothing listens there.
  EXPECT_THROW(runTask(s.getChannels("http://127.0.0.1:1", kUser, kPass, "pl")), NetworkError);
}

// Covers the film defaults: no extension gives "mp4", and an unlisted category with a null name
// gives none. Ratings arrive as text, integer, real or null and are kept as text, so 6.0 stays
// "6.0" rather than "6".
TEST_F(XtreamTest, Films) {
  panel.setJson("get_vod_categories", R"([{"category_id":"5","category_name":"Drama"}])");
  panel.setJson("get_vod_streams", R"([
    {"num":1,"name":"Film A","stream_id":"900","stream_icon":"http://c/a.jpg","rating":"7.5",
     "category_id":"5","container_extension":"mkv"},
    {"name":"Film B","stream_id":901,"rating":8,"category_id":"6","category_name":null},
    {"name":"Film C","stream_id":902,"rating":6.0,"stream_icon":null},
    {"name":"Film D","stream_id":903,"rating":null,"container_extension":null}
  ])");
  auto s = service();
  // Called with a trailing "/" while the expected prefix has none doubled, so the stream addresses
  // are built from the trimmed base too.
  const auto films = runTask(s.getVodStreams(base() + "/", kUser, kPass, "pl"));
  ASSERT_EQ(films.size(), 4u);
  const QString prefix = base() + "/movie/my%20user/p%2Fw%20s3cret/";
  EXPECT_EQ(films[0], (VodItem{"pl_vod_900", "Film A", QString("http://c/a.jpg"), QString("Drama"),
                               prefix + "900.mkv", QString("7.5"), "pl"}));
  EXPECT_EQ(films[1], (VodItem{"pl_vod_901", "Film B", std::nullopt, std::nullopt, prefix + "901.mp4",
                               QString("8"), "pl"}));
  EXPECT_EQ(films[2].rating, QString("6.0"));
  EXPECT_EQ(films[2].category, std::nullopt);
  EXPECT_EQ(films[3].rating, std::nullopt);
  EXPECT_TRUE(films[3].streamUrl.endsWith("/903.mp4"));

  // Unlike the rating, the extension is read strictly: a number there is an error and is not
  // turned into ".4".
  panel.setJson("get_vod_streams", R"([{"stream_id":1,"container_extension":4}])");
  EXPECT_THROW(runTask(s.getVodStreams(base(), kUser, kPass, "pl")), XtreamFormatError);
}

// Series keep the server's own id in text form, without the playlist prefix that channels and
// films get; it can thus be passed straight to getSeriesEpisodes.
TEST_F(XtreamTest, Series) {
  panel.setJson("get_series_categories", R"([{"category_id":"3","category_name":"Comedy"}])");
  panel.setJson("get_series", R"([
    {"series_id":77,"name":"Show","cover":"http://c/s.jpg","category_id":"3"},
    {"series_id":"78","name":null,"cover":null,"category_id":null}
  ])");
  auto s = service();
  const auto series = runTask(s.getSeries(base(), kUser, kPass, "pl"));
  ASSERT_EQ(series.size(), 2u);
  EXPECT_EQ(series[0], (SeriesItem{"77", "Show", QString("http://c/s.jpg"), QString("Comedy"), "pl"}));
  EXPECT_EQ(series[1], (SeriesItem{"78", "", std::nullopt, std::nullopt, "pl"}));
  // A boolean cover must throw; only null or missing counts as "no cover".
  panel.setJson("get_series", R"([{"series_id":1,"cover":false}])");
  EXPECT_THROW(runTask(s.getSeries(base(), kUser, kPass, "pl")), XtreamFormatError);
}

TEST_F(XtreamTest, EpisodesSortedWithFallbackTitles) {
  // Seasons and episodes are out of order here, so the order checked below can come only from
  // sorting. The "specials" entry has a non-numeric season and episode number; both become 0,
  // which puts it first.
  panel.setJson("get_series_info", R"({"info":{"name":"Show"},"episodes":{
    "2":[{"id":"21","episode_num":"1","title":"Two One","container_extension":"mkv"}],
    "1":[{"id":12,"episode_num":2,"title":"One Two"},{"id":"11","episode_num":1}],
    "specials":[{"id":"1","episode_num":"x","title":5}]
  }})");
  auto s = service();
  const auto episodes = runTask(s.getSeriesEpisodes(base(), kUser, kPass, "77"));
  ASSERT_EQ(episodes.size(), 4u);
  const QString prefix = base() + "/series/my%20user/p%2Fw%20s3cret/";
  // Non-numeric season keys are season 0; titles take their text form.
  EXPECT_EQ(episodes[0], (SeriesEpisode{"1", "5", 0, 0, prefix + "1.mp4"}));
  EXPECT_EQ(episodes[1], (SeriesEpisode{"11", "Episode 1", 1, 1, prefix + "11.mp4"}));
  EXPECT_EQ(episodes[2], (SeriesEpisode{"12", "One Two", 1, 2, prefix + "12.mp4"}));
  EXPECT_EQ(episodes[3], (SeriesEpisode{"21", "Two One", 2, 1, prefix + "21.mkv"}));

  auto german = service([] {
    return oskelu::l10n::lookupAppLocalizations(oskelu::l10n::LocaleId::fromLanguageCode("de"));
  });
  // Index 1 is the episode without a title, the one whose text comes from the messages. The same
  // reply gives "Episode 1" in the English service.
  EXPECT_EQ(runTask(german.getSeriesEpisodes(base(), kUser, kPass, "77"))[1].title, "Folge 1");

  struct Case {
    QByteArray body;
    bool fails;
    size_t count;
  };
  // Missing or null episodes mean an empty result, whereas a value of the wrong shape is an error
  // at any level: the whole reply, the episodes, one season or one field.
  const Case cases[] = {
      {R"({"info":{}})", false, 0},
      {R"({"episodes":null})", false, 0},
      {R"({"episodes":{}})", false, 0},
      {R"({"episodes":[]})", true, 0},  // a list where an object belongs
      {R"({"episodes":{"1":{"a":1}}})", true, 0},
      {R"({"episodes":{"1":[{"id":1,"container_extension":1}]}})", true, 0},
      {R"([])", true, 0},
  };
  for (const Case& c : cases) {
    panel.setJson("get_series_info", c.body);
    if (c.fails) {
      EXPECT_THROW(runTask(s.getSeriesEpisodes(base(), kUser, kPass, "77")), XtreamFormatError) << c.body.constData();
    } else {
      EXPECT_EQ(runTask(s.getSeriesEpisodes(base(), kUser, kPass, "77")).size(), c.count) << c.body.constData();
    }
  }
  // The body would be a valid, empty set of episodes; the content type alone makes it fail.
  panel.set("get_series_info", ServerResponse::text(R"({"episodes":{}})", "text/html"));
  EXPECT_THROW(runTask(s.getSeriesEpisodes(base(), kUser, kPass, "77")), XtreamFormatError);
  // A title nested 100,000 levels deep: the reply fails instead of the stack.
  panel.setJson("get_series_info", R"({"episodes":{"1":[{"id":1,"title":)" + QByteArray(100'000, '[') +
                                       QByteArray(100'000, ']') + "}]}}");
  // The type differs from the shape errors above: BodyError, not XtreamFormatError.
  EXPECT_THROW(runTask(s.getSeriesEpisodes(base(), kUser, kPass, "77")), BodyError);
}

TEST_F(XtreamTest, FilmDetailsNeverFail) {
  panel.setJson("get_vod_info", R"({"info":{"plot":"A plot","cast":"X, Y","director":null,"genre":"Drama",
    "releasedate":"2020-01-01","duration":"01:30:00","rating":7.25,"backdrop_path":["http://b/1.jpg","http://b/2.jpg"]},
    "movie_data":{"stream_id":900}})");
  auto s = service();
  const auto info = runTask(s.getVodInfo(base(), kUser, kPass, "900"));
  ASSERT_TRUE(info.has_value());
  // The numeric rating is turned into text, and of the two backdrops the first is taken. The null
  // director becomes none without affecting the other fields.
  EXPECT_EQ(*info, (VodInfo{QString("A plot"), QString("X, Y"), std::nullopt, QString("Drama"),
                            QString("2020-01-01"), QString("01:30:00"), QString("7.25"),
                            QString("http://b/1.jpg")}));
  EXPECT_TRUE(server.lastRequest().target.endsWith("&action=get_vod_info&vod_id=900"));

  // Wrong shapes, a missing info object, a wrong content type, an HTTP error and cut-off JSON must
  // look the same to the caller.
  const ServerResponse none[] = {
      ServerResponse::json(R"({"info":[]})"),
      ServerResponse::json(R"({"movie_data":{}})"),
      ServerResponse::json(R"([])"),
      ServerResponse::text(R"({"info":{"plot":"x"}})", "text/html"),
      ServerResponse::error(404),
      ServerResponse::json(R"({"info":{)"),
  };
  for (const auto& r : none) {
    panel.set("get_vod_info", r);
    // An exception escaping the call would fail the test too, so this line checks both the empty
    // result and the promise not to throw.
    EXPECT_FALSE(runTask(s.getVodInfo(base(), kUser, kPass, "900")).has_value());
  }
  // An info object with nothing usable in it still counts as an answer: the result is present with
  // each field empty, unlike the none of the cases above.
  panel.setJson("get_vod_info", R"({"info":{"backdrop_path":[]}})");
  const auto bare = runTask(s.getVodInfo(base(), kUser, kPass, "900"));
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(*bare, VodInfo{});
}

// The probe has three outcomes: a filled list is true, an empty one false, and anything else
// unknown. A caller must not treat unknown as "no content", as a server error or a time-out gives
// it.
TEST_F(XtreamTest, ContentProbe) {
  struct Case {
    ServerResponse response;
    std::optional<bool> expected;
  };
  auto stalled = ServerResponse::json("[]");
  stalled.stallAfterHeaders = -1ms;
  const Case cases[] = {
      {ServerResponse::json(R"([{"category_id":"1"}])"), true},
      {ServerResponse::json("[]"), false},
      {ServerResponse::json(R"({"user_info":{"auth":0}})"), std::nullopt},
      {ServerResponse::text("[1]", "text/html"), std::nullopt},
      {ServerResponse::error(503), std::nullopt},
      {stalled, std::nullopt},
  };
  // The stalled case runs both probes, each waiting out the time-out, so it takes about a second.
  auto s = service({}, 500ms);
  for (const Case& c : cases) {
    // The probes read the category lists, not the films or series. An action left unset would
    // answer an empty list and give false, so the true and unknown rows also prove which actions
    // are asked for.
    panel.set("get_vod_categories", c.response);
    panel.set("get_series_categories", c.response);
    EXPECT_EQ(runTask(s.hasVodContent(base(), kUser, kPass)), c.expected);
    EXPECT_EQ(runTask(s.hasSeriesContent(base(), kUser, kPass)), c.expected);
  }
}

TEST(XtreamJson, LooseReaders) {
  using namespace xtream_json;
  struct Case {
    const char* json;
    std::optional<QString> text;
    std::optional<qint64> integer;
  };
  // Text form keeps " 12 " with its spaces, while the integer reading ignores them. "0x1F" is read
  // as hexadecimal, 1 * 16 + 15 = 31. The integer is read from the text form, so 100.0 becomes
  // "100.0" and gives none although its value is whole.
  const Case cases[] = {
      {R"("abc")", QString("abc"), std::nullopt},
      {R"(" 12 ")", QString(" 12 "), 12},
      {R"("0x1F")", QString("0x1F"), 31},
      {R"(42)", QString("42"), 42},
      {R"(-7)", QString("-7"), -7},
      {R"(100.0)", QString("100.0"), std::nullopt},
      {R"(7.25)", QString("7.25"), std::nullopt},
      {R"(0.1)", QString("0.1"), std::nullopt},
      {R"(1e-07)", QString("1e-07"), std::nullopt},
      {R"(true)", QString("true"), std::nullopt},
      {R"(null)", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const Json v = Json::parse(c.json);
    EXPECT_EQ(textForm(&v), c.text) << c.json;
    EXPECT_EQ(integerReading(&v), c.integer) << c.json;
  }
  // A null pointer stands for a missing member and reads like JSON null.
  EXPECT_EQ(textForm(nullptr), std::nullopt);
  const Json n = 5;
  // The strict reader refuses the very number that textForm would turn into "5".
  EXPECT_THROW(textOrNone(&n, "x"), XtreamFormatError);
}

TEST(CatchupChannel, OnlyEndedProgrammesInsideTheArchive) {
  // A fixed present is passed to each call, so the limits can be tested to the second without
  // depending on the clock.
  const QDateTime now(QDate(2024, 3, 10), QTime(12, 0));
  auto xtream = std::make_shared<IptvPlaylist>("pl", "Panel", IptvPlaylistType::xtream, "http://h:1/",
                                               QString("u"), QString("p w"));
  auto m3u = std::make_shared<IptvPlaylist>("m3", "List", IptvPlaylistType::m3u, "http://h/list.m3u");
  auto noPass = std::make_shared<IptvPlaylist>("np", "Panel", IptvPlaylistType::xtream, "http://h:1",
                                               QString("u"), std::nullopt);
  // The account sits in the middle of the list, so it has to be found by the channel's playlist id
  // and not by position.
  const std::vector<std::shared_ptr<IptvPlaylist>> playlists{m3u, xtream, noPass};
  // Favourite, number, archive days, guide id and sort index are all set to something, so the
  // checks below can tell that the catch-up item does not inherit them.
  const Channel channel("pl_55", "BBC One", "http://h:1/live/u/p%20w/55.ts", "pl", QString("logo"),
                        QString("News"), QString("bbc1"), true, 1, 3, 4);
  auto show = [](QDateTime start, qint64 minutes) {
    return EpgProgram{"bbc1", "Show", std::nullopt, start, start.addSecs(minutes * 60)};
  };

  // Starts one second less than three days before now, so it is still inside the archive. That
  // extra second is dropped from the address, which says 12-00.
  const EpgProgram ended = show(QDateTime(QDate(2024, 3, 7), QTime(12, 0, 1)), 90);
  const auto item = buildCatchupChannel(playlists, channel, ended, now);
  ASSERT_TRUE(item.has_value());
  // The start in milliseconds is part of the id, so programmes of one channel that start at
  // different times get different ids.
  EXPECT_EQ(item->id(), "pl_55_catchup_" + QString::number(ended.start.toMSecsSinceEpoch()));
  EXPECT_EQ(item->title(), QString::fromUtf8("BBC One \u2022 Show"));
  EXPECT_EQ(item->streamUrl(),
            "http://h:1/streaming/timeshift.php?username=u&password=p%20w&stream=55&start=2024-03-07:12-00&duration=90");
  EXPECT_EQ(item->playlistId(), "pl");
  EXPECT_EQ(item->logo(), QString("logo"));
  EXPECT_EQ(item->group(), QString("News"));
  EXPECT_EQ(item->epgChannelId(), std::nullopt);
  EXPECT_EQ(item->number(), std::nullopt);
  EXPECT_EQ(item->archiveDays(), 0);
  EXPECT_FALSE(item->isFavorite());
  EXPECT_EQ(item->sortIndex(), std::nullopt);

  // Copies the channel with another playlist id and, if given, another archive length. Id and
  // stream address stay those of the account, so a refusal comes from the playlist looked up or
  // from the archive length.
  auto onPlaylist = [&](const char* playlistId, std::optional<qint64> archiveDays = std::nullopt) {
    return Channel(channel.id(), channel.title(), channel.streamUrl(), playlistId, channel.logo(), channel.group(),
                   channel.epgChannelId(), channel.isFavorite(), channel.number(),
                   archiveDays.value_or(channel.archiveDays()), channel.sortIndex());
  };
  const Channel noArchive = onPlaylist("pl", 0);
  const Channel onM3u = onPlaylist("m3");
  const Channel withoutPassword = onPlaylist("np");
  const Channel unknown = onPlaylist("gone");
  struct Case {
    const char* name;
    Channel channel;
    EpgProgram programme;
    bool some;
  };
  // Both limits are exact. A show from 11:00 to 12:00 has ended at 12:00 and counts. The archive
  // is measured from the start: 3 * 86,400 = 259,200 seconds ago is out although the show ended a
  // minute later, and 259,199 is in.
  const Case cases[] = {
      {"ends now", channel, show(now.addSecs(-3600), 60), true},
      {"still on air", channel, show(now.addSecs(-60), 30), false},
      {"in the future", channel, show(now.addSecs(3600), 30), false},
      {"just under 3 days", channel, show(now.addSecs(-3 * 86400 + 1), 1), true},
      {"exactly 3 days", channel, show(now.addSecs(-3 * 86400), 1), false},
      {"older", channel, show(now.addDays(-5), 30), false},
      {"no archive", noArchive, ended, false},
      {"M3U playlist", onM3u, ended, false},
      {"no password", withoutPassword, ended, false},
      {"playlist gone", unknown, ended, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(buildCatchupChannel(playlists, c.channel, c.programme, now).has_value(), c.some) << c.name;
  }
}

TEST_F(XtreamTest, AServiceThrownAwayMidCallLeavesTheCallWhole) {
  panel.setJson("get_live_categories", kLiveCategories);
  auto slow = ServerResponse::json(kLiveStreams);
  // The delay keeps the list reply outstanding until after the service has been destroyed.
  slow.delayBeforeHeaders = 100ms;
  panel.set("get_live_streams", slow);
  panel.setJson("get_series_info", R"({"episodes":{"1":[{"id":1,"episode_num":3}]}})");
  auto s = std::make_unique<XtreamService>(service());
  // QCoro tasks start running when called, so both calls are already under way when the service
  // goes; they must live on what they hold themselves.
  auto channels = s->getChannels(base(), kUser, kPass, "pl");
  auto episodes = s->getSeriesEpisodes(base(), kUser, kPass, "1");
  s.reset();
  EXPECT_EQ(runTask(std::move(channels)).size(), 4u);
  // The episode has no title, so this also needs the message source to outlive the service, not
  // just the HTTP client.
  EXPECT_EQ(runTask(std::move(episodes)).at(0).title, "Episode 3");
}
