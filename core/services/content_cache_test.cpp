/*
 * Checks the content cache against real files in a temporary folder, with a fake clock so that
 * ages are exact. Each test starts with the cache pointed at its own folder and clock and ends
 * with the defaults put back, since that setting is shared by the whole process. Tests either go
 * through write and read, or place raw bytes under a key's file name to see what read makes of
 * them.
 */
#include "core/services/content_cache.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "core/models/series_item.h"
#include "core/models/vod_item.h"
#include "core/services/stream_credentials.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

using namespace oskelu::core;
using testing_support::FakeClock;
using testing_support::runTask;

namespace {

constexpr qint64 kHour = 3600'000;

class ContentCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.valid());
    ContentCache::configure(dir.path(), clock);
  }
  // An empty folder and a null clock bring back the application-support folder and the system
  // clock, so no later test uses this fixture's folder.
  void TearDown() override { ContentCache::configure({}, nullptr); }

  static std::optional<CachedContent<VodItem>> readFilms(const QString& key) {
    return runTask(ContentCache::read<VodItem>(key, &VodItem::fromJson));
  }
  // The file is closed when f goes out of scope, so the bytes are on hand for a read right after
  // the call. Truncation lets one key serve many cases.
  static void writeRaw(const QString& key, const QByteArray& bytes) {
    QFile f(ContentCache::_file(key));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }

  testing_support::TempDir dir;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
};

// The addresses hold the user "us er" and the password "p/w" percent-encoded; %2F keeps the
// password's slash from splitting the path. The first film fills every optional field and the
// second leaves them all empty, so both forms are stored.
const std::vector<VodItem> kFilms = {
    {"pl_vod_1", "Film \u00e9", QString("http://c/1.jpg"), QString("Drama"),
     "http://h:1/movie/us%20er/p%2Fw/1.mkv", QString("7.5"), "pl"},
    {"pl_vod_2", "B", std::nullopt, std::nullopt, "http://h:1/movie/us%20er/p%2Fw/2.mp4", std::nullopt, "pl"},
};

}  // namespace

TEST_F(ContentCacheTest, FileIsNamedByTheKeyHash) {
  // e40c292c is the FNV-1a-32 hash of the single byte "a". A change of hash or format would leave
  // files already on disk unfound.
  EXPECT_EQ(QFileInfo(ContentCache::_file("a")).fileName(), "cc_e40c292c.json");
  EXPECT_EQ(QFileInfo(ContentCache::_file("a")).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
  EXPECT_NE(ContentCache::_file("vod_1"), ContentCache::_file("series_1"));
}

TEST_F(ContentCacheTest, WrittenListReadsBackFreshUntil12Hours) {
  runTask(ContentCache::write<VodItem>("vod_pl", kFilms, &VodItem::toJson));
  // Stored format: "ts" then "items", addresses without credentials.
  QFile f(ContentCache::_file("vod_pl"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const Json doc = Json::parse(f.readAll().toStdString());
  ASSERT_EQ(doc.size(), 2u);
  // Holds only if Json keeps insertion order; sorted by key, "items" would come first.
  EXPECT_EQ(doc.begin().key(), "ts");
  EXPECT_EQ(doc["ts"].get<qint64>(), clock->nowMs());
  EXPECT_TRUE(doc["ts"].is_number_integer());
  EXPECT_EQ(doc["items"][0]["streamUrl"], "http://h:1/movie/1.mkv");
  EXPECT_FALSE(QFileInfo::exists(ContentCache::_file("vod_pl") + ".tmp"));

  struct Case {
    qint64 laterMs;
    bool fresh;
  };
  // The steps add up. The ages are 0, 43,199,999 ms, 43,200,000 ms and 42 hours; the third is
  // exactly 12 hours and already stale, because read asks for an age below kFreshMs.
  for (const Case c : {Case{0, true}, Case{12 * kHour - 1, true}, Case{1, false}, Case{30 * kHour, false}}) {
    clock->advance(c.laterMs);
    const auto got = readFilms("vod_pl");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->isFresh, c.fresh) << c.laterMs;
    ASSERT_EQ(got->items.size(), 2u);
    // Credentials come back only when the reader puts them back.
    EXPECT_EQ(got->items[0].streamUrl, "http://h:1/movie/1.mkv");
    VodItem restored = got->items[0];
    // Takes the plain user and password and must give back the encoded address, or the comparison
    // with kFilms[0] fails.
    restored.streamUrl = reinsertCredentials(restored.streamUrl, "us er", "p/w");
    EXPECT_EQ(restored, kFilms[0]);
    EXPECT_EQ(got->items[1].name, "B");
  }
}

TEST_F(ContentCacheTest, TimeOfWritingInTheFutureIsFresh) {
  // The age comes out as minus 48 hours, which is below the 12-hour limit.
  writeRaw("k", "{\"ts\":" + QByteArray::number(clock->nowMs() + 48 * kHour) + ",\"items\":[]}");
  const auto got = readFilms("k");
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->isFresh);
  EXPECT_TRUE(got->items.empty());
}

TEST_F(ContentCacheTest, MalformedFilesReadAsNone) {
  // A complete record, so the last bad case fails for its missing closing brace and not for the
  // film in it.
  const QByteArray film = R"({"id":"a","name":"n","cover":null,"category":null,"streamUrl":"u","rating":null,"playlistId":"p"})";
  const QByteArray bad[] = {
      "",
      "[]",
      "{\"items\":[]}",
      "{\"ts\":\"1\",\"items\":[]}",
      "{\"ts\":1.0,\"items\":[]}",
      "{\"ts\":8640000000000001,\"items\":[]}",
      "{\"ts\":-8640000000000001,\"items\":[]}",
      "{\"ts\":1,\"items\":{}}",
      "{\"ts\":1}",
      "{\"ts\":1,\"items\":[1]}",
      "{\"ts\":1,\"items\":[{\"id\":5}]}",
      "{\"ts\":1,\"items\":[" + film + "]",
  };
  // In order: no text, a list for the document, "ts" absent, as text, as a real and one past
  // either limit, "items" of the wrong kind or absent, a bad item, a bad record and a cut-off
  // document.
  for (const QByteArray& b : bad) {
    writeRaw("k", b);
    EXPECT_FALSE(readFilms("k").has_value()) << b.constData();
  }
  // The limits themselves are dates.
  writeRaw("k", "{\"ts\":8640000000000000,\"items\":[" + film + "]}");
  EXPECT_TRUE(readFilms("k").has_value());
  EXPECT_FALSE(readFilms("missing").has_value());
}

TEST_F(ContentCacheTest, ClearRemovesOnlyThatKey) {
  // Same playlist as the films, so only the key's prefix keeps the two files apart.
  const std::vector<SeriesItem> series = {{"7", "S", std::nullopt, QString("C"), "pl"}};
  runTask(ContentCache::write<SeriesItem>("series_pl", series, &SeriesItem::toJson));
  runTask(ContentCache::write<VodItem>("vod_pl", kFilms, &VodItem::toJson));
  runTask(ContentCache::clear("series_pl"));
  runTask(ContentCache::clear("series_pl"));  // nothing there: nothing happens
  runTask(ContentCache::clear("never_written"));
  EXPECT_FALSE(runTask(ContentCache::read<SeriesItem>("series_pl", &SeriesItem::fromJson)).has_value());
  EXPECT_TRUE(readFilms("vod_pl").has_value());
}

TEST_F(ContentCacheTest, FailedWriteKeepsThePreviousFile) {
  runTask(ContentCache::write<VodItem>("vod_pl", kFilms, &VodItem::toJson));
  // The ".tmp" name taken by a folder: the write cannot happen.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QFileInfo(ContentCache::_file("vod_pl")).fileName() + ".tmp"));
  // Moves the kept file past 12 hours. Had the empty list been written, the read below would give
  // no items and count as fresh; two stale items show that both the old records and the old stamp
  // remain.
  clock->advance(13 * kHour);
  runTask(ContentCache::write<VodItem>("vod_pl", {}, &VodItem::toJson));
  const auto got = readFilms("vod_pl");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->items.size(), 2u);
  EXPECT_FALSE(got->isFresh);
  // A record writer that throws is a failed write too.
  runTask(ContentCache::write<VodItem>("vod_pl", kFilms, [](const VodItem&) -> Json {
    // Thrown while write is still building the document, so it returns before writeText is
    // reached.
    throw std::runtime_error("no");
  }));
  EXPECT_EQ(readFilms("vod_pl")->items.size(), 2u);
}
