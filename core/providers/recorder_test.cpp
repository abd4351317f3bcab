// The recorder with the real relay and real files: names, stored forms, the 2 s, 8 s and
// keep thresholds, the channel-switch rule, schedules on the fake clock, a stream that
// dies and a disk that fills.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/models/record_adapters.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/preference_test_support.h"
#include "core/providers/recorder.h"
#include "core/services/stream_relay.h"
#include "core/state/test_wait.h"
#include "store/kest.h"
#include "testing/http_server.h"
#include "testing/run_task.h"
#include "testing/stream_fixture.h"

namespace oskelu::core {
namespace {

using state::test::wait;
using testing_support::HttpServer;
using testing_support::ServerResponse;
using testing_support::waitUntil;

constexpr qint64 kStartMs = 1709294400000;  // the fake clock's start

TEST(RecordingFileNameTest, HostileTitlesStayInsideTheFolder) {
  const struct {
    QString title;
    QString cleaned;
  } cases[] = {
      {"Film: Part 2/3", "Film_Part_23"},
      {"../x", "x"},
      {"a/b", "ab"},
      {"..\\..\\etc\\passwd", "etcpasswd"},
      {"", ""},
      {"!!! ??? ...", ""},
      {"  News \t at\u00A0 nine  ", "News_at_nine"},
      {"\U0001F4FA Sport \U0001F3C6", "Sport"},
      // Letters of every script stay, with their marks.
      {"Cha\u00EEne Cin\u00E9ma 1", "Cha\u00EEne_Cin\u00E9ma_1"},
      {"Chai\u0302ne", "Cha\u00EEne"},  // decomposed: stored composed
      {"\u0623\u062E\u0628\u0627\u0631 \u0627\u0644\u064A\u0648\u0645", "\u0623\u062E\u0628\u0627\u0631_\u0627\u0644\u064A\u0648\u0645"},
      {"\u0938\u092E\u093E\u091A\u093E\u0930", "\u0938\u092E\u093E\u091A\u093E\u0930"},
      {"\u65B0\u95FB \u30CB\u30E5\u30FC\u30B9", "\u65B0\u95FB_\u30CB\u30E5\u30FC\u30B9"},
      {"\U00020000\U0001D400", "\U00020000\U0001D400"},
      // What a path or a file system would read: separators, reserved characters,
      // controls, direction marks, look-alike slashes and dots.
      {"a/b\\c:d*e?f\"g<h>i|j", "abcdefghij"},
      {"\u202E\u200Fevil\u2066", "evil"},
      {"\uFF0E\uFF0E\uFF0Fx\u2215y\u2044z", "xyz"},
      {QString("a") + QChar(0) + "b\nc" + QChar(0x7F) + QChar(0x85) + "d", "ab_cd"},
      {QString(1, QChar(0xD800)) + "lone", "lone"},
      {"under_score-dash", "under_score-dash"},
      {QString(300, u'x'), QString(kMaxCleanTitle, u'x')},
      // Cut between whole characters: two, three and four bytes each.
      {QString(150, QChar(0xE9)), QString(kMaxCleanTitle / 2, QChar(0xE9))},
      {QString(100, QChar(0x65B0)), QString(kMaxCleanTitle / 3, QChar(0x65B0))},
      {QString("x") + QString::fromUtf8("\U00020000").repeated(60), QString("x") + QString::fromUtf8("\U00020000").repeated(49)},
  };
  testing_support::TempDir dir;
  for (const auto& tc : cases) {
    const QString name = recordingFileName(kStartMs, tc.title);
    EXPECT_EQ(name, QString::number(kStartMs) + "_" + tc.cleaned + ".ts") << tc.title.toStdString();
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name) << "whole characters only";
    const QString path = dir.path() + "/" + name;
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(dir.path()).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << "a valid file name: " << name.toStdString();
  }
}

TEST(RecorderFormsTest, StoredFormsKeepTheirKeyOrder) {
  const QDateTime s = QDateTime::fromMSecsSinceEpoch(kStartMs);
  Recording r{"1709294400000", "Ch \"1\"", "News", "/d/recordings/1709294400000_News.ts", s, std::nullopt};
  EXPECT_EQ(r.toJson(), R"({"id":"1709294400000","ch":"Ch \"1\"","t":"News","f":"/d/recordings/1709294400000_News.ts","s":1709294400000})");
  r.duration = 65;
  EXPECT_EQ(r.toJson(), R"({"id":"1709294400000","ch":"Ch \"1\"","t":"News","f":"/d/recordings/1709294400000_News.ts","s":1709294400000,"d":65})");
  EXPECT_EQ(Recording::fromJson(r.toJson()), r);
  const ScheduledRecording sch{"c1", "One", "Film", s, s.addSecs(3600)};
  EXPECT_EQ(sch.toJson(), R"({"c":"c1","n":"One","t":"Film","s":1709294400000,"e":1709298000000})");
  EXPECT_EQ(ScheduledRecording::fromJson(sch.toJson()), sch);
  EXPECT_EQ(sch.key(), "c1@1709294400000");
  EXPECT_EQ(encodeScheduled({}), "[]");

  for (const char* bad : {R"({"id":1,"ch":"a","t":"b","f":"c","s":1})", R"({"id":"1","ch":"a","t":"b","s":1})",
                          R"({"id":"1","ch":"a","t":"b","f":"c","s":1,"d":"5"})", "[]"})
    EXPECT_ANY_THROW(Recording::fromJson(bad)) << bad;
  EXPECT_ANY_THROW(ScheduledRecording::fromJson(R"({"c":"c1","n":"One","t":"Film","s":1})"));

  Recording odd = r;
  odd.filePath = "/tmp/a b#c%d?.ts";
  EXPECT_EQ(odd.fileUrl(), "file:///tmp/a%20b%23c%25d%3F.ts");
  EXPECT_EQ(QUrl(odd.fileUrl()).toLocalFile(), odd.filePath);
}

// What the fake player plays; its changes drive the channel-switch rule.
const state::StateProvider<std::optional<QString>> fakePlaying{[](state::Ref) { return std::optional<QString>(); }};

class RecorderTest : public ::testing::Test {
 protected:
  test::Installation home;
  store::KestImpl kest;
  std::shared_ptr<store::Box<Channel>> channels;
  HttpServer upstream;
  QStringList playedUrls;
  bool connectPlayer = false;  // the fake player reads the relay's stream
  std::vector<std::unique_ptr<QTcpSocket>> players;
  std::unique_ptr<state::Container> c;

  void SetUp() override {
    kest.init(home.dir.path() + "/boxes");
    registerRecordAdapters(kest);
    channels = kest.openBoxNow<Channel>("channels");
    ASSERT_TRUE(upstream.listen());
    ServerResponse live;
    live.body = QByteArray(188 * 20, 'G');
    live.endless = true;
    upstream.route("/live", live);
    putChannel("c1", "One");
    putChannel("c2", "Two");
    StreamRelay::instance().setClock(home.clock);
  }
  void TearDown() override {
    c.reset();
    StreamRelay::instance().stopAll();
    StreamRelay::instance().setClock(state::systemClock());
  }
  void putChannel(const char* id, const char* title, const QByteArray& path = "/live") {
    testing_support::runTask(channels->put(
        id, std::make_shared<Channel>(id, title, QString::fromLatin1(upstream.baseUrl() + path), "p")));
  }
  QString documents() const { return home.dir.path() + "/Documents"; }

  RecorderNotifier& recorder() {
    if (!c) {
      RecorderPlayback fake{
          [this](state::Ref ref, const Channel& ch) {
            playedUrls.append(ch.streamUrl());
            ref.set(fakePlaying, std::optional<QString>(ch.id()));
            if (!connectPlayer) return;
            auto s = std::make_unique<QTcpSocket>();
            QTcpSocket* raw = s.get();
            QObject::connect(raw, &QTcpSocket::readyRead, raw, [raw] { raw->readAll(); });
            const QUrl u(ch.streamUrl());
            raw->connectToHost(u.host(), quint16(u.port()));
            raw->write("GET " + u.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\r\n\r\n");
            players.push_back(std::move(s));
          },
          [](state::Ref ref, std::function<void(const std::optional<QString>&)> onChange) {
            return ref.listen(fakePlaying, [onChange](const auto&, const auto& next) { onChange(next); });
          }};
      auto box = channels;
      c = home.start({
          state::overrideWithValue(documentsFolderProvider, documents()),
          state::overrideWithValue(recorderPlaybackProvider, fake),
          state::Override(channelsProvider, state::NotifierProvider<ChannelNotifier>([box](state::Ref ref) {
                            return std::make_unique<ChannelNotifier>(ref, box);
                          })),
      });
    }
    return c->notifier(recorderProvider);
  }
  const RecorderState& st() { return c->read(recorderProvider); }
  Channel channel(const char* id) { return **channels->get(id); }

  // Starts by hand and lets the 2 s switch wait pass.
  void startRecording(const char* id, std::optional<QString> title = std::nullopt) {
    auto task = recorder().startNow(channel(id), title);
    home.clock->advance(RecorderNotifier::kSwitchWaitMs);
    wait(std::move(task));
    ASSERT_TRUE(st().active);
  }
  // Records a channel served as given, while a stand-in player reads the relay.
  void recordServed(const char* id, ServerResponse response, qint64 bytes, int chunkSize, int intervalMs) {
    response.body = QByteArray(bytes, 'G');  // MPEG-TS sync bytes, nothing else
    response.chunkSize = chunkSize;
    response.trickleInterval = std::chrono::milliseconds(intervalMs);
    const QByteArray path = QByteArray("/") + id;
    upstream.route(path, response);
    putChannel(id, id, path);
    connectPlayer = true;
    startRecording(id);
  }
  // Bytes that pass for MPEG-TS packets (sync bytes, no timestamps): the length is the
  // time the file was open.
  void append(qint64 bytes, char fill = 'G') {
    QFile f(st().active->filePath);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(QByteArray(bytes, fill));
  }
  void appendFile(const QByteArray& bytes) {
    QFile f(st().active->filePath);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(bytes);
  }
  // Moves the clock on in steps of a second while the stream keeps arriving.
  void feed(qint64 ms) {
    for (; ms > 0; ms -= 1'000) {
      if (st().active) append(1);
      home.clock->advance(std::min<qint64>(ms, 1'000));
    }
  }
  // Runs a stop that the recorder started by itself (tick, check, switch) to its end.
  bool stopped() { return waitUntil([&] { return !st().active; }); }
  void flush() { wait(c->read(state::preferencesProvider)->flush()); }
};

TEST_F(RecorderTest, StartPlaysTheRelayCopyAndRecordsIntoDocuments) {
  startRecording("c1", "Film: Part 2/3");
  ASSERT_EQ(playedUrls.size(), 1);
  EXPECT_TRUE(playedUrls[0].startsWith("http://127.0.0.1:")) << "the player plays the relay, not the provider";
  const Recording& a = *st().active;
  EXPECT_EQ(a.id, QString::number(kStartMs));
  EXPECT_EQ(a.title, "Film: Part 2/3");
  EXPECT_EQ(a.channelName, "One");
  EXPECT_EQ(a.filePath, documents() + "/recordings/" + QString::number(kStartMs) + "_Film_Part_23.ts");
  EXPECT_TRUE(QFileInfo::exists(a.filePath)) << "armed after the 2 s wait";
  EXPECT_TRUE(StreamRelay::instance().isFileArmed());
}

TEST_F(RecorderTest, SecondStartIsRefusedWhileOneStartsOrRuns) {
  auto first = recorder().startNow(channel("c1"));
  EXPECT_THROW(wait(recorder().startNow(channel("c2"))), RecorderError) << "during the 2 s wait";
  home.clock->advance(RecorderNotifier::kSwitchWaitMs);
  wait(std::move(first));
  try {
    wait(recorder().startNow(channel("c2")));
    FAIL() << "a second recording started";
  } catch (const RecorderError& e) {
    EXPECT_EQ(e.message(), "A recording is already in progress");
  }
  EXPECT_EQ(st().active->channelName, "One");
}

TEST_F(RecorderTest, KeepOrDeleteByLengthAndSize) {
  const struct {
    qint64 lengthMs;
    qint64 bytes;
    bool kept;
  } cases[] = {{4'900, 500'000, false}, {5'000, 102'400, false}, {5'000, 102'401, true}};
  for (const auto& tc : cases) {
    startRecording("c1");
    const QString path = st().active->filePath;
    append(tc.bytes);
    home.clock->advance(tc.lengthMs);  // from the file's opening, after the switch wait
    wait(recorder().stop());
    EXPECT_FALSE(st().active);
    EXPECT_EQ(QFileInfo::exists(path), tc.kept) << tc.lengthMs << " " << tc.bytes;
    if (tc.kept) {
      ASSERT_FALSE(st().recordings.empty());
      EXPECT_EQ(st().recordings.front().duration, 5);
      EXPECT_EQ(st().recordings.front().filePath, path);
    } else {
      const QString err = st().lastError.value_or("");
      EXPECT_EQ(err, QStringLiteral("Recording failed (%1KB in %2s). Likely: account connection limit or incompatible stream.")
                         .arg(tc.bytes / 1024)
                         .arg(tc.lengthMs / 1000));
    }
    recorder().clearError();
    home.clock->advance(1000);  // a new id for the next case
  }
  EXPECT_EQ(st().recordings.size(), 1u);
  flush();
  EXPECT_EQ(home.openPrefs()->getString(kRecordingsPreference),
            QString::fromStdString(encodeRecordings(st().recordings)));
}

// Only MPEG-TS is kept: a provider's page recorded in its place is deleted and says so.
TEST_F(RecorderTest, WhatIsNotAStreamIsNotKept) {
  startRecording("c1");
  const QString path = st().active->filePath;
  QByteArray page;
  while (page.size() < 300'000) page += "<html><body>Your subscription has expired.</body></html>\n";
  appendFile(page);
  home.clock->advance(7'000);
  wait(recorder().stop());
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_TRUE(st().recordings.empty());
  EXPECT_EQ(st().lastError, QStringLiteral("Recording failed (%1KB in 7s) \u2014 the server sent a page instead of a "
                                           "video stream. Likely: account connection limit or incompatible stream.")
                                .arg(page.size() / 1024));
}

// The length is the time recorded, not what the stream's timestamps add up to: a channel
// whose timestamps start again (a clip looped, a splice, a reconnect) recorded for 16 s
// is 16 s long.
TEST_F(RecorderTest, TheLengthIsTheTimeRecordedWhateverTheTimestamps) {
  const QByteArray clip = testing_support::testStreamBytes({.seconds = 4, .width = 160, .height = 120});
  startRecording("c1");
  for (int i = 0; i < 4; ++i) {
    appendFile(clip);
    home.clock->advance(4'000);
  }
  wait(recorder().stop());
  ASSERT_EQ(st().recordings.size(), 1u) << st().lastError.value_or("").toStdString();
  EXPECT_EQ(st().recordings.front().duration, 16);
}

// A file that stops growing while REC is on ends the recording within seconds, saying
// why; the clip keeps the time it was fed.
TEST_F(RecorderTest, AFileThatStopsGrowingEndsTheRecordingAndKeepsWhatCame) {
  startRecording("c1");
  const QString path = st().active->filePath;
  for (int i = 0; i < 3; ++i) {
    append(60'000);
    home.clock->advance(RecorderNotifier::kGrowthCheckMs);
  }
  home.clock->advance(RecorderNotifier::kStalledMs - RecorderNotifier::kGrowthCheckMs);
  EXPECT_TRUE(st().active) << "a reconnect's pause is not the end";
  home.clock->advance(RecorderNotifier::kGrowthCheckMs);
  EXPECT_TRUE(stopped());
  EXPECT_EQ(st().lastNotice, "Recording interrupted: the stream stopped sending data. The clip so far was saved to "
                             "Recordings.");
  ASSERT_EQ(st().recordings.size(), 1u);
  EXPECT_EQ(st().recordings.front().duration, 6) << "until the file last grew";
  EXPECT_EQ(QFileInfo(path).size(), 180'000);
}

// An HLS channel cannot be recorded through the relay: the start says so and the channel
// plays from its own address again.
TEST_F(RecorderTest, AnHlsChannelCannotBeRecordedAndPlaysOn) {
  upstream.route("/hls", ServerResponse::text("#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\nseg1.ts\n",
                                              "application/vnd.apple.mpegurl"));
  putChannel("hls", "Playlist TV", "/hls");
  connectPlayer = true;
  auto task = recorder().startNow(channel("hls"));
  ASSERT_TRUE(waitUntil([&] { return !upstream.requests().isEmpty() && !StreamRelay::instance().hasUpstream(); }));
  home.clock->advance(RecorderNotifier::kSwitchWaitMs);
  try {
    wait(std::move(task));
    FAIL() << "the recording started";
  } catch (const RecorderError& e) {
    EXPECT_EQ(e.message(), "Recording error: this channel streams HLS, which can't be recorded here");
  }
  EXPECT_FALSE(st().active);
  ASSERT_EQ(playedUrls.size(), 2);
  EXPECT_EQ(playedUrls.last(), channel("hls").streamUrl());
  EXPECT_FALSE(StreamRelay::instance().isFileArmed());
}

// A provider that answers a reconnect with a page ends the recording there, keeping what
// came before, and the channel plays from its own address again.
TEST_F(RecorderTest, APageInPlaceOfTheStreamEndsTheRecordingAndKeepsTheClip) {
  int served = 0;
  upstream.route("/flaky", [&](const testing_support::ServerRequest&) {
    if (served++ > 0) return ServerResponse::text("<html>Too many connections</html>", "text/html");
    ServerResponse first;
    first.body = QByteArray(300'000, 'G');
    first.holdOpenAfterBody = true;  // then silence: the relay opens it again
    return first;
  });
  putChannel("flaky", "Flaky", "/flaky");
  connectPlayer = true;
  startRecording("flaky");
  const QString path = st().active->filePath;
  ASSERT_TRUE(waitUntil([&] { return QFileInfo(path).size() == 300'000; }));
  for (int s = 0; s < 8 && served < 2; ++s) {
    home.clock->advance(1000);
    waitUntil([&] { return served >= 2; }, std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(stopped());
  EXPECT_EQ(st().lastNotice, "Recording interrupted: the server sent a page instead of a video stream. The clip so far "
                             "was saved to Recordings.");
  ASSERT_EQ(st().recordings.size(), 1u);
  EXPECT_EQ(QFileInfo(path).size(), 300'000);
  EXPECT_EQ(playedUrls.last(), channel("flaky").streamUrl());
}

TEST_F(RecorderTest, WritingCheckAtEightSeconds) {
  const struct {
    qint64 bytes;  // -1: the file is gone
    std::optional<QString> error;
  } cases[] = {
      {51'200, std::nullopt},
      {51'199, "Recording failed (49KB in 8s) \u2014 the player is not writing (51199 bytes in 8s). Likely: account "
               "connection limit or incompatible stream."},
      {-1, "Recording failed (0KB in 8s) \u2014 the player did not create the file (stream-record unavailable in this "
           "build?). Likely: account connection limit or incompatible stream."},
  };
  for (const auto& tc : cases) {
    startRecording("c1");
    const QString path = st().active->filePath;
    if (tc.bytes >= 0) append(tc.bytes);
    else QFile::remove(path);
    home.clock->advance(RecorderNotifier::kWritingCheckMs - 1);
    EXPECT_TRUE(st().active);
    home.clock->advance(1);
    if (tc.error) {
      EXPECT_TRUE(stopped()) << tc.bytes;
    }
    EXPECT_EQ(st().active.has_value(), !tc.error) << tc.bytes;
    EXPECT_EQ(st().lastError, tc.error);
    if (!tc.error) {
      append(100'000);
      wait(recorder().stop());
    }
    recorder().clearError();
    home.clock->advance(1000);
  }
  EXPECT_EQ(st().recordings.size(), 1u) << "only the one that kept writing";
}

TEST_F(RecorderTest, ChannelSwitchStopsTheRecording) {
  startRecording("c1");
  append(200'000);
  home.clock->advance(6'000);
  c->set(fakePlaying, std::optional<QString>("c1"));
  EXPECT_TRUE(st().active) << "the relay copy has the same id";
  c->set(fakePlaying, std::optional<QString>("c2"));
  ASSERT_TRUE(waitUntil([&] { return !st().active; }));
  EXPECT_EQ(st().lastNotice, "Recording interrupted: Channel switched during recording. The clip so far was saved to "
                             "Recordings.");
  EXPECT_EQ(st().recordings.size(), 1u);

  recorder().clearNotice();
  startRecording("c1");
  c->set(fakePlaying, std::nullopt);  // the player was stopped
  ASSERT_TRUE(waitUntil([&] { return !st().active; }));
  EXPECT_TRUE(st().lastError.value_or("").contains(QStringLiteral(" \u2014 Channel switched during recording.")));
  EXPECT_FALSE(st().lastNotice);
  EXPECT_EQ(st().recordings.size(), 1u);

  recorder().clearError();
  wait(recorder().stop());
  EXPECT_FALSE(st().lastError) << "stop without a recording changes nothing";
  EXPECT_EQ(st().recordings.size(), 1u);
}

TEST_F(RecorderTest, SchedulesStartAndStopOnTheTick) {
  const QDateTime now = home.clock->now();
  const ScheduledRecording film{"c2", "Two", "Late film", now.addSecs(60), now.addSecs(200)};
  const ScheduledRecording gone{"vanished", "X", "Lost", now.addSecs(40), now.addSecs(300)};
  const ScheduledRecording past{"c1", "One", "Old", now.addSecs(-100), now.addSecs(45)};
  wait(recorder().toggleSchedule(gone));
  wait(recorder().toggleSchedule(film));
  wait(recorder().toggleSchedule(past));
  EXPECT_TRUE(recorder().isScheduled("c2", now.addSecs(60)));
  EXPECT_FALSE(recorder().isScheduled("c2", now.addSecs(61)));
  flush();
  EXPECT_EQ(home.openPrefs()->getString(kScheduledPreference),
            QString::fromStdString(encodeScheduled({gone, film, past})));

  home.clock->advance(30'000);  // "past" is due: it starts at once
  home.clock->advance(RecorderNotifier::kSwitchWaitMs);
  ASSERT_TRUE(st().active);
  EXPECT_EQ(st().active->title, "Old");
  append(200'000);
  feed(12'999);
  EXPECT_TRUE(st().active);
  home.clock->advance(1);  // its end at 45 s, before the next tick
  EXPECT_TRUE(stopped());
  EXPECT_EQ(st().recordings.front().title, "Old");
  EXPECT_EQ(st().recordings.front().duration, 13) << "from 32 s, when the file opened, to its end at 45 s";
  EXPECT_EQ(st().scheduled, (std::vector<ScheduledRecording>{gone, film})) << "a started schedule leaves the list";

  home.clock->advance(15'000);  // the tick at 60 s: "gone" is first due; its channel vanished
  EXPECT_FALSE(st().active);
  EXPECT_EQ(st().scheduled, std::vector<ScheduledRecording>{film});
  EXPECT_FALSE(st().lastError);
  home.clock->advance(30'000);  // 90 s: the film
  home.clock->advance(RecorderNotifier::kSwitchWaitMs);
  ASSERT_TRUE(st().active);
  EXPECT_EQ(st().active->title, "Late film");
  EXPECT_TRUE(st().scheduled.empty());
  append(300'000);
  feed(28'000);  // 120 s
  feed(30'000);  // 150 s
  feed(30'000);  // 180 s: before the end
  EXPECT_TRUE(st().active);
  feed(30'000);  // 210 s: ended at 200 s
  EXPECT_TRUE(stopped());
  EXPECT_EQ(st().recordings.front().title, "Late film");
  EXPECT_EQ(st().recordings.front().duration, 108) << "from 92 s to its end at 200 s";
  EXPECT_FALSE(st().lastNotice) << "ended on time, no notice";

  // Toggling a schedule with the same channel and start removes it, whatever its title.
  ScheduledRecording again = film;
  wait(recorder().toggleSchedule(again));
  again.title = "Other";
  wait(recorder().toggleSchedule(again));
  EXPECT_TRUE(st().scheduled.empty());
}

// A recording that reaches its stop time ends there and is saved, whether the player
// switches away a moment before its end (interrupted), at the very end or after it.
TEST_F(RecorderTest, ARecordingThatReachesItsEndIsSavedWhateverSwitchFollows) {
  const struct {
    qint64 switchAfterEndMs;
    qint64 seconds;  // from the file's opening, 2 s after the start
    bool interrupted;
  } cases[] = {{-1000, 37, true}, {0, 38, false}, {5000, 38, false}};
  for (const auto& tc : cases) {
    const QDateTime end = home.clock->now().addSecs(40);
    // The switch as a reminder's Watch makes it; at the same instant as the end, it comes
    // first (started first).
    state::Timer watch = home.clock->singleShot(40'000 + tc.switchAfterEndMs,
                                                [&] { c->set(fakePlaying, std::optional<QString>("c2")); });
    auto task = recorder().startNow(channel("c1"), QString("Match"), end);
    home.clock->advance(RecorderNotifier::kSwitchWaitMs);
    wait(std::move(task));
    append(200'000);
    // The stream goes on until the recording ends (a silent one would end it).
    const qint64 endsAt = 40'000 + std::min<qint64>(tc.switchAfterEndMs, 0);
    for (qint64 at = RecorderNotifier::kSwitchWaitMs; at < 40'000 + std::max<qint64>(tc.switchAfterEndMs, 0);
         at += 1'000) {
      if (at < endsAt) append(1);
      home.clock->advance(1'000);
    }
    ASSERT_TRUE(stopped()) << tc.switchAfterEndMs;
    ASSERT_FALSE(st().recordings.empty());
    EXPECT_EQ(st().recordings.front().title, "Match");
    EXPECT_EQ(st().recordings.front().duration, tc.seconds) << tc.switchAfterEndMs;
    EXPECT_EQ(st().lastNotice.has_value(), tc.interrupted) << tc.switchAfterEndMs;
    EXPECT_FALSE(st().lastError);
    recorder().clearNotice();
    home.clock->advance(1000);
  }
  EXPECT_EQ(st().recordings.size(), 3u);
}

// Quitting ends a running recording as a stop does, and waits for a stop under way, so
// that each clip is listed in the stored list when the program goes.
TEST_F(RecorderTest, QuittingKeepsTheClipAndWaitsForAStopUnderWay) {
  wait(recorder().finishForQuit());  // nothing running: nothing to do
  EXPECT_TRUE(st().recordings.empty());

  startRecording("c1", QString("Late Show"));
  append(200'000);
  home.clock->advance(6'000);
  wait(recorder().finishForQuit());
  EXPECT_FALSE(st().active);
  ASSERT_EQ(st().recordings.size(), 1u);
  EXPECT_EQ(st().recordings.front().duration, 6);
  EXPECT_FALSE(st().lastNotice);

  home.clock->advance(1000);
  startRecording("c2");
  append(200'000);
  home.clock->advance(7'000);
  // A stop begins: the player was stopped. It judges the clip off the UI thread, and on a
  // busy machine that can be over before the set returns; mostly the quit comes while it runs.
  c->set(fakePlaying, std::nullopt);
  wait(recorder().finishForQuit());
  EXPECT_FALSE(st().active);
  // Written before the quit went on, without waiting for anything else.
  const auto stored = home.openPrefs()->getString(kRecordingsPreference);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, QString::fromStdString(encodeRecordings(st().recordings)));
  EXPECT_EQ(st().recordings.size(), 2u);
}

// A run that ends without stopping its recording (a crash, a kill) leaves the clip stored
// without a length; the next start lists it with the length its file holds, or removes
// it as a stop would have. A clip no entry names is listed by its name when a stop would
// have kept it, and otherwise left alone.
TEST_F(RecorderTest, AClipLeftByAKilledRunIsListedAtTheNextStart) {
  startRecording("c1", QString("Night Match"));
  const Recording running = *st().active;
  appendFile(testing_support::testStreamBytes({.seconds = 7, .width = 160, .height = 120}));
  flush();
  {
    const auto stored = home.openPrefs()->getString(kRecordingsPreference);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, QString::fromStdString(encodeRecordings({running}))) << "stored while it runs, without a length";
  }

  const QString folder = documents() + "/recordings/";
  auto write = [](const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  // Listed without a length as well, and too short to keep (a kill 2.5 s in): removed.
  const Recording brief{"1709290000000", "Two", "Brief", folder + "1709290000000_Brief.ts",
                        QDateTime::fromMSecsSinceEpoch(1709290000000), std::nullopt};
  write(brief.filePath, testing_support::testStreamBytes({.seconds = 2, .width = 160, .height = 120}));
  wait(home.openPrefs()->setString(kRecordingsPreference, QString::fromStdString(encodeRecordings({running, brief}))));
  // No entry at all, under a name of accented letters.
  const QString unnamed = folder + "1709280000000_Cha\u00EEne_Cin\u00E9ma.ts";
  write(unnamed, testing_support::testStreamBytes({.seconds = 6, .width = 160, .height = 120}));
  const QString stub = folder + "1709270000000_Stub.ts";
  write(stub, QByteArray(300, 'G'));
  const QString foreign = folder + "holiday.ts";
  write(foreign, testing_support::testStreamBytes({.seconds = 6, .width = 160, .height = 120}));

  // The kill: nothing ends the recording.
  c.reset();
  StreamRelay::instance().disarmFile();

  recorder();
  ASSERT_TRUE(waitUntil([&] { return st().recordings.size() == 2 && st().recordings.front().duration; }))
      << st().recordings.size();
  Recording listed = running;
  listed.duration = 7;
  const Recording found{"1709280000000", "", "Cha\u00EEne Cin\u00E9ma", unnamed, QDateTime::fromMSecsSinceEpoch(1709280000000),
                        6};
  EXPECT_EQ(st().recordings, (std::vector<Recording>{listed, found})) << "newest first";
  EXPECT_FALSE(QFileInfo::exists(brief.filePath));
  for (const QString& path : {stub, foreign}) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
  flush();
  EXPECT_EQ(home.openPrefs()->getString(kRecordingsPreference),
            QString::fromStdString(encodeRecordings(st().recordings)));

  // Listed once: the next start finds nothing more to add.
  c.reset();
  recorder();
  EXPECT_FALSE(waitUntil([&] { return st().recordings.size() > 2; }, std::chrono::seconds(1)));
  EXPECT_EQ(st().recordings, (std::vector<Recording>{listed, found}));
}

// A device records a clip through named pipes beside it; a run killed meanwhile leaves
// them, and whatever opens one waits for ever. The next start removes those, and nothing
// that only looks like them.
TEST_F(RecorderTest, PipesOfAKilledRecordingAreGoneAtTheNextStartAndNothingElse) {
  const QString folder = documents() + "/recordings/";
  const QString elsewhere = home.dir.path() + "/elsewhere/";
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  auto pipe = [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; };
  const QString clip = folder + "1709294400000_Night_Match.ts";
  ASSERT_TRUE(QFile(clip).open(QIODevice::WriteOnly));
  ASSERT_TRUE(pipe(clip + ".part.ts"));
  ASSERT_TRUE(::link(QFile::encodeName(clip + ".part.ts").constData(),
                     QFile::encodeName(clip + ".part-next.ts").constData()) == 0);
  ASSERT_TRUE(pipe(folder + "1709290000000_Gone.ts.part.ts")) << "its clip was removed as too short";
  // A file of the user's under such a name, a link to a pipe elsewhere, a pipe of
  // another name: theirs.
  const QString file = folder + "1709280000000_Film.ts.part.ts";
  ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
  ASSERT_TRUE(pipe(elsewhere + "feed.ts"));
  const QString link = folder + "1709270000000_Link.ts.part.ts";
  ASSERT_TRUE(QFile::link(elsewhere + "feed.ts", link));
  ASSERT_TRUE(pipe(folder + "music.fifo"));

  recorder();
  QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  EXPECT_EQ(left, (QStringList{"1709270000000_Link.ts.part.ts", "1709280000000_Film.ts.part.ts",
                               "1709294400000_Night_Match.ts", "music.fifo"}));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(elsewhere + "feed.ts"));
}

TEST_F(RecorderTest, RestartDropsMissingFilesAndEndedSchedules) {
  const QDateTime now = home.clock->now();
  QDir().mkpath(documents());
  const QString kept = documents() + "/kept.ts";
  QFile(kept).open(QIODevice::WriteOnly);
  const std::vector<Recording> recordings{{"2", "A", "Kept", kept, now, 60},
                                          {"1", "B", "Gone", documents() + "/gone.ts", now, 60}};
  const std::vector<ScheduledRecording> scheduled{{"c1", "One", "Ended", now.addSecs(-600), now},
                                                  {"c1", "One", "Ahead", now.addSecs(600), now.addSecs(900)}};
  auto prefs = home.openPrefs();
  wait(prefs->setString(kRecordingsPreference, QString::fromStdString(encodeRecordings(recordings))));
  wait(prefs->setString(kScheduledPreference, QString::fromStdString(encodeScheduled(scheduled))));
  recorder();
  EXPECT_EQ(st().recordings, std::vector<Recording>{recordings[0]});
  EXPECT_EQ(st().scheduled, std::vector<ScheduledRecording>{scheduled[1]});

  wait(recorder().deleteRecording(recordings[0]));
  EXPECT_FALSE(QFileInfo::exists(kept));
  EXPECT_TRUE(st().recordings.empty());
  wait(recorder().deleteRecording(recordings[0]));  // already gone: no failure
}

// A source that sent its bytes at once and then nothing: the recording ends within
// seconds saying why, and what it recorded (two seconds) is judged as a stop judges it.
TEST_F(RecorderTest, ADeadStreamEndsTheRecordingSayingWhy) {
  recordServed("short", {}, 400'000, 8192, 2);
  const QString path = st().active->filePath;
  ASSERT_TRUE(waitUntil([&] { return QFileInfo(path).size() == 400'000; }, std::chrono::seconds(20)));
  home.clock->advance(RecorderNotifier::kGrowthCheckMs + RecorderNotifier::kStalledMs - 1);
  EXPECT_TRUE(st().active);
  home.clock->advance(1);
  EXPECT_TRUE(stopped());
  EXPECT_EQ(st().lastError, "Recording failed (390KB in 2s) \u2014 the stream stopped sending data. Likely: account "
                            "connection limit or incompatible stream.");
  EXPECT_TRUE(st().recordings.empty());
}

// A small tmpfs as the Documents folder, when this process may mount one.
struct SmallDisk {
  QString path;
  bool mounted = false;
  SmallDisk(const QString& where, const char* size) : path(where) {
    QDir().mkpath(path);
    mounted = ::mount("tmpfs", path.toLocal8Bit().constData(), "tmpfs", 0, size) == 0;
  }
  ~SmallDisk() {
    if (mounted) ::umount2(path.toLocal8Bit().constData(), MNT_DETACH);
  }
};

TEST_F(RecorderTest, FullDiskStopsWithAnErrorAndKeepsWhatWasWritten) {
  SmallDisk disk(documents(), "size=1m");
  if (!disk.mounted) GTEST_SKIP() << "mounting a tmpfs needs root";
  // No reserve: the disk really fills up.
  StreamRelay::instance().setFileReserve(0);
  struct Reserve {
    ~Reserve() { StreamRelay::instance().setFileReserve(StreamRelay::kFileReserveBytes); }
  } restore;
  recordServed("paced", {}, 4'000'000, 16384, 5);
  const QString path = st().active->filePath;
  ASSERT_TRUE(waitUntil([&] { return QFileInfo(path).size() > 100'000; }, std::chrono::seconds(20)));
  home.clock->advance(10'000);  // past the writing check
  ASSERT_TRUE(st().active);
  ASSERT_TRUE(waitUntil([&] { return !st().active; }, std::chrono::seconds(30))) << "the full disk ends it";
  EXPECT_EQ(st().lastNotice, "Recording interrupted: No space left on device. The clip so far was saved to "
                             "Recordings.");
  ASSERT_EQ(st().recordings.size(), 1u);
  EXPECT_GT(QFileInfo(path).size(), 900'000) << "what fit on the disk stays";
}

// A disk with less free space than the reserve: the recording ends at once and says why,
// before it takes the disk's last bytes.
TEST_F(RecorderTest, ADiskBelowTheReserveEndsTheRecordingWithItsReason) {
  SmallDisk disk(documents(), "size=1m");
  if (!disk.mounted) GTEST_SKIP() << "mounting a tmpfs needs root";
  recordServed("paced", {}, 4'000'000, 16384, 5);
  ASSERT_TRUE(stopped());
  EXPECT_EQ(st().lastError, "Recording failed (0KB in 0s) \u2014 the disk is almost full. Likely: account connection "
                            "limit or incompatible stream.");
  EXPECT_TRUE(st().recordings.empty());
}

}  // namespace
}  // namespace oskelu::core
