// A large library in the real program under Xvfb: an M3U of 100,000 channels in 400
// groups and a gzipped XMLTV guide of 31 programmes over 24 hours for 20,000 of them
// (620,000 programmes), served from loopback. Prints the grid's first frame after it is
// asked for, the longest stall of the UI thread during the start (from the window's first
// showing, beside an empty library's), the guide's load, its
// storing, the grid's opening and a refresh, the settled memory above an empty library
// as a multiple of the data (the guide's XML plus the playlist), and the time from Save
// to the loaded channels when the playlist is added in the ten-foot interface and on the
// desktop, and what stays resident once the only playlist is removed in either interface.
// With the library's first channel playing from loopback, in both interfaces, the longest
// picture freeze beside the UI thread's longest stall: in quiet playback, over a stall of
// 500 ms made on purpose, over the guide's load after the start and (desktop) a refresh.
// Each part runs in a fresh process (this program again, one case), so that one part's
// memory is not another's; OSKELU_LARGE_LIBRARY_PARTS (comma-separated) runs only some.
//
//   xvfb-run -a -s "-screen 0 1280x720x24" build/bin/large_library_bench
//   OSKELU_LARGE_LIBRARY_PARTS=empty,remove_desktop,remove_tv xvfb-run -a ... build/bin/large_library_bench
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "app/app_harness.h"
#include "bench/picture_freeze.h"
#include "testing/stall_meter.h"
#include "testing/stream_fixture.h"

namespace oskelu::app {
namespace {

constexpr int kChannels = 100'000;
constexpr int kGroups = 400;
constexpr int kGuideChannels = 20'000;  // every fifth channel
constexpr int kProgrammes = 31;          // over 24 hours
constexpr char kChildEnv[] = "OSKELU_LARGE_LIBRARY_PART";
constexpr char kDataEnv[] = "OSKELU_LARGE_LIBRARY_DATA";

qint64 rssBytes() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
  return 0;
}

void figure(const char* name, double value) {
  std::printf("figure %s %.3f\n", name, value);
  std::fflush(stdout);
}

// The playlist and the guide, written once per run into `folder`: list.m3u, guide.xml.gz,
// and the size of the guide's XML in guide.size.
void makeLibrary(const QString& folder) {
  QByteArray m3u = "#EXTM3U url-tvg=\"GUIDE_URL\"\n";
  m3u.reserve(18 << 20);
  for (int c = 0; c < kChannels; ++c) {
    const QByteArray n = QByteArray::number(c);
    const QByteArray id = c % 5 == 0 ? "ch" + n : "other" + n;
    m3u += "#EXTINF:-1 tvg-id=\"" + id + "\" tvg-name=\"Channel " + n + "\" tvg-logo=\"http://127.0.0.1:9/logo/" + n +
           ".png\" group-title=\"Group " + QByteArray::number(c % kGroups) + "\",Channel " + n +
           "\nhttp://127.0.0.1:9/live/" + n + ".ts\n";
  }
  QFile list(folder + "/list.m3u");
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  list.write(m3u);
  list.close();

  // Half a day back to half a day on: the grid's window lies inside.
  const QDateTime first = QDateTime::currentDateTimeUtc().addSecs(-12 * 3600);
  const qint64 length = 24 * 3600 / kProgrammes;
  std::vector<QByteArray> stamps;
  for (int p = 0; p <= kProgrammes; ++p)
    stamps.push_back(first.addSecs(p * length).toString("yyyyMMddHHmmss").toLatin1() + " +0000");
  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  QByteArray gz;
  qint64 xmlBytes = 0;
  auto feed = [&](const QByteArray& text, bool last) {
    xmlBytes += text.size();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
    z.avail_in = uInt(text.size());
    char out[1 << 16];
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      gz.append(out, qsizetype(sizeof out - z.avail_out));
    } while (z.avail_out == 0);
  };
  QByteArray chunk = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
  for (int g = 0; g < kGuideChannels; ++g) {
    const QByteArray key = "ch" + QByteArray::number(g * 5);
    for (int p = 0; p < kProgrammes; ++p) {
      const QByteArray n = QByteArray::number(p);
      chunk += "<programme start=\"" + stamps[size_t(p)] + "\" stop=\"" + stamps[size_t(p + 1)] + "\" channel=\"" +
               key + "\">\n  <title lang=\"en\">Programme " + n + " of " + key +
               "</title>\n  <desc lang=\"en\">Episode " + n + " of season " + QByteArray::number(g % 12 + 1) +
               ": what happens today on " + key +
               ", told in a sentence or two as guides do, with a name or a place in it.</desc>\n</programme>\n";
    }
    if (chunk.size() > (1 << 20)) {
      feed(chunk, false);
      chunk.clear();
    }
  }
  chunk += "</tv>\n";
  feed(chunk, true);
  deflateEnd(&z);
  QFile guide(folder + "/guide.xml.gz");
  ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
  guide.write(gz);
  QFile size(folder + "/guide.size");
  ASSERT_TRUE(size.open(QIODevice::WriteOnly));
  size.write(QByteArray::number(xmlBytes));
}

// Every stall of the UI thread over 50 ms while it lives, with the wall time it ended at,
// printed as notes: where the longest ones fall.
class StallLog {
 public:
  explicit StallLog(const char* phase) : phase_(phase) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 gap = since_.restart();
      if (gap > 50) { timespec ts; clock_gettime(CLOCK_MONOTONIC, &ts); stalls_.push_back({qint64(ts.tv_sec)*1000 + ts.tv_nsec/1000000, gap}); }
    });
    since_.start();
    timer_.start();
  }
  ~StallLog() {
    for (const auto& [at, ms] : stalls_) std::printf("note %s: stall of %lld ms ending at %lld\n", phase_, ms, at);
    std::fflush(stdout);
  }

 private:
  const char* phase_;
  QTimer timer_;
  QElapsedTimer since_;
  std::vector<std::pair<qint64, qint64>> stalls_;
};

class LargeLibrary : public test::AppHarness {
 protected:
  QString data() const { return qEnvironmentVariable(kDataEnv); }
  bool isPart(const char* name) const { return qEnvironmentVariable(kChildEnv) == QLatin1String(name); }

  // Every part serves the same bytes, so that what the server holds is in every figure;
  // those that play have the first channel's stream served too.
  void serve(bool playable = false) {
    QFile list(data() + "/list.m3u"), guide(data() + "/guide.xml.gz");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly) && guide.open(QIODevice::ReadOnly));
    QByteArray m3u = list.readAll();
    m3u.replace("GUIDE_URL", server.url("/guide.xml.gz").toEncoded());
    if (playable) {
      m3u.replace("http://127.0.0.1:9/live/0.ts\n", server.url("/live/0.ts").toEncoded() + "\n");
      // Five minutes before the test picture starts again: where its timestamps jump back,
      // a player with a sound output stops a moment to find its place, which is no stall.
      server.route("/live/0.ts", testing_support::liveStreamResponse({.seconds = 300}));
    }
    server.route("/big.m3u", testing_support::ServerResponse::text(m3u, "audio/x-mpegurl"));
    server.route("/guide.xml.gz", testing_support::ServerResponse::text(guide.readAll(), "application/octet-stream"));
    watchCache();
  }
  // The guide cache as last seen by a thread of its own: a folder listed on the UI thread
  // waits while a file is renamed into it, which would count as the program's stall.
  struct CacheSeen {
    QString file;
    QDateTime modified;
    bool writing = false;
  };
  void watchCache() {
    watching_ = std::thread([this, folder = support()] {
      while (!stopWatching_) {
        CacheSeen seen;
        const QFileInfoList files = QDir(folder).entryInfoList({"epg_cache_*.json"}, QDir::Files);
        if (!files.isEmpty()) seen = {files.first().filePath(), files.first().lastModified(), false};
        seen.writing = !QDir(folder).entryList({"epg_cache_*.tmp"}, QDir::Files).isEmpty();
        {
          std::lock_guard lock(seenMutex_);
          seen_ = seen;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  CacheSeen cacheSeen() {
    std::lock_guard lock(seenMutex_);
    return seen_;
  }
  QString cacheFile() { return cacheSeen().file; }
  bool cacheWriting() { return cacheSeen().writing; }
  void TearDown() override {
    stopWatching_ = true;
    if (watching_.joinable()) watching_.join();
    test::AppHarness::TearDown();
  }
  std::thread watching_;
  std::atomic<bool> stopWatching_ = false;
  std::mutex seenMutex_;
  CacheSeen seen_;
  // The event loop runs freely for `ms`, as the program's own does.
  static void run(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  }
  bool until(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > ms) return false;
      run(20);
    }
    return true;
  }
  // Resident memory once it has stopped moving: within 1 % for three seconds.
  qint64 settledRss() {
    qint64 last = rssBytes();
    int still = 0;
    for (int i = 0; i < 120 && still < 6; ++i) {
      run(500);
      const qint64 now = rssBytes();
      still = std::llabs(now - last) * 100 < last ? still + 1 : 0;
      last = now;
    }
    // What the allocator holds for the program, beside what the pages are: the rest is
    // free memory it keeps.
    const struct mallinfo2 heap = mallinfo2();
    std::printf("note memory: %.0f MB resident, %.0f MB allocated (%.0f MB in mapped blocks), %.0f MB free in the heap\n",
                double(last) / 1e6, double(heap.uordblks + heap.hblkhd) / 1e6, double(heap.hblkhd) / 1e6,
                double(heap.fordblks) / 1e6);
    std::fflush(stdout);
    return last;
  }
  // From a click on the named item to the first frame swapped once `shown` holds, in ms.
  double clickToFrame(const QString& name, const std::function<bool()>& shown) {
    if (!waitVisible(name)) return -1;
    window()->grabWindow();
    QQuickItem* i = item(name);
    const QPointF point = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
    QElapsedTimer t;
    std::atomic<bool> ready = false;
    std::atomic<qint64> at = -1;
    // Straight from the render thread: the swap's own time.
    auto c = QObject::connect(window(), &QQuickWindow::frameSwapped, window(), [&] {
      qint64 none = -1;
      if (ready) at.compare_exchange_strong(none, t.nsecsElapsed());
    }, Qt::DirectConnection);
    t.start();
    QTest::mouseClick(window(), Qt::LeftButton, {}, point.toPoint());
    const bool done = until([&] {
      if (!ready && shown()) ready = true;
      window()->update();
      return at >= 0;
    }, 120000);
    QObject::disconnect(c);
    std::printf("note %s: shown %d, frame %d after %.0f ms\n", qPrintable(name), int(ready), int(done),
                double(t.nsecsElapsed()) / 1e6);
    return at < 0 ? -1 : double(at) / 1e6;
  }

  // The UI thread's longest stall and the picture's longest freeze while `phase` runs,
  // as figures stall_<name>_ms and freeze_<name>_ms.
  void stallAndFreeze(const char* name, const std::function<void()>& phase) {
    testing_support::StallMeter stall;
    bench::PictureFreezeMeter freeze(window());
    StallLog log(name);
    phase();
    figure(qPrintable(QStringLiteral("stall_%1_ms").arg(QLatin1String(name))), double(stall.longestMs()));
    figure(qPrintable(QStringLiteral("freeze_%1_ms").arg(QLatin1String(name))), freeze.longestMs());
    std::printf("note %s: %d new pictures\n", name, freeze.pictures());
    for (const auto& [at, ms] : freeze.longFreezes())
      std::printf("note %s: picture still for %lld ms ending at %lld\n", name, ms, at);
  }
  // Quiet playback for 3 s, then a stall of the UI thread of 500 ms made on purpose, as
  // figures <where>_quiet and <where>_stall500.
  void quietAndStall(const QString& where) {
    // OSKELU_LARGE_LIBRARY_QUIET_MS lengthens the quiet playback, e.g. to span the test
    // stream's loops.
    const int quietMs = qEnvironmentVariableIntValue("OSKELU_LARGE_LIBRARY_QUIET_MS");
    stallAndFreeze(qPrintable(where + "_quiet"), [quietMs] { run(quietMs > 0 ? quietMs : 3000); });
    stallAndFreeze(qPrintable(where + "_stall500"), [] {
      run(500);
      QThread::msleep(500);
      run(1000);
    });
  }
  // The first channel's picture is on screen and changing.
  bool pictureGoes() {
    bench::PictureFreezeMeter seen(window());
    return until([&] { return seen.pictures() > 10; }, 120000);
  }
};

TEST_F(LargeLibrary, Figures) {
  if (!qEnvironmentVariable(kChildEnv).isEmpty()) GTEST_SKIP();
  // OSKELU_LARGE_LIBRARY_DATA names a folder to keep the library in between runs.
  QTemporaryDir temporary;
  const QString kept = qEnvironmentVariable(kDataEnv);
  struct {
    QString path() const { return where; }
    QString where;
  } folder{kept.isEmpty() ? temporary.path() : kept};
  QElapsedTimer made;
  made.start();
  if (!QFile::exists(folder.path() + "/guide.size")) {
    QDir().mkpath(folder.path());
    makeLibrary(folder.path());
  }
  if (HasFatalFailure()) return;
  QFile sizeFile(folder.path() + "/guide.size");
  ASSERT_TRUE(sizeFile.open(QIODevice::ReadOnly));
  const double xmlBytes = sizeFile.readAll().toDouble();
  const double m3uBytes = double(QFileInfo(folder.path() + "/list.m3u").size());
  std::printf("library: %d channels in %d groups (%.1f MB), guide of %d channels x %d programmes (%.1f MB gzipped, "
              "%.1f MB of XML), made in %.1f s\n",
              kChannels, kGroups, m3uBytes / 1e6, kGuideChannels, kProgrammes,
              double(QFileInfo(folder.path() + "/guide.xml.gz").size()) / 1e6, xmlBytes / 1e6, made.elapsed() / 1e3);
  std::map<QString, double> figures;
  // OSKELU_LARGE_LIBRARY_PARTS (comma-separated) runs only those parts.
  QStringList parts{"empty",          "desktop",        "add_desktop",     "add_tv",
                    "remove_desktop", "remove_tv",      "desktop_playing", "tv_playing"};
  if (const QString only = qEnvironmentVariable("OSKELU_LARGE_LIBRARY_PARTS"); !only.isEmpty())
    parts = only.split(u',');
  for (const QString& name : parts) {
    const QByteArray partName = name.toLatin1();
    const char* part = partName.constData();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildEnv, part);
    env.insert(kDataEnv, folder.path());
    // A real window under Xvfb, which draws frames by itself (this process runs offscreen).
    if (env.contains("DISPLAY")) env.insert("QT_QPA_PLATFORM", "xcb");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=LargeLibrary.Part"), QStringLiteral("--gtest_brief=1")});
    ASSERT_TRUE(child.waitForFinished(20 * 60 * 1000)) << part;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
      if (line.startsWith("note ")) std::printf("%s: %s\n", part, line.mid(5).constData());
      const QList<QByteArray> f = line.split(' ');
      if (f.size() == 3 && f[0] == "figure") figures[QString::fromLatin1(f[1])] = f[2].toDouble();
    }
    EXPECT_EQ(child.exitCode(), 0) << part;
  }
  auto get = [&](const char* name) { return figures.count(name) ? figures[name] : -1.0; };
  const double dataMb = (xmlBytes + m3uBytes) / 1e6;
  std::printf("grid first frame after the click:      %8.0f ms\n", get("grid_first_frame_ms"));
  std::printf("longest UI-thread stall, start:         %8.0f ms (empty library: %.0f ms)\n", get("stall_start_ms"),
              get("stall_start_empty_ms"));
  std::printf("longest UI-thread stall, guide load:    %8.0f ms\n", get("stall_guide_load_ms"));
  std::printf("longest UI-thread stall, guide store:   %8.0f ms\n", get("stall_guide_store_ms"));
  std::printf("longest UI-thread stall, grid opening:  %8.0f ms\n", get("stall_grid_ms"));
  std::printf("longest UI-thread stall, refresh:       %8.0f ms\n", get("stall_refresh_ms"));
  const double empty = get("rss_empty_mb");
  for (const char* name : {"rss_loaded_mb", "rss_refresh1_mb", "rss_refresh2_mb"}) {
    const double above = get(name) - empty;
    std::printf("memory %-16s %7.0f MB, %6.0f MB above the empty library's %5.0f MB: %.2f x the data (%.0f MB)\n",
                name + 4, get(name), above, empty, above / dataMb, dataMb);
  }
  std::printf("add playlist, Save to loaded channels: desktop %6.0f ms, TV %6.0f ms\n", get("add_desktop_ms"),
              get("add_tv_ms"));
  for (const char* ui : {"desktop", "tv"}) {
    const double before = get(qPrintable(QStringLiteral("rss_before_remove_%1_mb").arg(ui)));
    const double after = get(qPrintable(QStringLiteral("rss_removed_%1_mb").arg(ui)));
    if (after < 0) continue;  // the part did not run
    std::printf("memory, only playlist removed (%s): %6.0f MB with it, %6.0f MB after (%+.0f MB above the empty "
                "library's %.0f MB)\n",
                ui, before, after, after - empty, empty);
  }
  std::printf("a channel playing: the longest picture freeze beside the longest UI-thread stall\n");
  for (const auto& [name, label] :
       std::initializer_list<std::pair<const char*, const char*>>{{"page_quiet", "player page, quiet"},
                                                                  {"page_stall500", "player page, 500 ms stall"},
                                                                  {"page_guide_load", "player page, guide load"},
                                                                  {"mini_quiet", "mini player, quiet"},
                                                                  {"mini_stall500", "mini player, 500 ms stall"},
                                                                  {"mini_refresh", "mini player, refresh"},
                                                                  {"tv_guide_load", "TV full screen, guide load"},
                                                                  {"tv_quiet", "TV full screen, quiet"},
                                                                  {"tv_stall500", "TV full screen, 500 ms stall"}})
    std::printf("  %-30s freeze %6.0f ms, stall %6.0f ms\n", label,
                get(qPrintable(QStringLiteral("freeze_%1_ms").arg(QLatin1String(name)))),
                get(qPrintable(QStringLiteral("stall_%1_ms").arg(QLatin1String(name)))));
}

TEST_F(LargeLibrary, Part) {
  if (qEnvironmentVariable(kChildEnv).isEmpty()) GTEST_SKIP();
  serve(isPart("desktop_playing") || isPart("tv_playing"));
  // The start is watched from the window's first showing: before it nothing is on screen to
  // stand still.
  if (isPart("empty")) {
    startApp();
    {
      testing_support::StallMeter meter;
      StallLog log("start");
      ASSERT_TRUE(waitVisible("homeScreen"));
      run(3000);
      figure("stall_start_empty_ms", double(meter.longestMs()));
    }
    figure("rss_empty_mb", double(settledRss()) / 1e6);
    return;
  }
  if (isPart("desktop")) {
    prepareLibrary(server.url("/big.m3u").toString());
    startApp();
    {
      testing_support::StallMeter meter;
      StallLog log("start");
      ASSERT_TRUE(until([&] { return titles().size() >= kGroups; }, 600000));
      figure("stall_start_ms", double(meter.longestMs()));
    }
    {
      testing_support::StallMeter meter;
      StallLog log("guide load");
      ASSERT_TRUE(until([&] { return cacheWriting() || !cacheFile().isEmpty(); }, 600000));
      figure("stall_guide_load_ms", double(meter.longestMs()));
    }
    {
      testing_support::StallMeter meter;
      StallLog log("guide store");
      ASSERT_TRUE(until([&] { return !cacheWriting() && !cacheFile().isEmpty(); }, 600000));
      run(3000);  // what is let go after the store
      figure("stall_guide_store_ms", double(meter.longestMs()));
    }
    figure("rss_loaded_mb", double(settledRss()) / 1e6);
    {
      testing_support::StallMeter meter;
      StallLog log("grid");
      const double ms = clickToFrame("guideButton", [&] { return item("gridRow_0") != nullptr; });
      figure("grid_first_frame_ms", ms);
      run(1000);
      figure("stall_grid_ms", double(meter.longestMs()));
    }
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(waitVisible("homeScreen"));
    double worst = 0;
    for (int round = 1; round <= 2; ++round) {
      ASSERT_TRUE(click("settingsButton"));
      ASSERT_TRUE(waitVisible("refreshPlaylistRow"));
      const QDateTime before = cacheSeen().modified;
      testing_support::StallMeter meter;
      StallLog log("refresh");
      ASSERT_TRUE(click("refreshPlaylistRow"));
      ASSERT_TRUE(until([&] {
        const CacheSeen seen = cacheSeen();
        return !seen.writing && seen.modified > before;
      }, 600000));
      run(3000);
      worst = std::max(worst, double(meter.longestMs()));
      QTest::keyClick(window(), Qt::Key_Escape);
      ASSERT_TRUE(waitVisible("homeScreen"));
      figure(round == 1 ? "rss_refresh1_mb" : "rss_refresh2_mb", double(settledRss()) / 1e6);
    }
    figure("stall_refresh_ms", worst);
    return;
  }
  // The library and its guide in, then the only playlist removed in the interface's own
  // manager: what stays resident, beside an empty program's.
  if (isPart("remove_desktop") || isPart("remove_tv")) {
    const bool tv = isPart("remove_tv");
    const char* ui = tv ? "tv" : "desktop";
    prepareLibrary(server.url("/big.m3u").toString());
    if (tv) startTvApp();
    else startApp();
    ASSERT_TRUE(until([&] { return !cacheFile().isEmpty() && !cacheWriting(); }, 600000));
    run(3000);
    figure(tv ? "rss_before_remove_tv_mb" : "rss_before_remove_desktop_mb", double(settledRss()) / 1e6);
    if (tv) {
      ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
      ASSERT_TRUE(enterTvSection(5));  // the playlists section
      ASSERT_TRUE(waitFocusIn("tvOpenManager")) << focusPath().toStdString();
      key(Qt::Key_Select);
      ASSERT_TRUE(waitFocusIn("tvNameField")) << focusPath().toStdString();
      ASSERT_NO_FATAL_FAILURE(removeFirstOnTvManager());
      key(Qt::Key_Back);
    } else {
      ASSERT_TRUE(click("settingsButton"));
      ASSERT_TRUE(waitVisible("managePlaylistsRow"));
      ASSERT_TRUE(click("managePlaylistsRow"));
      ASSERT_TRUE(waitVisible("playlistManager"));
      ASSERT_TRUE(click("deletePlaylist_0"));
      ASSERT_TRUE(waitVisible("confirmDialog"));
      ASSERT_TRUE(click("dialogConfirm"));
      ASSERT_TRUE(until([&] { return !visible("playlist_0"); }, 60000));
    }
    std::printf("note %s: the playlist removed\n", ui);
    figure(tv ? "rss_removed_tv_mb" : "rss_removed_desktop_mb", double(settledRss()) / 1e6);
    return;
  }
  const QString address = server.url("/big.m3u").toString();
  if (isPart("add_desktop")) {
    startApp();
    ASSERT_TRUE(waitVisible("homeScreen"));
    ASSERT_TRUE(click("addListButton"));
    ASSERT_TRUE(waitVisible("playlistManager"));
    ASSERT_TRUE(click("addPlaylistButton"));
    ASSERT_TRUE(waitVisible("playlistForm"));
    QTest::qWait(50);
    type("Big");
    for (QChar c : address) keyClickApart(c.toLatin1());
    QElapsedTimer t;
    t.start();
    keyClickApart(Qt::Key_Return);
    // The form closes once the playlist is stored; the home lists the groups once the
    // channels are in.
    ASSERT_TRUE(until([&] { return !visible("playlistForm"); }, 600000));
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(until([&] { return visible("homeScreen") && titles().size() >= kGroups; }, 600000));
    figure("add_desktop_ms", double(t.elapsed()));
    return;
  }
  if (isPart("add_tv")) {
    startTvApp();
    ASSERT_NO_FATAL_FAILURE(openTvPlaylistFormFromStart());
    key(Qt::Key_Select);
    ASSERT_TRUE(waitFocusIn("tvKeyboard")) << focusPath().toStdString();
    ASSERT_TRUE(typeOnTvKeyboard("Big"));
    ASSERT_TRUE(waitFocusIn("tvNameField"));
    key(Qt::Key_Down);
    ASSERT_TRUE(waitFocusIn("tvUrlField"));
    key(Qt::Key_Select);
    ASSERT_TRUE(waitFocusIn("tvKeyboard"));
    ASSERT_TRUE(typeOnTvKeyboard(address));
    ASSERT_TRUE(waitFocusIn("tvUrlField"));
    key(Qt::Key_Down);
    ASSERT_TRUE(waitFocusIn("tvSaveButton"));
    QElapsedTimer t;
    t.start();
    key(Qt::Key_Select);
    // The form says the playlist was added once its channels are in.
    ASSERT_TRUE(until([&] { return focusIn("tvChoiceDialog"); }, 600000)) << focusPath().toStdString();
    figure("add_tv_ms", double(t.elapsed()));
    key(Qt::Key_Select);
    ASSERT_TRUE(waitFocusIn("tvPlaylistScreen"));
    key(Qt::Key_Back);
    ASSERT_TRUE(until([&] { return homeValue("groupLabels").toStringList().size() >= kGroups; }, 600000));
    return;
  }
  if (isPart("desktop_playing")) {
    prepareLibrary(server.url("/big.m3u").toString());
    startApp();
    ASSERT_TRUE(until([&] { return titles().size() >= kGroups; }, 600000));
    // The first channel, on the player page, while the guide still loads.
    ASSERT_TRUE(click("group_Group 0"));
    ASSERT_TRUE(until([&] { return titles().contains("Channel 0"); }, 60000));
    ASSERT_TRUE(click("channel_" + rows("key").value(int(titles().indexOf("Channel 0")))));
    ASSERT_TRUE(waitVisible("playerPage", 60000));
    ASSERT_TRUE(pictureGoes());
    stallAndFreeze("page_guide_load", [&] {
      ASSERT_TRUE(until([&] { return !cacheWriting() && !cacheFile().isEmpty(); }, 600000));
      run(3000);
    });
    quietAndStall("page");
    // The mini player over the home.
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(waitVisible("miniPlayer"));
    ASSERT_TRUE(pictureGoes());
    quietAndStall("mini");
    // A refresh, started in the settings and watched from the home, where its end lands.
    ASSERT_TRUE(click("settingsButton"));
    ASSERT_TRUE(waitVisible("refreshPlaylistRow"));
    const QDateTime before = cacheSeen().modified;
    ASSERT_TRUE(click("refreshPlaylistRow"));
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(waitVisible("miniPlayer"));
    stallAndFreeze("mini_refresh", [&] {
      ASSERT_TRUE(until([&] {
        const CacheSeen seen = cacheSeen();
        return !seen.writing && seen.modified > before;
      }, 600000));
      run(3000);
    });
    return;
  }
  if (isPart("tv_playing")) {
    prepareLibrary(server.url("/big.m3u").toString());
    startTvApp();
    ASSERT_TRUE(until([&] { return homeValue("groupLabels").toStringList().contains("Group 0"); }, 600000));
    // The first channel full screen by the remote's keys, while the guide still loads.
    ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
    key(Qt::Key_Right);
    ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
    ASSERT_TRUE(downToTvGroup("Group 0"));
    key(Qt::Key_Right);
    ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
    key(Qt::Key_Select);
    ASSERT_TRUE(until([&] { return homeValue("playerTitle").toString() == "Channel 0"; }, 60000))
        << homeValue("playerTitle").toString().toStdString();
    ASSERT_TRUE(playerTakesKeys());
    ASSERT_TRUE(pictureGoes());
    stallAndFreeze("tv_guide_load", [&] {
      ASSERT_TRUE(until([&] { return !cacheWriting() && !cacheFile().isEmpty(); }, 600000));
      run(3000);
    });
    quietAndStall("tv");
    return;
  }
  FAIL() << "no such part";
}

}  // namespace
}  // namespace oskelu::app
