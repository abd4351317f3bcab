/*
 * Drives guide loading against a local HTTP server, a temporary cache folder and a fake clock. A
 * typical test routes a response, runs loadEpg to completion, then compares the returned guide
 * with what loadCached or the file on disk gives back. The cache write is not awaited by the load,
 * so a test has to wait for the file before it reads it. Other tests call the worker entries and
 * free functions directly to pin the file format, the splitting of guide lists, the merging rule,
 * the limits and the release of memory.
 */
#include "core/services/epg_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <ctime>
#include <memory>
#include <thread>

#include "core/services/m3u_parser.h"
#include "testing/fake_clock.h"
#include "testing/http_server.h"
#include "testing/zone_guard.h"
#include "testing/peak_memory.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

using namespace std::chrono_literals;
using namespace oskelu::core;
using testing_support::FakeClock;
using testing_support::HttpServer;
using testing_support::runTask;
using testing_support::ServerRequest;
using testing_support::ServerResponse;
using testing_support::waitUntil;

namespace {

// Channel "one" lists its 20:00 programme before its 19:00 one, so finding "Earlier" at index 0
// after a load shows that programmes are sorted by start. The entity and the quotes check
// unescaping on the way in and escaping on the way to the cache.
const QByteArray kGuide =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tv>"
    "<programme channel=\"one\" start=\"20240307200000 +0000\" stop=\"20240307210000 +0000\">"
    "<title>News &amp; Weather</title><desc>Daily</desc></programme>"
    "<programme channel=\"one\" start=\"20240307190000 +0000\" stop=\"20240307200000 +0000\">"
    "<title>Earlier</title></programme>"
    "<programme channel=\"two\" start=\"20240307200000 +0000\" stop=\"20240307203000 +0000\">"
    "<title>Film \"quoted\"</title></programme>"
    "</tv>";

// Shares no channel with kGuide, so a result shows by its keys which of the two guides it came
// from.
const QByteArray kOtherGuide =
    "<tv><programme channel=\"three\" start=\"20240308200000 +0000\" stop=\"20240308210000 +0000\">"
    "<title>Other</title></programme></tv>";

// Gives each test its own server, cache folder and clock. Services made by one test share all
// three, so a second service finds the cache files of the first.
class EpgServiceTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs without a listening
  // server or a usable folder.
  void SetUp() override {
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(dir.valid());
  }

  // The two-second limits replace the defaults, so a hung request ends soon. The clock is passed
  // as a shared pointer: advancing it in a test also changes what an already built service takes
  // for the time.
  EpgService service() {
    EpgServiceOptions o;
    o.http.connectTimeout = 2s;
    o.http.receiveTimeout = 2s;
    o.cacheFolder = dir.path();
    o.clock = clock;
    return EpgService(std::move(o));
  }

  // loadEpg does not wait for its cache write.
  bool waitForFile(const QString& path) {
    // Existence is enough to wait for: the bytes go to a ".tmp" file first and are renamed into
    // place, so a file seen under this name is complete.
    return waitUntil([&] { return QFileInfo::exists(path); });
  }

  // ReadWrite opens the file without truncating it, so only its modification time changes. A
  // failed assertion returns from this helper alone; the calling test carries on.
  static void setAge(const QString& path, const QDateTime& modified) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
  }

  HttpServer server;
  testing_support::TempDir dir;
  // Starts at the real time because the system stamps new cache files with it. A clock set to some
  // fixed date could make a file written a moment ago look stale.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime::currentMSecsSinceEpoch());
};

}  // namespace

// For ASCII text the UTF-16 units equal the bytes, so the usual FNV-1a values apply. "a" is one
// round: (0x811C9DC5 ^ 0x61) * 16777619, cut to 32 bits, gives 0xE40C292C. A different hash would
// give existing cache files names that are no longer looked up.
TEST_F(EpgServiceTest, CacheFileIsNamedByFnv1aOfTheUrl) {
  EXPECT_EQ(fnv1a32(""), 0x811C9DC5u);
  EXPECT_EQ(fnv1a32("a"), 0xE40C292Cu);
  EXPECT_EQ(fnv1a32("foobar"), 0xBF9CF968u);
  // UTF-16 code units, not UTF-8 bytes: "é" is one unit 0xE9.
  EXPECT_EQ(fnv1a32(QString::fromUtf8("\u00e9")), (0x811C9DC5u ^ 0xE9u) * 16777619u);
  auto s = service();
  EXPECT_EQ(QFileInfo(s._cacheFile("a")).fileName(), "epg_cache_e40c292c.json");
  EXPECT_EQ(QFileInfo(s._cacheFile("a")).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
}

// One guide sent in four ways must give the same data. The cases differ only in how the body
// travels, so a failure in one points to unpacking or transfer, not to the parser.
TEST_F(EpgServiceTest, DownloadsParsesAndCaches) {
  struct Case {
    const char* name;
    ServerResponse response;
  };
  const Case cases[] = {
      {"plain", ServerResponse::text(kGuide, "application/xml")},
      {"gzip file", ServerResponse::gzipFile(kGuide)},
      {"gzip transfer", ServerResponse::gzipEncoded(kGuide, "text/xml")},
      {"chunked", [] {
         auto r = ServerResponse::text(kGuide, "text/xml");
         r.chunked = true;
         return r;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name becomes part of the address, so its spaces are replaced: "gzip file" asks for
    // /guide-gzip-file.xml. Separate addresses also mean separate cache files; with a shared one,
    // waitForFile would be satisfied by the file of the case before.
    const QByteArray path = "/guide-" + QByteArray(c.name).replace(' ', '-') + ".xml";
    server.route(path, c.response);
    const QString url = QString::fromLatin1(server.baseUrl() + path);
    auto s = service();
    const EpgData data = runTask(s.loadEpg(url));
    ASSERT_EQ(data.size(), 2u);
    ASSERT_EQ(data.at("one").size(), 2u);
    EXPECT_EQ(data.at("one")[0].title(), "Earlier");
    EXPECT_EQ(data.at("one")[1].title(), "News & Weather");
    EXPECT_EQ(data.at("one")[1].description(), QString("Daily"));
    EXPECT_EQ(data.at("two")[0].title(), "Film \"quoted\"");

    ASSERT_TRUE(waitForFile(s._cacheFile(url)));
    // The temporary file is renamed, not copied, so nothing is left under its name once the cache
    // appears.
    EXPECT_FALSE(QFileInfo::exists(s._cacheFile(url) + ".tmp"));
    const auto cached = runTask(s.loadCached(url));
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(*cached, data);
  }
}

// Pins the exact bytes: key names, key order, no spaces, and times as milliseconds since the
// epoch. A missing description drops the "d" key instead of writing null, and a channel without
// programmes is kept as an empty list.
TEST_F(EpgServiceTest, CacheFileHoldsTheStoredFormat) {
  EpgData data;
  EpgProgram a{"ch \"1\"", "T\u00e9", QString("D"), QDateTime::fromMSecsSinceEpoch(1709841600000),
               QDateTime::fromMSecsSinceEpoch(1709845200000)};
  EpgProgram b{"ch \"1\"", "U", std::nullopt, QDateTime::fromMSecsSinceEpoch(1709845200000),
               QDateTime::fromMSecsSinceEpoch(1709848800000)};
  data["ch \"1\""] = {a, b};
  data["z"] = {};
  const QString path = dir.file("x.json");
  ASSERT_TRUE(EpgService::_writeCacheFile(path, data));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // A raw literal would take \xc3\xa9 as plain characters, so the two UTF-8 bytes of "é" come from
  // an ordinary literal set between the raw ones.
  EXPECT_EQ(f.readAll(),
            QByteArray(R"({"ch \"1\"":[{"c":"ch \"1\"","t":"T)") + "\xc3\xa9" +
                R"(","d":"D","s":1709841600000,"e":1709845200000},)"
                R"({"c":"ch \"1\"","t":"U","s":1709845200000,"e":1709848800000}],"z":[]})");
  EXPECT_EQ(EpgService::_readCacheFile(path), data);
}

TEST_F(EpgServiceTest, CacheIsValidFor72Hours) {
  const QString url = "http://example.invalid/epg.xml";
  auto s = service();
  EpgData data;
  // The programme lies in 1970 and still counts as cached below: validity depends on the age of
  // the file, not on the times of its programmes.
  data["one"] = {EpgProgram{"one", "t", std::nullopt, QDateTime::fromMSecsSinceEpoch(0),
                            QDateTime::fromMSecsSinceEpoch(1000)}};
  // result() blocks until the worker has written the file, so setAge finds it in place.
  ASSERT_TRUE(s._saveCache(url, data).result());
  const QString path = s._cacheFile(url);
  const QDateTime now = clock->now();
  struct Case {
    qint64 ageMs;
    bool valid;
  };
  // Both sides of the limit are tried: 72 hours passes and one second more does not. A negative
  // age puts the file's time an hour ahead of the clock, and such a file must still be accepted.
  const Case cases[] = {
      {71 * 3600'000LL, true},
      {72 * 3600'000LL, true},  // exactly 72 hours is still valid
      {72 * 3600'000LL + 1000, false},
      {73 * 3600'000LL, false},
      {-3600'000LL, true},  // written "in the future" after a clock change
  };
  for (const Case& c : cases) {
    setAge(path, now.addMSecs(-c.ageMs));
    EXPECT_EQ(runTask(s.loadCached(url)).has_value(), c.valid) << c.ageMs;
  }
  // Age is judged by the injected clock, not the machine's.
  setAge(path, now.addMSecs(-71 * 3600'000LL));
  // The file stays as it is while the clock moves on two hours: 71 + 2 = 73 hours, past the limit
  // of 72.
  clock->advance(2 * 3600'000LL);
  EXPECT_FALSE(runTask(s.loadCached(url)).has_value());
}

TEST_F(EpgServiceTest, BadCacheFilesReadAsNone) {
  const QString url = "http://example.invalid/epg.xml";
  auto s = service();
  EXPECT_FALSE(runTask(s.loadCached(url)).has_value());  // missing
  // Beside broken JSON the list holds text that parses but does not fit: an empty object, a
  // top-level array, a channel that is not a list, a programme that is not an object, and a start
  // given as a string or a fraction. One bad value spoils the whole file; no partial guide is
  // returned.
  const QByteArray bad[] = {
      "",
      "{}",
      "[]",
      "{\"one\":[{\"c\":\"one\",\"t\":\"x\",\"s\":0,\"e\":1}",  // cut
      "{\"one\":{}}",
      "{\"one\":[1]}",
      "{\"one\":[{\"c\":\"one\",\"t\":\"x\",\"s\":\"0\",\"e\":1}]}",
      "{\"one\":[{\"c\":\"one\",\"t\":\"x\",\"s\":0.5,\"e\":1}]}",
      "\xff\xfe{",
  };
  for (const QByteArray& b : bad) {
    // Writes straight to the cache path, so the file is fresh each time and is turned down for its
    // content, not its age.
    QFile f(s._cacheFile(url));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b);
    f.close();
    EXPECT_FALSE(runTask(s.loadCached(url)).has_value()) << b.constData();
  }
}

TEST_F(EpgServiceTest, EmptyOrFailedDownloadKeepsThePreviousCache) {
  server.route("/epg.xml", ServerResponse::text(kGuide, "text/xml"));
  const QString url = QString::fromLatin1(server.baseUrl() + "/epg.xml");
  auto s = service();
  runTask(s.loadEpg(url));
  const QString path = s._cacheFile(url);
  // The first write has to land before the next loads start. Otherwise it could arrive after them,
  // and the bytes compared below would not be the ones that had to survive.
  ASSERT_TRUE(waitForFile(path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();

  // A document with no usable programme is an empty guide, not an error.
  server.route("/epg.xml", ServerResponse::text("<tv><channel id=\"x\"/></tv>", "text/xml"));
  EXPECT_TRUE(runTask(s.loadEpg(url)).empty());
  server.route("/epg.xml", ServerResponse::text("<html>Maintenance</html>", "text/html"));
  EXPECT_TRUE(runTask(s.loadEpg(url)).empty());
  // Failures reach the caller.
  server.route("/epg.xml", ServerResponse::error(500, "oops"));
  EXPECT_THROW(runTask(s.loadEpg(url)), HttpError);
  // The connection breaks after 20 body bytes under a successful status. The part received must
  // count as a failure, not as a short guide, hence the wider HttpException in place of a status
  // error.
  server.route("/epg.xml", [] {
    auto r = ServerResponse::text(kOtherGuide, "text/xml");
    r.dropAfterBodyBytes = 20;
    return r;
  }());
  EXPECT_THROW(runTask(s.loadEpg(url)), HttpException);

  // There is no event to wait for when nothing should happen, so a wrongly started write is given
  // time to show itself before the bytes are compared.
  testing_support::spinFor(100ms);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  EXPECT_FALSE(QFileInfo::exists(path + ".tmp"));
}

TEST_F(EpgServiceTest, AFreshDownloadReplacesTheCache) {
  server.route("/epg.xml", ServerResponse::text(kGuide, "text/xml"));
  const QString url = QString::fromLatin1(server.baseUrl() + "/epg.xml");
  auto s = service();
  runTask(s.loadEpg(url));
  ASSERT_TRUE(waitForFile(s._cacheFile(url)));
  server.route("/epg.xml", ServerResponse::text(kOtherGuide, "text/xml"));
  const EpgData second = runTask(s.loadEpg(url));
  // The file already exists from the first load, so waiting for its name would prove nothing; the
  // content is polled instead. A read during the replacement gets either the old guide or the new
  // one, as the rename swaps them whole.
  ASSERT_TRUE(waitUntil([&] {
    auto c = runTask(s.loadCached(url));
    return c && *c == second;
  }));
}

// Guide addresses can hold a login in their query, and error texts may end up in logs or on
// screen. Both the message and the address carried by the error are checked, while the status
// stays available to the caller.
TEST_F(EpgServiceTest, ErrorsCarryNoCredentials) {
  server.route("/xmltv.php", ServerResponse::error(401, "denied"));
  const QString url = QString::fromLatin1(server.baseUrl()) +
                      "/xmltv.php?username=alice&password=s3cr3tPass";
  auto s = service();
  try {
    runTask(s.loadEpg(url));
    FAIL() << "expected an error";
  } catch (const HttpError& e) {
    EXPECT_EQ(e.status(), 401);
    EXPECT_FALSE(QString::fromUtf8(e.what()).contains("s3cr3tPass")) << e.what();
    EXPECT_FALSE(e.url().contains("s3cr3tPass"));
  }
}

TEST_F(EpgServiceTest, AServiceThrownAwayMidDownloadStillCaches) {
  auto slow = ServerResponse::text(kGuide, "text/xml");
  // The pause keeps the request open while the service is destroyed below; an instant answer could
  // finish first and leave the case untested.
  slow.delayBeforeHeaders = 100ms;
  server.route("/epg.xml", slow);
  const QString url = QString::fromLatin1(server.baseUrl() + "/epg.xml");
  auto s = std::make_unique<EpgService>(service());
  // Asked for now because the service is gone after the reset.
  const QString path = s->_cacheFile(url);
  // The coroutine starts running at the call, before anyone awaits it. From then on it may use
  // only what it shares or has copied, not the service object itself.
  auto task = s->loadEpg(url);
  s.reset();
  EXPECT_EQ(runTask(std::move(task)).size(), 2u);
  EXPECT_TRUE(waitForFile(path));
}

TEST(GuideUrls, AListIsReadAsOneAddressEach) {
  const struct {
    QString value;
    QStringList expected;
  } cases[] = {
      {"http://h/epg.xml", {"http://h/epg.xml"}},
      {" http://h/epg.xml ", {" http://h/epg.xml "}},  // one address: as it stands
      {"http://a/1.xml.gz, https://b/2.xml.gz,http://c/3.xml", {"http://a/1.xml.gz", "https://b/2.xml.gz", "http://c/3.xml"}},
      {"http://a/1.xml, ,http://b/2.xml,", {"http://a/1.xml", "http://b/2.xml"}},
      {"http://a/1.xml,", {"http://a/1.xml,"}},
      // A comma inside one address does not make a list.
      {"http://h/xmltv.php?ids=1,2,3", {"http://h/xmltv.php?ids=1,2,3"}},
      {"", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(guideUrls(c.value), c.expected) << c.value.toStdString();
}

// Published country playlists name their guides as one long list.
TEST(GuideUrls, PublishedPlaylistsNameManyGuides) {
  const QString root = qEnvironmentVariable("OSKELU_SOURCE_DIR");
  const QDir dir(root + "/../shared/data/m3u");
  // The root is tested on its own because an unset variable would turn the path into
  // "/../shared/data/m3u", which might happen to exist.
  if (root.isEmpty() || !dir.exists()) GTEST_SKIP() << "sample playlists not found beside the project";
  for (const char* name : {"free-tv-germany.m3u8", "free-tv-all.m3u8"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    // The view points into the temporary from readAll, which lives until the end of this
    // statement, so the parser has to be done with the bytes when it returns.
    const M3uParseResult parsed = M3uParser::parseContent(QByteArrayView(f.readAll()), "p");
    ASSERT_TRUE(parsed.guideUrl.has_value()) << name;
    const QStringList urls = guideUrls(*parsed.guideUrl);
    // A value that cannot be split comes back as one address, so a large count shows that the list
    // was recognised.
    EXPECT_GT(urls.size(), 50) << name;
    for (const QString& url : urls) {
      EXPECT_TRUE(url.startsWith("https://") && !url.contains(' ') && !url.contains(',')) << url.toStdString();
    }
  }
}

TEST(GuideMerge, AnEarlierGuideWinsWhereTwoOverlap) {
  // Times are in UTC, so the zone of the machine cannot move them.
  auto at = [](int hour, int minute = 0) { return QDateTime(QDate(2024, 3, 7), QTime(hour, minute), Qt::UTC); };
  auto prog = [&](const char* title, QDateTime start, QDateTime end) {
    EpgProgram p;
    p.channel = "one";
    p.setTitle(title);
    p.start = std::move(start);
    p.end = std::move(end);
    return p;
  };
  std::vector<EpgProgram> kept{prog("A", at(10), at(11)), prog("B", at(12), at(13))};
  // The later guide arrives unsorted. "same slot" and "overlaps A" (10:30-11:30) collide with A,
  // and "overlaps B" (11:30-12:30) with B, so they are dropped. "gap" runs from 11:00, when A
  // ends, to 12:00, when B starts: touching is not overlapping, so it stays. "earlier" and "later"
  // go to the two ends, and the result is in order of start.
  mergeGuidePrograms(kept, {prog("same slot", at(10), at(11)), prog("overlaps A", at(10, 30), at(11, 30)),
                            prog("gap", at(11), at(12)), prog("later", at(14), at(15)),
                            prog("earlier", at(8), at(9)), prog("overlaps B", at(11, 30), at(12, 30))});
  QStringList titles;
  for (const EpgProgram& p : kept) titles << p.title();
  EXPECT_EQ(titles, (QStringList{"earlier", "A", "gap", "B", "later"}));
}

TEST_F(EpgServiceTest, AListOfGuidesIsMergedForThePlaylistsChannels) {
  // Real playlists name dozens of guides in one attribute: each is loaded,
  // only the playlist's channels are kept, failures are skipped, and the
  // result is cached as one guide under the whole value.
  server.route("/one.xml", ServerResponse::text(kGuide, "text/xml"));
  server.route("/other.xml.gz", ServerResponse::gzipFile(kOtherGuide));
  server.route("/down.xml", ServerResponse::error(503));
  server.route("/overlap.xml",
               ServerResponse::text("<tv><programme channel=\"one\" start=\"20240307200000 +0000\" "
                                    "stop=\"20240307210000 +0000\"><title>Duplicate</title></programme>"
                                    "<programme channel=\"one\" start=\"20240307210000 +0000\" "
                                    "stop=\"20240307220000 +0000\"><title>Late</title></programme></tv>",
                                    "text/xml"));
  const QString base = QString::fromLatin1(server.baseUrl());
  QStringList urls;
  for (const char* path : {"/down.xml", "/one.xml", "/not-there.xml", "/other.xml.gz", "/overlap.xml", "/one.xml"})
    urls << base + path;
  // This whole string, spaces and commas included, is the key of the merged cache. The same guides
  // in another order or with other separators would get another file.
  const QString value = urls.join(", ");
  auto s = service();
  // Channel "two" is loaded but was not asked for, and "absent" is in no guide. Neither gets an
  // entry, not even an empty one, so two channels remain.
  const EpgData data = runTask(s.loadEpg(value, QSet<QString>{"one", "three", "absent"}));
  ASSERT_EQ(data.size(), 2u);
  QStringList one;
  for (const EpgProgram& p : data.at("one")) one << p.title();
  // The order in the list decides who wins. /one.xml stands before /overlap.xml, so "News &
  // Weather" keeps 20:00-21:00 and "Duplicate" is dropped, while "Late" starts at 21:00 sharp and
  // stays. The second /one.xml adds nothing, as its slots are taken.
  EXPECT_EQ(one, (QStringList{"Earlier", "News & Weather", "Late"}));
  EXPECT_EQ(data.at("three").front().title(), "Other");
  // Six addresses, six requests: an address named twice is fetched twice, and a failed one is not
  // tried again.
  EXPECT_EQ(server.requests().size(), 6);

  ASSERT_TRUE(waitForFile(s._cacheFile(value)));
  const auto cached = runTask(s.loadCached(value));
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(*cached, data);

  // Without a channel list every channel stays.
  EXPECT_EQ(runTask(s.loadEpg(value)).size(), 3u);
}

TEST_F(EpgServiceTest, AListWhoseGuidesAllFailFailsAndKeepsTheCache) {
  server.route("/a.xml", ServerResponse::error(500, "oops"));
  server.route("/b.xml", ServerResponse::error(404));
  const QString base = QString::fromLatin1(server.baseUrl());
  const QString value = base + "/a.xml," + base + "/b.xml";
  auto s = service();
  EXPECT_THROW(runTask(s.loadEpg(value, QSet<QString>{"one"})), HttpError);
  testing_support::spinFor(50ms);
  EXPECT_FALSE(QFileInfo::exists(s._cacheFile(value)));
  // Guides that load but hold none of the playlist's channels: an empty guide.
  server.route("/a.xml", ServerResponse::text(kGuide, "text/xml"));
  // /b.xml still fails, but one guide that loads is enough to avoid an error. "Nothing for these
  // channels" is thus an empty result, told apart from "nothing could be loaded".
  EXPECT_TRUE(runTask(s.loadEpg(value, QSet<QString>{"absent"})).empty());
}

TEST_F(EpgServiceTest, AListIsLoadedAFewAtATime) {
  // Every guide answers after a pause, so the requests open at once can be counted.
  server.setFallback([](const ServerRequest&) {
    auto r = ServerResponse::text(kGuide, "text/xml");
    // Far longer than the 100 ms spent watching below, so a fifth request seen there would have
    // been opened while the first four were still unanswered.
    r.delayBeforeHeaders = 600ms;
    return r;
  });
  QStringList urls;
  for (int i = 0; i < 10; ++i) urls << QString::fromLatin1(server.baseUrl()) + "/g" + QString::number(i) + ".xml";
  auto s = service();
  auto task = s.loadEpg(urls.join(','), QSet<QString>{"one"});
  ASSERT_TRUE(waitUntil([&] { return server.requests().size() >= EpgService::kGuidesAtOnce; }));
  testing_support::spinFor(100ms);
  // The wait above accepts four or more; this asks for exactly four after a further pause, so it
  // is the line that catches a load without a limit.
  EXPECT_EQ(server.requests().size(), EpgService::kGuidesAtOnce);
  const EpgData data = runTask(std::move(task));
  // Ten copies of one guide merge back into its two programmes, as each later copy falls on slots
  // already taken.
  EXPECT_EQ(data.at("one").size(), 2u);
  EXPECT_EQ(server.requests().size(), 10);
}

// Guides that never end, named together in one playlist header: their downloads share
// one bound, so together they cost that bound, fail, and give it back.
TEST_F(EpgServiceTest, EndlessGuidesReadTogetherStayWithinTheirSharedBound) {
  ServerResponse endless = ServerResponse::text(QByteArray(64 * 1024, ' '), "text/xml");
  endless.endless = true;
  server.route("/endless.xml", endless);
  QStringList urls;
  // Four addresses match the number loaded at once, so these downloads compete for the bound
  // together. The query makes the addresses differ while one route serves them.
  for (int i = 0; i < 4; ++i) urls << QString::fromLatin1(server.baseUrl()) + "/endless.xml?n=" + QString::number(i);
  EpgServiceOptions o;
  // The servers never stall here: a time-out would only mean a starved machine.
  o.http.connectTimeout = testing_support::patient(2s);
  o.http.receiveTimeout = testing_support::patient(2s);
  o.cacheFolder = dir.path();
  o.clock = clock;
  constexpr qint64 kShared = 16 << 20;
  // A budget of the test's own replaces the one shared by the whole program, so the bound is small
  // enough to reach quickly and its balance can be read afterwards.
  o.downloads = std::make_shared<ByteBudget>(kShared);
  EpgService s(o);
  const qint64 growth = testing_support::peakGrowth(
      [&] { EXPECT_THROW(runTask(s.loadEpg(urls.join(','), QSet<QString>{"one"}), 60s), BodyError); });
  // Each failed download must return the bytes it held. A leak here would shrink the bound with
  // every failure until good guides were refused too.
  EXPECT_EQ(o.downloads->left(), kShared);
  // A negative growth means that no measurement was possible, so the check is left out. Otherwise
  // the peak must stay under 4 * 16 = 64 MiB, which leaves room for buffers beside the counted
  // bytes.
  if (growth >= 0) {
    EXPECT_LT(growth, 4 * kShared) << growth;
  }
  // The same for one endless guide alone, and the bound is whole again for a real one.
  EXPECT_THROW(runTask(s.loadEpg(urls.front()), 60s), BodyError);
  server.route("/epg.xml", ServerResponse::text(kGuide, "text/xml"));
  EXPECT_EQ(runTask(s.loadEpg(QString::fromLatin1(server.baseUrl() + "/epg.xml"))).size(), 2u);
  EXPECT_EQ(o.downloads->left(), kShared);
}

// A cache is read with the bounds of a download, whoever wrote it.
TEST_F(EpgServiceTest, ACacheIsReadWithinWhatAGuideHolds) {
  EpgData data;
  auto& programmes = data["one"];
  // 3000 programmes of one second fill 50 minutes from midnight UTC, so they fall on a single day
  // and run into the limit for a channel's day.
  for (int i = 0; i < 3000; ++i)
    programmes.push_back(EpgProgram{"one", "t", std::nullopt, QDateTime::fromMSecsSinceEpoch(1709769600000 + i * 1000),
                                    QDateTime::fromMSecsSinceEpoch(1709769600000 + i * 1000 + 1000)});
  // One programme a day stays under that limit, so this channel must come back whole: the limit
  // counts per day, not per channel. The LL suffix matters, since from day 25 on the product no
  // longer fits in 32 bits.
  for (int day = 0; day < 30; ++day)
    data["two"].push_back(EpgProgram{"two", "t", QString("d"), QDateTime::fromMSecsSinceEpoch(1709769600000 + day * 86400000LL),
                                     QDateTime::fromMSecsSinceEpoch(1709769600000 + day * 86400000LL + 1000)});
  const QString path = dir.file("big.json");
  ASSERT_TRUE(EpgService::_writeCacheFile(path, data));
  const auto all = EpgService::_readCacheFile(path);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->at("one").size(), size_t(GuideLimits{}.programmesPerChannelDay));
  EXPECT_EQ(all->at("two"), data.at("two"));
  const auto few = EpgService::_readCacheFile(path, GuideLimits{480, 500, GuideLimits{}.textBytes});
  ASSERT_TRUE(few.has_value());
  // 3030 programmes were written and 500 are kept over both channels together. Reaching a limit
  // shortens the guide; it does not make the cache unreadable.
  EXPECT_EQ(few->at("one").size() + few->at("two").size(), 500u);
}

// Times are written as instants, each converted once: the wall times a clock
// change repeats stay apart, and times shared by many programmes stay right.
TEST_F(EpgServiceTest, CachedTimesKeepTheirInstantsAcrossAClockChange) {
  // The zone has to be one with a clock change on that night. In UTC the two starts compared below
  // would have different wall times and the case would not arise.
  testing_support::ZoneGuard zone("Europe/Berlin");
  // Berlin repeats 02:00-03:00 on 27 October 2024: 00:30 and 01:30 UTC both read 02:30.
  const qint64 first = 1729989000000;  // 2024-10-27 00:30 UTC
  const qint64 hour = 3600000;
  EpgData data;
  // Three channels use the same instants, so a time converted for one programme and used again for
  // another must still be the right one.
  for (const char* key : {"a", "b", "c"}) {
    auto& list = data[key];
    for (int i = 0; i < 4; ++i)
      list.push_back(EpgProgram{key, "t", std::nullopt, QDateTime::fromMSecsSinceEpoch(first + i * hour),
                                QDateTime::fromMSecsSinceEpoch(first + (i + 1) * hour)});
  }
  // Confirms the setup: two different instants show the same wall time. A writer that went by wall
  // time would store both as one.
  ASSERT_EQ(data["a"][0].start.time(), data["a"][1].start.time());
  const QString path = dir.file("change.json");
  ASSERT_TRUE(EpgService::_writeCacheFile(path, data));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  // Four programmes have five distinct instants, as each ends where the next begins and the last
  // ends at first + 4 hours.
  for (int i = 0; i <= 4; ++i) EXPECT_TRUE(text.contains(QByteArray::number(first + i * hour))) << i;
  const auto back = EpgService::_readCacheFile(path);
  ASSERT_TRUE(back.has_value());
  for (const auto& [key, list] : data) {
    ASSERT_EQ(back->at(key).size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(back->at(key)[i].start.toMSecsSinceEpoch(), first + qint64(i) * hour) << key.toStdString() << i;
      EXPECT_EQ(back->at(key)[i].end.toMSecsSinceEpoch(), first + qint64(i + 1) * hour) << key.toStdString() << i;
    }
  }
}

// Caches hold what the user watches: only the user may read them.
TEST_F(EpgServiceTest, CachesAreTheOwnersOnly) {
  // Qt reports the rights of the file's owner and of the current user separately. Here they are
  // the same person, so both sets of bits appear and an exact comparison needs both.
  constexpr auto kOwnerFile = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
  constexpr auto kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                           QFile::WriteOther | QFile::ExeOther;
  server.route("/epg.xml", ServerResponse::text(kGuide, "text/xml"));
  const QString url = QString::fromLatin1(server.baseUrl() + "/epg.xml");
  EpgServiceOptions o;
  // Neither level of this path exists yet, so the write has to create the parent as well.
  o.cacheFolder = dir.file("support/cache");  // made by the write
  o.clock = clock;
  EpgService s(o);
  runTask(s.loadEpg(url));
  const QString path = s._cacheFile(url);
  ASSERT_TRUE(waitForFile(path));
  EXPECT_EQ(QFileInfo(path).permissions(), kOwnerFile);
  // Only the bits of group and others are compared: the owner also needs the execute right to
  // enter a folder, so kOwnerFile would not fit here.
  EXPECT_EQ(QFileInfo(o.cacheFolder).permissions() & kOthers, QFile::Permissions());
  // One an older version left open to others is closed when it is read.
  ASSERT_TRUE(QFile::setPermissions(path, kOwnerFile | QFile::ReadGroup | QFile::ReadOther));
  // Reading alone must tighten the rights; no new download or write takes place between this line
  // and the check.
  ASSERT_TRUE(runTask(s.loadCached(url)).has_value());
  EXPECT_EQ(QFileInfo(path).permissions(), kOwnerFile);
}

// A guide let go goes back to the system even where what else its thread made keeps its
// pages from being unmapped whole (a trim's job).
TEST(GuideRelease, AReleasedGuideGivesItsMemoryBack) {
  if (!testing_support::kPeakGrowthMeasured) GTEST_SKIP() << "a sanitizer's heap is no measure";
  EpgData guide;
  // Small blocks that outlive the guide lie among its programmes in the heap. They keep many
  // regions partly in use, so plain freeing may not lower the resident size.
  std::vector<std::unique_ptr<char[]>> kept;  // lives on past the guide, between its programmes
  const qint64 start = testing_support::statusBytes("VmRSS:");
  // The guide is built on a thread that ends before the release, so its memory is freed by another
  // thread than the one that allocated it.
  std::thread([&] {
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    for (int c = 0; c < 4000; ++c) {
      auto& list = guide[QStringLiteral("ch%1").arg(c)];
      for (int p = 0; p < 50; ++p)
        list.push_back(EpgProgram(QStringLiteral("ch%1").arg(c), QString(40, QChar('t')), QString(160, QChar('d')),
                                  t0.addSecs(p * 1800), t0.addSecs(p * 1800 + 1800)));
      kept.push_back(std::make_unique<char[]>(64));
    }
  }).join();
  const qint64 made = testing_support::statusBytes("VmRSS:") - start;
  // 4000 channels of 50 programmes make 200,000 entries. The check makes sure that the guide takes
  // enough memory for the comparison below to stand out from ordinary changes in the process.
  ASSERT_GT(made, 40 << 20);
  std::thread([&] { releaseGuide(std::move(guide)); }).join();
  const qint64 left = testing_support::statusBytes("VmRSS:") - start;
  // At least three quarters must be handed back. The remainder allows for the kept blocks, the
  // pages they hold and what the threads themselves used.
  EXPECT_LT(left, made / 4) << made << " bytes made, " << left << " still held";
}
