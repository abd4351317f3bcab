// Start-up to the home's first frame: 100,000 stored channels against an empty library,
// and the empty library against a bare Qt Quick window showing one text. Every start is
// a fresh process (this program run again with --start), timed by the parent from
// launch to the swap of the child's frame, so each one pays for loading, the store and
// the first frame alike. Then frame times while flinging the 100,000-row list, and
// where the slowest of those frames' time went.
// Run through bench/startup/run.sh (Xvfb and a private keyring).
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLibrary>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/quick_find.h"
#include "bench/frame_phases.h"
#include "core/models/record_adapters.h"
#include "core/services/secure_store.h"
#include "core/state/preferences.h"
#include "engine/engine.h"
#include "engine/view_controller.h"
#include "store/kest.h"
#include "testing/run_task.h"

using namespace oskelu;

namespace {

const int kChannels = qEnvironmentVariableIsSet("BENCH_CHANNELS") ? qEnvironmentVariableIntValue("BENCH_CHANNELS") : 100'000;
const int kRuns = qEnvironmentVariableIsSet("BENCH_RUNS") ? qEnvironmentVariableIntValue("BENCH_RUNS") : 5;
constexpr int kFrames = 300;
const qint64 kTimeoutMs = qEnvironmentVariableIsSet("BENCH_TIMEOUT_MS") ? qEnvironmentVariableIntValue("BENCH_TIMEOUT_MS") : 120'000;

// Stores a playlist of `count` channels, made active, as an earlier run would.
void seed(const QString& home, int count) {
  const QString documents = home + "/Documents";
  const QString support = home + "/.local/share/Oskelu/Oskelu";
  QDir().mkpath(documents);
  QDir().mkpath(support);
  store::KestImpl kest;
  kest.init(documents);
  core::registerRecordAdapters(kest);
  auto secrets = std::make_shared<core::KeychainSecretStore>();
  auto prefs = state::Preferences::openIn(support);
  auto playlists = testing_support::runTask(core::SecureStore::openEncryptedPlaylistsBox(kest, secrets, prefs));
  auto channels = testing_support::runTask(core::SecureStore::openEncryptedChannelsBox(kest, secrets, prefs));
  if (count > 0) {
    auto p = std::make_shared<core::IptvPlaylist>("bench", "Bench", core::IptvPlaylistType::m3u,
                                                  "http://127.0.0.1:9/list.m3u");
    testing_support::runTask(playlists->put(p->id, p));
    testing_support::runTask(prefs->setString("active_playlist_id", "bench"));
    std::vector<std::pair<store::Key, std::shared_ptr<core::Channel>>> all;
    all.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
      const QString id = QStringLiteral("bench_%1").arg(i);
      // One big group so that the fling runs over every row; positions as a loader keeps them.
      all.emplace_back(id, std::make_shared<core::Channel>(
                               id, QStringLiteral("Channel %1").arg(i), QStringLiteral("http://127.0.0.1:9/%1").arg(i),
                               "bench", std::nullopt, QStringLiteral("All"), std::nullopt, false, std::nullopt, 0, i));
    }
    testing_support::runTask(channels->putAll(std::move(all)));
  }
  testing_support::runTask(playlists->close());
  testing_support::runTask(channels->close());
}

// A child's environment: its own home folder, when given.
QProcessEnvironment environmentIn(const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!home.isEmpty()) {
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CONFIG_HOME", home + "/.config");
  }
  return env;
}

// A child's start in steps, milliseconds from main(): where the time to the frame goes.
// Marked from the render thread too (the first frame's swap).
QElapsedTimer sinceMain;
std::mutex marksLock;
std::vector<std::pair<const char*, double>> marks;
void mark(const char* step) {
  std::lock_guard lock(marksLock);
  marks.emplace_back(step, sinceMain.nsecsElapsed() / 1e6);
}

// CPU time of this process so far (all its threads), in milliseconds: the work a start
// cost, which a busy machine stretches far less than the wall time.
double processCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// CPU time of the UI thread so far, in milliseconds: the start's critical path as work done,
// without the time it waited for a core. Read from any thread.
pthread_t uiThread = pthread_self();
double uiThreadCpuMs() {
  clockid_t clock;
  timespec t{};
  if (pthread_getcpuclockid(uiThread, &clock) != 0 || clock_gettime(clock, &t) != 0) return 0;
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Pages this process has faulted in so far: loading and first touches of memory, which cost
// most where faulting memory is slow.
long pageFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}

// Whether libmpv is in this process: the program loads it after the home's first frame.
bool mediaEngineLoaded() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libmpv.so");
}

// Whether libmpv was loaded when untilFrameAfter's frame went out.
std::atomic<bool> libmpvAtFrame{false};
std::atomic<bool> firstSwap{false};

// The monotonic clock, the same in every process: the parent times a start from its
// launch to the moment the child's frame was swapped, not to when the child got round
// to saying so (its event loop may run on a while after the swap).
qint64 steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
std::atomic<qint64> frameSwapNs{0};

// Runs the loop until `ready`, then until the window has shown a frame drawn after that.
bool untilFrameAfter(QQuickWindow* window, const std::function<bool()>& ready) {
  QElapsedTimer clock;
  clock.start();
  std::atomic<bool> isReady = false, drawn = false;
  auto c = QObject::connect(
      window, &QQuickWindow::frameSwapped, window,
      [&] {
        if (!firstSwap.exchange(true)) mark("first frame");
        // Checked at the swap: the program starts loading libmpv right after it.
        if (!isReady || drawn) return;
        frameSwapNs = steadyNs();
        mark("frame");
        libmpvAtFrame = mediaEngineLoaded();
        drawn = true;
        // Wakes the loop below, which sleeps until something happens.
        QMetaObject::invokeMethod(window, [] {}, Qt::QueuedConnection);
      },
      Qt::DirectConnection);
  // Waiting, not polling: a loop that spins takes a core from the start it times.
  QTimer tick;
  tick.start(50);
  while (!drawn && clock.elapsed() < kTimeoutMs) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!isReady && ready()) {
      mark("ready");
      isReady = true;
      window->update();
    }
  }
  QObject::disconnect(c);
  return drawn;
}

std::unique_ptr<engine::ViewController> startApp() {
  engine::EngineProject project;
  project.applicationLibraryPath = QStringLiteral("data/app.so");
  auto engine = std::make_unique<engine::Engine>(project);
  mark("engine made");
  // Loaded here first, as the view controller loads it, so that loading the library is a
  // step of its own; the controller then finds it loaded.
  QLibrary library(engine::EngineProject::resolve(project.applicationLibraryPath));
  library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
  library.load();
  mark("library loaded");
  auto vc = std::make_unique<engine::ViewController>(std::move(engine), QSize(1280, 720));
  mark("window made");
  if (!vc->run()) return nullptr;
  mark("entry returned");
  vc->view()->show();
  return vc;
}

QQuickItem* find(QQuickWindow* w, const char* name) { return app::test::findItem(w->contentItem(), name); }

bool homeShows(QQuickWindow* w, bool withChannels) {
  QQuickItem* i = find(w, withChannels ? "channelList" : "homeEmptyState");
  return i && i->isVisible() && (!withChannels || i->property("count").toInt() > 0);
}

// Child: one start, "frame" on stdout at the first frame of the home (or of the text),
// with "libmpv" after it when libmpv was loaded by then.
int childStart(const QString& what) {
  std::unique_ptr<engine::ViewController> vc;
  // Made only for the bare start: a view and its QML engine are start-up work that the
  // program's own starts must not be charged with.
  std::unique_ptr<QQuickView> bare;
  bool ok = false;
  if (what == QLatin1String("bare")) {
    bare = std::make_unique<QQuickView>();
    bare->resize(1280, 720);
    bare->setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent component(bare->engine());
    component.setData("import QtQuick\nRectangle { color: 'white'; Text { anchors.centerIn: parent; text: 'Oskelu' } }",
                      QUrl());
    bare->setContent(QUrl(), &component, component.create());
    mark("text made");
    bare->show();
    ok = untilFrameAfter(bare.get(), [] { return true; });
  } else {
    vc = startApp();
    const bool withChannels = what == QLatin1String("full");
    QQuickItem* root = vc ? find(vc->view(), "iptvApp") : nullptr;
    bool gateDone = false;
    ok = vc && untilFrameAfter(vc->view(), [&] {
           if (!gateDone && root && root->property("done").toBool()) {
             mark("home made");
             gateDone = true;
           }
           return homeShows(vc->view(), withChannels);
         });
  }
  if (!ok) {
    std::printf("failed\n");
    std::fflush(stdout);
    std::_Exit(1);
  }
  // "frame", then each step as "name=ms;" from main() and the CPU time to the frame.
  std::string said = libmpvAtFrame ? "frame libmpv " : "frame ";
  {
    std::lock_guard lock(marksLock);
    for (const auto& [step, ms] : marks) said += std::string(step) + "=" + std::to_string(ms) + ";";
  }
  said += "cpu=" + std::to_string(processCpuMs()) + ";ui=" + std::to_string(uiThreadCpuMs()) +
          ";faults=" + std::to_string(pageFaults()) + ";swap=" + std::to_string(frameSwapNs.load()) + ";\n";
  std::fputs(said.c_str(), stdout);
  std::fflush(stdout);
  // Leaving at once: tearing down is not start-up.
  std::_Exit(0);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Child: frame intervals while the open 100,000-row group is flung again and again.
int childFling() {
  auto vc = startApp();
  QQuickWindow* w = vc ? vc->view() : nullptr;
  if (!w || !untilFrameAfter(w, [&] { return homeShows(w, true); })) return 1;
  QQuickItem* group = find(w, "group_All");
  QQuickItem* list = find(w, "channelList");
  if (!group || !list) {
    std::printf("fling: the list did not show\n");
    return 1;
  }
  QMetaObject::invokeMethod(group, "clicked");
  QElapsedTimer clock;
  clock.start();
  while (list->property("count").toInt() < kChannels && clock.elapsed() < kTimeoutMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // A plain event loop, as the program runs: polling in a loop of its own would keep a
  // core busy beside the render thread and time that as well.
  QEventLoop loop;
  bench::FramePhases phases(w);
  std::vector<qint64> swaps;
  std::mutex swapsLock;  // frames are swapped on the render thread
  auto c = QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] {
        std::lock_guard lock(swapsLock);
        swaps.push_back(clock.nsecsElapsed());
        if (swaps.size() > size_t(kFrames)) loop.quit();
      }, Qt::DirectConnection);
  bool down = true;
  QTimer again;
  again.setInterval(5);
  QObject::connect(&again, &QTimer::timeout, [&] {
    if (list->property("flicking").toBool()) return;
    // Back and forth, so the fling never rests at an end.
    if (list->property("atYEnd").toBool()) down = false;
    if (list->property("atYBeginning").toBool()) down = true;
    QMetaObject::invokeMethod(list, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, down ? -8000 : 8000));
  });
  again.start();
  QTimer::singleShot(2 * kTimeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  again.stop();
  QObject::disconnect(c);
  std::lock_guard lock(swapsLock);
  std::vector<double> intervals;
  for (size_t i = 1; i < swaps.size(); ++i) intervals.push_back((swaps[i] - swaps[i - 1]) / 1e6);
  if (intervals.empty()) return 1;
  std::printf("fling over %d rows: %zu frames, median %.2f ms, worst %.2f ms\n", kChannels, intervals.size(),
              median(intervals), *std::max_element(intervals.begin(), intervals.end()));
  bench::FramePhases::printWorst("fling", phases.frames());
  std::fflush(stdout);
  std::_Exit(0);
}

// Parent: launches one start and times it to the child's report.
bool libmpvAtFirstFrame = false;

// Each kind of start's steps over the runs: milliseconds from launch.
std::map<QString, std::vector<std::pair<QString, std::vector<double>>>> stepsOf;

// What a start cost in all, as the child reports it after its steps: not times from launch.
const std::vector<std::pair<QLatin1String, QString>> kTotals{
    {QLatin1String("cpu"), QStringLiteral("CPU time")},
    {QLatin1String("ui"), QStringLiteral("UI thread CPU")},
    {QLatin1String("faults"), QStringLiteral("page faults")}};

bool isTotal(const QString& name) {
  return std::any_of(kTotals.begin(), kTotals.end(), [&](const auto& t) { return t.second == name; });
}

void keepSteps(const QString& what, double total, const QByteArray& line) {
  // "frame [libmpv] name=ms;..." from the child's main(), which began `total - frame`
  // after the launch.
  std::vector<std::pair<QString, double>> steps, totals;
  double frame = -1;
  QByteArray fields = line.mid(line.indexOf(' ') + 1);
  if (fields.startsWith("libmpv ")) fields = fields.mid(7);
  for (const QByteArray& field : fields.split(';')) {
    const qsizetype eq = field.indexOf('=');
    if (eq < 0) continue;
    const QString name = QString::fromUtf8(field.left(eq).trimmed());
    const double value = field.mid(eq + 1).toDouble();
    auto t = std::find_if(kTotals.begin(), kTotals.end(), [&](const auto& k) { return k.first == name; });
    if (t != kTotals.end()) totals.emplace_back(t->second, value);
    else steps.emplace_back(name, value);
    if (name == QLatin1String("frame")) frame = value;
  }
  if (frame < 0) return;
  const double launch = total - frame;
  std::vector<std::pair<QString, double>> fromLaunch{{QStringLiteral("main"), launch}};
  for (const auto& [name, ms] : steps) fromLaunch.emplace_back(name, launch + ms);
  fromLaunch.insert(fromLaunch.end(), totals.begin(), totals.end());
  auto& kept = stepsOf[what];
  for (const auto& [name, ms] : fromLaunch) {
    auto it = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return k.first == name; });
    if (it == kept.end()) it = kept.insert(kept.end(), {name, {}});
    it->second.push_back(ms);
  }
}

// The median of one kept step or total of a kind of start; 0 when there is none.
double keptMedian(const QString& what, const QString& name) {
  for (const auto& [n, values] : stepsOf[what])
    if (n == name && !values.empty()) return median(values);
  return 0;
}

std::optional<double> timedStart(const QString& what, const QString& home, bool keep = true) {
  QProcess child;
  child.setProcessEnvironment(environmentIn(home));
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer clock;
  clock.start();
  const qint64 launchedNs = steadyNs();
  child.start(QCoreApplication::applicationFilePath(), {"--start", what});
  std::optional<double> ms;
  QByteArray said;
  while (!said.contains('\n') && clock.elapsed() < kTimeoutMs) {
    if (!child.waitForReadyRead(int(kTimeoutMs - clock.elapsed()))) break;
    said += child.readAll();
  }
  QByteArray line = said.left(said.indexOf('\n'));
  if (line.startsWith("frame")) {
    // "swap=<ns>;" last: when the frame went out, on the clock the launch was read from.
    const qsizetype at = line.lastIndexOf(";swap=");
    const qint64 swapNs = at < 0 ? 0 : line.mid(at + 6).chopped(1).toLongLong();
    line.truncate(at < 0 ? line.size() : at + 1);
    ms = swapNs > launchedNs ? (swapNs - launchedNs) / 1e6 : clock.nsecsElapsed() / 1e6;
  }
  if (said.contains("libmpv")) libmpvAtFirstFrame = true;
  if (ms && keep) keepSteps(what, *ms, line);
  child.waitForFinished(10'000);
  if (child.state() != QProcess::NotRunning) child.kill();
  if (!ms) std::printf("%s: no frame\n", qPrintable(what));
  return ms;
}

void printSteps(const QString& what, const char* title) {
  std::printf("  %s, median ms from launch:", title);
  std::vector<std::pair<double, QString>> steps;
  for (const auto& [name, values] : stepsOf[what])
    if (!isTotal(name)) steps.emplace_back(median(values), name);
  // In the order they came, then what the start cost in all.
  std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [ms, name] : steps) std::printf(" %s %.0f;", qPrintable(name), ms);
  for (const auto& t : kTotals) std::printf(" %s %.0f;", qPrintable(t.second), keptMedian(what, t.second));
  std::printf("\n");
}

// One start against another in the work each cost, which load stretches far less than
// the time: CPU time of all threads and of the UI thread, and page faults.
void printWork(const QString& what, const QString& against, const char* title) {
  std::printf("  %s:", title);
  for (const auto& t : kTotals) {
    const double a = keptMedian(what, t.second), b = keptMedian(against, t.second);
    std::printf(" %s %.0f against %.0f, %.2f x;", qPrintable(t.second), a, b, b > 0 ? a / b : 0.0);
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  sinceMain.start();
  QGuiApplication app(argc, argv);
  mark("application made");
  const QStringList args = app.arguments();
  if (args.size() >= 3 && args[1] == QLatin1String("--start")) return childStart(args[2]);
  if (args.size() >= 2 && args[1] == QLatin1String("--fling")) return childFling();

  // Homes to profile one start in: BENCH_HOMES=<folder> seeds <folder>/full and
  // <folder>/empty and stops; then HOME=<folder>/full startup_bench --start full.
  if (qEnvironmentVariableIsSet("BENCH_HOMES")) {
    const QString homes = qEnvironmentVariable("BENCH_HOMES");
    seed(homes + "/full", kChannels);
    seed(homes + "/empty", 0);
    return 0;
  }
  QTemporaryDir full, empty;
  seed(full.path(), kChannels);
  seed(empty.path(), 0);
  std::printf("seeded %d channels\n", kChannels);
  std::fflush(stdout);
  // One start of each first: the QML cache, fonts and file cache are then warm for all alike.
  timedStart("full", full.path(), false);
  timedStart("empty", empty.path(), false);
  timedStart("bare", {}, false);
  std::vector<double> withChannels, withNone, bare;
  for (int i = 0; i < kRuns; ++i) {
    if (auto ms = timedStart("full", full.path())) withChannels.push_back(*ms);
    if (auto ms = timedStart("empty", empty.path())) withNone.push_back(*ms);
    if (auto ms = timedStart("bare", {})) bare.push_back(*ms);
  }
  if (withChannels.empty() || withNone.empty() || bare.empty()) return 1;
  const double a = median(withChannels), b = median(withNone), c = median(bare);
  std::printf("start to the home's first frame (median of %d): %d channels %.1f ms, empty library %.1f ms: "
              "%.2f x (target at most 1.2)\n",
              kRuns, kChannels, a, b, a / b);
  std::printf("empty library %.1f ms against a bare Qt Quick window with one text %.1f ms: %.2f x (target at most 1.35)\n",
              b, c, b / c);
  std::printf("the same in work done to the frame (medians):\n");
  printWork("full", "empty", QByteArray::number(kChannels).append(" channels against the empty library").constData());
  printWork("empty", "bare", "empty library against the bare window");
  std::printf("where the time to the frame goes (CPU time: the process's threads, to the frame; UI thread CPU: "
              "its share on the UI thread):\n");
  printSteps("bare", "bare window");
  printSteps("empty", "empty library");
  printSteps("full", QByteArray::number(kChannels).append(" channels").constData());
  std::printf("libmpv loaded by the home's first frame: %s\n", libmpvAtFirstFrame ? "yes" : "no");
  std::fflush(stdout);

  QProcess fling;
  fling.setProcessEnvironment(environmentIn(full.path()));
  fling.setProcessChannelMode(QProcess::ForwardedChannels);
  fling.start(QCoreApplication::applicationFilePath(), {"--fling"});
  fling.waitForFinished(int(3 * kTimeoutMs));
  return fling.exitCode();
}
