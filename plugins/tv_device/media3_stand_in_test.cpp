#include "plugins/tv_device/media3_stand_in.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/providers/tv_player.h"
#include "core/services/transport_stream.h"
#include "core/state/container.h"
#include "core/state/preferences.h"
#include "player/player_test_support.h"
#include "testing/case_names.h"
#include "testing/fake_clock.h"
#include "testing/http_server.h"
#include "testing/run_task.h"
#include "testing/stream_fixture.h"
#include "testing/temp_dir.h"

namespace oskelu::plugins::tv_device {
namespace {

using engine::MethodResult;
using player::test::waitUntil;
using testing_support::HttpServer;
using testing_support::PrintTo;
using testing_support::runTask;
using testing_support::ServerResponse;

// A film with two audio languages and one subtitle stream, made by ffmpeg once.
QString tracksFixture() {
  static QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("tracks.mkv"));
  if (QFile::exists(out)) return out;
  QFile srt(dir.filePath(QStringLiteral("subs.srt")));
  if (!srt.open(QIODevice::WriteOnly)) throw std::runtime_error("no subtitle file");
  srt.write("1\n00:00:00,000 --> 00:00:09,000\nHei\n");
  srt.close();
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10",
                "-f", "lavfi", "-i", "sine=frequency=440", "-f", "lavfi", "-i", "sine=frequency=880", "-i", srt.fileName(),
                "-t", "10", "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s", "-c:v", "libx264", "-preset",
                "ultrafast", "-c:a", "mp2", "-c:s", "srt", "-metadata:s:a:0", "language=fin", "-metadata:s:a:1",
                "language=eng", "-metadata:s:a:1", "title=Commentary", "-metadata:s:s:0", "language=swe", out});
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
    throw std::runtime_error("ffmpeg failed: " + ffmpeg.readAllStandardError().toStdString());
  return out;
}

class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.listen());
    standIn = std::make_unique<Media3StandIn>(messenger, player::MpvController::Options{"null", "null"});
    subscription = messenger.listen(QString::fromLatin1(kEventsChannel), {}, &context,
                                    [this](const QVariant& e) { events.append(e.toMap()); });
    // The stand-in takes the listener on a later turn of the loop.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  MethodResult call(const char* method, QVariant argument = {}) {
    return runTask(messenger.invokeMethod(QString::fromLatin1(kMedia3Channel), QString::fromLatin1(method), argument));
  }
  QString property(const char* name) { return standIn->controller().propertyText(QString::fromLatin1(name)); }
  // The values of one kind of event, in order.
  QVariantList seen(const char* name) const {
    QVariantList out;
    for (const QVariantMap& e : events)
      if (e.value("event") == QLatin1String(name)) out.append(e.value("value"));
    return out;
  }
  bool lastIs(const char* name, const QVariant& value) const {
    const QVariantList values = seen(name);
    return !values.isEmpty() && values.last() == value;
  }

  engine::Messenger messenger;
  HttpServer server;
  std::unique_ptr<Media3StandIn> standIn;
  QObject context;
  std::unique_ptr<engine::EventSubscription> subscription;
  QList<QVariantMap> events;
};

TEST_F(StandInTest, AnswersAsATvDeviceAndRefusesWhatItDoesNotKnow) {
  const MethodResult tv = runTask(messenger.invokeMethod(QString::fromLatin1(kPipChannel), QStringLiteral("isTV")));
  EXPECT_EQ(tv.value(), QVariant(true));
  EXPECT_TRUE(call("setVolume", 3).isNotImplemented());
  struct Case {
    const char* method;
    QVariant argument;
  };
  for (const Case& c : {Case{"setUrl", 5}, Case{"seekTo", QStringLiteral("10")}, Case{"setTrack", QVariantMap{{"group", 99}, {"track", 0}}},
                        Case{"setTrack", QStringLiteral("audio")}, Case{"setResizeMode", QStringLiteral("stretch")},
                        Case{"setBufferProfile", QStringLiteral("low")}, Case{"setBufferProfileLazy", 1},
                        Case{"recordStart", QVariant()}}) {
    const MethodResult r = call(c.method, c.argument);
    EXPECT_TRUE(r.isError()) << c.method;
    EXPECT_EQ(r.errorCode(), QStringLiteral("invalid-argument")) << c.method;
  }
  EXPECT_EQ(call("recordStart", QStringLiteral("/tmp/nothing-plays.ts")).value(), QVariant(false));
}

TEST_F(StandInTest, PlaysALoopbackChannelAndReportsItsStates) {
  server.route("/live.ts", testing_support::liveStreamResponse());
  EXPECT_TRUE(call("setUrl", QString::fromUtf8(server.baseUrl() + "/live.ts")).isSuccess());
  ASSERT_TRUE(waitUntil([&] { return lastIs("playing", true); }));
  const QStringList states = QVariant(seen("state")).toStringList();
  EXPECT_EQ(states.mid(states.indexOf("buffering")), (QStringList{"buffering", "ready"})) << states.join(",").toStdString();
  ASSERT_TRUE(waitUntil([&] { return call("position").value().toLongLong() > 500; }));

  call("pause");
  ASSERT_TRUE(waitUntil([&] { return lastIs("playing", false); }));
  call("play");
  ASSERT_TRUE(waitUntil([&] { return lastIs("playing", true); }));
  call("stop");
  ASSERT_TRUE(waitUntil([&] { return lastIs("state", QStringLiteral("idle")); }));
  EXPECT_TRUE(lastIs("playing", false));
}

TEST_F(StandInTest, ResizeModesSetTheEnginesPictureOptions) {
  ASSERT_TRUE(standIn->controller().startEngine());  // each mode read back from the engine itself
  for (const ResizeMode& m : kResizeModes) {
    ASSERT_TRUE(call("setResizeMode", QString::fromLatin1(m.name)).isSuccess()) << m.name;
    EXPECT_EQ(property("keepaspect"), QString::fromLatin1(m.keepAspect)) << m.name;
    EXPECT_EQ(property("panscan").toDouble(), QString::fromLatin1(m.panScan).toDouble()) << m.name;
    const QString aspect = property("video-aspect-override");
    if (QLatin1String(m.aspectOverride) == QLatin1String("no"))
      EXPECT_TRUE(aspect == QLatin1String("no") || aspect.toDouble() <= 0) << m.name << " " << aspect.toStdString();
    else
      EXPECT_NEAR(aspect.toDouble(), QLatin1String(m.name) == QLatin1String("ratio_16_9") ? 16.0 / 9 : 4.0 / 3, 0.01) << m.name;
  }
}

TEST_F(StandInTest, BufferProfileAtOnceOrWithTheNextAddress) {
  server.route("/live.ts", testing_support::liveStreamResponse());
  const QString url = QString::fromUtf8(server.baseUrl() + "/live.ts");
  EXPECT_EQ(property("cache-secs").toDouble(), 30);
  call("setBufferProfile", QStringLiteral("high"));
  EXPECT_EQ(property("cache-secs").toDouble(), 60);
  EXPECT_EQ(property("demuxer-readahead-secs").toDouble(), 40);
  call("setUrl", url);
  call("setBufferProfileLazy", QStringLiteral("medium"));
  EXPECT_EQ(property("cache-secs").toDouble(), 60);  // what plays is left alone
  call("setUrl", url);
  EXPECT_EQ(property("cache-secs").toDouble(), 30);
  EXPECT_EQ(property("demuxer-readahead-secs").toDouble(), 20);
}

TEST_F(StandInTest, TracksAreListedAndChosenByGroup) {
  QFile film(tracksFixture());
  ASSERT_TRUE(film.open(QIODevice::ReadOnly));
  server.route("/film.mkv", ServerResponse::text(film.readAll(), "video/x-matroska"));
  call("setUrl", QString::fromUtf8(server.baseUrl() + "/film.mkv"));
  QVariantList tracks;
  ASSERT_TRUE(waitUntil([&] {
    tracks = call("getTracks").value().toList();
    return tracks.size() == 3;
  }));
  auto field = [&](int i, const char* key) { return tracks[i].toMap().value(QString::fromLatin1(key)); };
  EXPECT_EQ(field(0, "type"), QStringLiteral("audio"));
  EXPECT_EQ(field(0, "language"), QStringLiteral("fin"));
  EXPECT_EQ(field(1, "language"), QStringLiteral("eng"));
  EXPECT_EQ(field(1, "label"), QStringLiteral("Commentary"));
  EXPECT_EQ(field(2, "type"), QStringLiteral("text"));
  EXPECT_EQ(field(2, "language"), QStringLiteral("swe"));
  EXPECT_EQ(field(0, "label").metaType().id(), QMetaType::Nullptr);

  // Through the controller's own parsing, as the TV player reads them.
  ASSERT_TRUE(call("setTrack", QVariantMap{{"group", field(1, "group")}, {"track", field(1, "track")}}).isSuccess());
  ASSERT_TRUE(waitUntil([&] {
    tracks = call("getTracks").value().toList();
    return tracks.size() == 3 && field(1, "selected").toBool() && !field(0, "selected").toBool();
  }));
  call("setTrack", QVariantMap{{"group", field(2, "group")}, {"track", 0}});
  ASSERT_TRUE(waitUntil([&] { return standIn->controller().subtitleTrack() != QLatin1String("no") &&
                                     standIn->controller().subtitleTrack() != QLatin1String("auto"); }));
  call("disableTextTrack");
  ASSERT_TRUE(waitUntil([&] { return standIn->controller().subtitleTrack() == QLatin1String("no"); }));
}

TEST_F(StandInTest, SurfaceReportsWhenItIsOnScreen) {
  registerSurfaceType();
  QQuickWindow window;
  Media3Surface surface;
  surface.setParentItem(window.contentItem());
  ASSERT_TRUE(waitUntil([&] { return !seen("surfaceAttached").isEmpty(); }, 2000));
}

// Reloads (a retry, the live edge again, a restart after a stall) start the engine's own
// recording afresh; the recording file keeps every byte across them.
TEST_F(StandInTest, ARecordingKeepsEveryByteAcrossReloads) {
  // A channel at its own pace, as a live one comes: about one second of it per second.
  ServerResponse paced;
  paced.headers = {{"Content-Type", "video/mp2t"}};
  paced.body = testing_support::testStreamBytes({.seconds = 30, .width = 640, .height = 360});
  paced.chunkSize = int(paced.body.size() / (30 * 20));
  paced.trickleInterval = std::chrono::milliseconds(50);
  server.route("/live.ts", paced);
  const QString url = QString::fromUtf8(server.baseUrl() + "/live.ts");
  ASSERT_TRUE(call("setUrl", url).isSuccess());
  ASSERT_TRUE(waitUntil([&] { return lastIs("playing", true); }));
  testing_support::TempDir dir;
  const QString path = dir.path() + "/rec.ts";
  ASSERT_EQ(call("recordStart", path).value(), QVariant(true));

  qint64 most = 0;
  bool shrank = false;
  // The file grows by `more` bytes, and never loses any meanwhile.
  const auto grows = [&](qint64 more) {
    const qint64 target = most + more;
    return waitUntil([&] {
      const qint64 size = QFileInfo(path).size();
      shrank = shrank || size < most;
      most = std::max(most, size);
      return most >= target;
    }, 30000);
  };
  ASSERT_TRUE(grows(100'000));
  for (const char* reload : {"retry", "setUrl", "retry"}) {
    ASSERT_TRUE(call(reload, std::strcmp(reload, "setUrl") == 0 ? QVariant(url) : QVariant()).isSuccess());
    ASSERT_TRUE(grows(100'000)) << reload;
    EXPECT_FALSE(shrank) << "emptied by " << reload;
  }
  call("recordStop");
  EXPECT_GE(QFileInfo(path).size(), most);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList{"rec.ts"})
      << "no pipe left behind";
  const core::ts::FileScan scan = core::ts::scanFile(path);
  EXPECT_TRUE(scan.transportStream);
  EXPECT_GT(scan.lengthMs.value_or(0), 0);
}

// A live channel whose timestamps start again (a clip looped, as at a splice or an
// advert), and one whose source closes after each clip and is opened again as the TV
// player control does at an end: the recording keeps what the channel sent across every
// restart, as long as the channel plays.
struct Restarting {
  const char* name;
  bool closes;
};
class StandInRestartTest : public StandInTest, public ::testing::WithParamInterface<Restarting> {};

TEST_P(StandInRestartTest, ARecordingGrowsAcrossTimestampsThatStartAgain) {
  constexpr int kClipSeconds = 4;
  constexpr int kClips = 7;  // the first plays before the recording starts
  const QByteArray clip = testing_support::testStreamBytes({.seconds = kClipSeconds, .width = 160, .height = 120});
  const qint64 clipBytes = clip.size();
  // At the clip's own pace, as a live channel comes, then no more: all it sends is known.
  ServerResponse channel;
  channel.headers = {{"Content-Type", "video/mp2t"}};
  channel.body = GetParam().closes ? clip : clip.repeated(kClips);
  channel.chunkSize = int(clipBytes / (kClipSeconds * 20));
  channel.trickleInterval = std::chrono::milliseconds(50);
  int requests = 0;
  server.route("/clip.ts", [&](const testing_support::ServerRequest&) {
    ++requests;
    return channel;
  });
  // At an end the channel is asked for again, until it has sent every clip.
  const auto sentAll = [&] {
    if (GetParam().closes && requests < kClips && lastIs("state", "ended")) {
      events.clear();
      call("retry");
    }
    return server.bodyBytesSent() >= kClips * clipBytes;
  };
  ASSERT_TRUE(call("setUrl", QString::fromUtf8(server.baseUrl() + "/clip.ts")).isSuccess());
  ASSERT_TRUE(waitUntil([&] { return lastIs("playing", true); }, 30000));
  testing_support::TempDir dir;
  const QString path = dir.path() + "/rec.ts";
  ASSERT_EQ(call("recordStart", path).value(), QVariant(true));
  const qint64 sentBefore = server.bodyBytesSent();
  ASSERT_TRUE(waitUntil([&] { return sentAll(); }, 120000)) << server.bodyBytesSent() << " bytes sent";
  const qint64 sent = server.bodyBytesSent() - sentBefore;
  ASSERT_GE(sent, 4 * clipBytes) << "four restarts while it records";

  // All that came while it recorded is kept, however long the machine takes to pass it
  // on, less what the engine holds until the recording ends. Kept is counted in stream
  // time, by the file's own timestamps (the engine writes packets of its own, so its
  // bytes are no measure); a recording that stopped, or lost a clip, at any restart
  // lacks a whole clip of it.
  const qint64 sentMs = sent * kClipSeconds * 1000 / clipBytes;
  const qint64 slackMs = kClipSeconds * 1000 / 2;
  qint64 scannedSize = -1, keptMs = 0;
  const auto kept = [&] {
    if (const qint64 size = QFileInfo(path).size(); size != scannedSize) {  // read again once grown
      scannedSize = size;
      keptMs = core::ts::scanFile(path).lengthMs.value_or(0);
    }
    return keptMs;
  };
  EXPECT_TRUE(waitUntil([&] { return kept() >= sentMs - slackMs; }, 60000))
      << kept() << " ms kept of " << sentMs << " ms sent";
  call("recordStop");
  const core::ts::FileScan scan = core::ts::scanFile(path);
  std::printf("%s: %lld ms kept of %lld ms sent while recording (%lld bytes of %lld)\n", GetParam().name,
              static_cast<long long>(scan.lengthMs.value_or(-1)), static_cast<long long>(sentMs),
              static_cast<long long>(QFileInfo(path).size()), static_cast<long long>(sent));
  EXPECT_TRUE(scan.transportStream);
  EXPECT_GE(scan.lengthMs.value_or(0), sentMs - slackMs) << "by its timestamps, where they run on";
}

INSTANTIATE_TEST_SUITE_P(Channels, StandInRestartTest,
                         ::testing::Values(Restarting{"TimestampsStartAgain", false},
                                           Restarting{"SourceClosesAndReopens", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A machine whose sound output cannot be opened keeps the sound track chosen, as a TV
// device does: the tracks dialog marks it and a recording carries it.
TEST_F(StandInTest, TheSoundTrackStaysChosenWhenNoSoundOutputOpens) {
  testing_support::TempDir dir;
  standIn.reset();
  standIn = std::make_unique<Media3StandIn>(messenger, player::MpvController::Options{"null", "pcm"});
  // Its file lies in a folder that does not exist.
  standIn->controller().setPropertyText(QStringLiteral("ao-pcm-file"), dir.path() + "/missing/sound.wav");
  server.route("/film.ts", ServerResponse::text(testing_support::testStreamBytes({.seconds = 5}), "video/mp2t"));
  ASSERT_TRUE(call("setUrl", QString::fromUtf8(server.baseUrl() + "/film.ts")).isSuccess());
  ASSERT_TRUE(waitUntil([&] { return standIn->controller().position() > std::chrono::milliseconds(500); }, 30000));
  EXPECT_EQ(property("aid"), "1");
}

// A channel of low rate is written as it plays: the application judges a recording by
// what its file holds within seconds, long before the engine fills a block of its own.
TEST_F(StandInTest, ALowRateChannelIsWrittenAsItPlays) {
  ServerResponse paced;
  paced.headers = {{"Content-Type", "video/mp2t"}};
  paced.body = testing_support::testStreamBytes({.seconds = 30});
  paced.chunkSize = int(paced.body.size() / (30 * 20));
  paced.trickleInterval = std::chrono::milliseconds(50);
  server.route("/live.ts", paced);
  ASSERT_TRUE(call("setUrl", QString::fromUtf8(server.baseUrl() + "/live.ts")).isSuccess());
  ASSERT_TRUE(waitUntil([&] { return lastIs("playing", true); }));
  testing_support::TempDir dir;
  const QString path = dir.path() + "/rec.ts";
  const auto from = standIn->controller().position();
  ASSERT_EQ(call("recordStart", path).value(), QVariant(true));
  ASSERT_TRUE(waitUntil([&] { return QFileInfo(path).size() >= 50'000; }, 30000));
  // About 25 KB a second: 50 KB come within a few seconds of the stream, not after 256 KiB.
  EXPECT_LT(standIn->controller().position() - from, std::chrono::seconds(6))
      << "bytes held back while the stream played";
  call("recordStop");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
            QStringList{"rec.ts"});
}

// The application's TV player control on the stand-in: the control's clock is a fake
// one moved by the test, the stand-in plays in real time.
class StandInControlTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    container = std::make_unique<state::Container>(std::vector<state::Override>{
        state::overrideWithValue(state::preferencesProvider, state::Preferences::openIn(dir.path())),
        state::overrideWithValue(state::clockProvider, std::shared_ptr<state::Clock>(clock)),
        state::overrideWithValue(core::tvMessengerProvider, QPointer<engine::Messenger>(&messenger))});
  }
  core::TvPlayerNotifier& control() { return container->notifier(core::tvPlayerProvider); }
  const core::TvPlayerState& state() { return container->read(core::tvPlayerProvider); }
  core::Channel channel(const char* path) {
    return core::Channel(QStringLiteral("c1"), QStringLiteral("One"), QString::fromUtf8(server.baseUrl() + path),
                         QStringLiteral("p1"));
  }

  testing_support::TempDir dir;
  std::shared_ptr<testing_support::FakeClock> clock = std::make_shared<testing_support::FakeClock>();
  std::unique_ptr<state::Container> container;
};

TEST_F(StandInControlTest, ALiveChannelThatFailsToOpenIsRetriedAndPlays) {
  int asked = 0;
  server.route("/flaky.ts", [&](const testing_support::ServerRequest&) {
    return ++asked == 1 ? ServerResponse::error(404) : testing_support::liveStreamResponse();
  });
  runTask(control().play(channel("/flaky.ts")));
  clock->advance(250);  // no surface on a null output: the address goes after the wait
  ASSERT_TRUE(waitUntil([&] { return !seen("error").isEmpty(); }));
  EXPECT_FALSE(state().isPlaying);
  clock->advance(1000);
  ASSERT_TRUE(waitUntil([&] { return state().isPlaying; }));
  EXPECT_EQ(asked, 2);
}

// A channel that answers with a page (or refuses) is asked a handful of times, then
// given up: the state says so and the native player asks nothing more on its own, however
// long the viewer stays. Also with the full player open, where the watchdog's play comes.
TEST_F(StandInControlTest, AChannelThatIsNotAStreamIsAskedAHandfulOfTimesThenGivenUp) {
  QByteArray page = "<html><body><h1>403</h1><p>Line expired.</p></body></html>\n";
  ServerResponse unsized = ServerResponse::text(page, "text/html");
  unsized.noLength = true;
  server.route("/page.ts", unsized);
  server.route("/missing.ts", ServerResponse::error(404));
  for (const char* path : {"/page.ts", "/missing.ts"}) {
    const auto requests = [&] {
      int n = 0;
      for (const auto& r : server.requests()) n += r.path() == path;
      return n;
    };
    control().setFullPlayerOpen(true);
    runTask(control().play(channel(path)));
    const player::MpvController& engine = standIn->controller();
    int atFive = 0;
    // A second on the control's clock at a time, each once the engine has given up the
    // open in flight, however slow the machine.
    for (int s = 1; s <= 20; ++s) {
      player::test::pump(100);
      ASSERT_TRUE(waitUntil([&] { return !engine.playing() && !engine.buffering(); }, 20000)) << path << " at " << s;
      clock->advance(1000);
      if (s == 5) atFive = requests();
    }
    for (int s = 0; s < 100 && !state().failed; ++s) {
      player::test::pump(100);
      clock->advance(1000);
    }
    std::printf("%s: %d requests in 5 s, %d in 20 s\n", path, atFive, requests());
    EXPECT_TRUE(state().failed) << path;
    EXPECT_LE(atFive, 3) << path;
    EXPECT_EQ(requests(), 1 + core::ReconnectBackoff::kMaxReopens) << path;
    const int given = requests();
    for (int s = 0; s < 60; ++s) {
      player::test::pump(20);
      clock->advance(1000);
    }
    player::test::pump(300);
    EXPECT_EQ(requests(), given) << path << ": nothing more once given up";
    runTask(control().stop());
  }
}

// "play" resumes what is loaded; an item that failed stays failed until "retry" or
// "setUrl" opens it again.
TEST_F(StandInTest, PlayDoesNotOpenAFailedItemAgain) {
  server.route("/gone.ts", ServerResponse::error(404));
  ASSERT_TRUE(call("setUrl", QString::fromUtf8(server.baseUrl() + "/gone.ts")).isSuccess());
  ASSERT_TRUE(waitUntil([&] { return !seen("error").isEmpty(); }));
  for (int i = 0; i < 3; ++i) call("play");
  player::test::pump(500);
  EXPECT_EQ(server.requests().size(), 1);
  call("retry");
  EXPECT_TRUE(waitUntil([&] { return server.requests().size() == 2; }));
}

TEST_F(StandInControlTest, AStreamStuckInBufferingIsSetAgain) {
  const QByteArray bytes = testing_support::testStreamBytes();
  int asked = 0;
  server.route("/stalls.ts", [&](const testing_support::ServerRequest&) {
    if (++asked > 1) return testing_support::liveStreamResponse();
    ServerResponse r;  // a few seconds, then the source goes silent with the connection held
    r.headers = {{"Content-Type", "video/mp2t"}};
    r.body = bytes.left(bytes.size() / 4);
    r.holdOpenAfterBody = true;
    return r;
  });
  runTask(control().play(channel("/stalls.ts")));
  clock->advance(250);
  ASSERT_TRUE(waitUntil([&] { return state().isPlaying; }));
  ASSERT_TRUE(waitUntil([&] { return state().isBuffering; }, 30000));
  for (int tick = 0; tick < 9; ++tick) clock->advance(3000);
  EXPECT_EQ(asked, 1);
  clock->advance(3000);  // the tenth tick in buffering
  ASSERT_TRUE(waitUntil([&] { return state().isPlaying && !state().isBuffering; }));
  EXPECT_EQ(asked, 2);
}

TEST_F(StandInControlTest, ResizeModeAndTracksThroughTheControl) {
  runTask(control().setResizeMode(QStringLiteral("zoom")));
  EXPECT_EQ(property("panscan").toDouble(), 1.0);
  EXPECT_EQ(container->read(state::preferencesProvider)->getString(core::kTvResizeModePreference), QStringLiteral("zoom"));

  QFile film(tracksFixture());
  ASSERT_TRUE(film.open(QIODevice::ReadOnly));
  server.route("/film.mkv", ServerResponse::text(film.readAll(), "video/x-matroska"));
  control().setFullPlayerOpen(true);
  runTask(control().play(channel("/film.mkv"), {.isLive = false}));
  std::vector<core::TvTrack> tracks;
  ASSERT_TRUE(waitUntil([&] {
    tracks = runTask(control().getTracks());
    return tracks.size() == 3;
  }));
  EXPECT_EQ(tracks[1].language, QStringLiteral("eng"));
  runTask(control().setTrack(tracks[1]));
  ASSERT_TRUE(waitUntil([&] {
    tracks = runTask(control().getTracks());
    return tracks.size() == 3 && tracks[1].selected;
  }));
}

}  // namespace
}  // namespace oskelu::plugins::tv_device
