// Loading a playlist into the library the way the program does: the document served
// from loopback, parsed, stored in the encrypted "channels" box and published.
// Prints, for a realistic 100,000-channel list and for 2,000,000 minimal entries:
// the longest time the event loop went without turning (a 5 ms timer measures the
// gaps), the peak memory of the load and the memory the loaded library keeps, as
// a multiple of the document and per channel.
//
//   library_bench [entries-of-the-minimal-list]      (Release build)
//   library_bench --child realistic|minimal <entries>  (one load, in a fresh process)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <malloc.h>

#include "core/models/record_adapters.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/playlist_notifier.h"
#include "core/services/http_client.h"
#include "core/state/clock.h"
#include "core/state/preferences.h"
#include "store/kest.h"
#include "store/kest_aes_cipher.h"
#include "testing/http_server.h"
#include "testing/peak_memory.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

using namespace oskelu;

namespace {

// The text depends only on `entries`, so each run gets the same document. Groups repeat every six
// entries: entry 7 has 7 % 6 = 1 and lands in "Sports".
QByteArray realistic(int entries) {
  static const char* const groups[] = {"News", "Sports", "Movies", "Kids", "Music", "Documentary"};
  QByteArray out = "#EXTM3U url-tvg=\"https://guide.example.net/epg.xml.gz\"\n";
  out.reserve(qsizetype(entries) * 200);
  char buf[512];
  for (int i = 0; i < entries; ++i) {
    // snprintf returns the length it wanted, not the length it wrote, and append() below copies
    // that many bytes. The fixed text, five int numbers and the longest group name stay well under
    // 512, so the two agree. Longer fields would need that sum checked again.
    int n = std::snprintf(buf, sizeof buf,
                          "#EXTINF:-1 tvg-id=\"ch%d.example\" tvg-name=\"Channel %d\" "
                          "tvg-logo=\"https://logos.example.net/%d.png\" group-title=\"%s\",Channel %d\n"
                          "https://streams.example.net/live/%d/index.m3u8\n",
                          i, i, i, groups[i % 6], i, i);
    out.append(buf, n);
  }
  return out;
}

// As many channels per byte as a document can ask for.
QByteArray minimal(int entries) {
  QByteArray out;
  // An entry with a six-digit number takes 9 + 6 + 1 + 6 + 1 = 23 bytes and one with seven digits
  // takes 25. Two million entries average just under 24, so the buffer does not have to grow and
  // copy itself on the way.
  out.reserve(qsizetype(entries) * 24);
  for (int i = 0; i < entries; ++i) out += "#EXTINF:," + QByteArray::number(i) + '\n' + QByteArray::number(i) + '\n';
  return out;
}

// Does one load and prints its raw figures for report() to turn into text. A shape other than
// "minimal" gives the realistic list.
int child(const QString& shape, int entries) {
  const QByteArray document = shape == QLatin1String("minimal") ? minimal(entries) : realistic(entries);
  testing_support::TempDir dir;
  testing_support::HttpServer server;
  if (!server.listen()) return 1;
  server.route("/list.m3u", testing_support::ServerResponse::text(document));

  store::KestImpl kest;
  kest.init(dir.path());
  core::registerRecordAdapters(kest);
  const QByteArray key(32, '\x42');
  auto playlists = kest.openBoxNow<core::IptvPlaylist>("playlists", std::make_shared<store::KestAesCipher>(key));
  auto channels = kest.openBoxNow<core::Channel>("channels", std::make_shared<store::KestAesCipher>(key));
  auto prefs = state::Preferences::openIn(dir.path());
  state::Container container({state::overrideWithValue(core::playlistBoxProvider, playlists),
                              state::overrideWithValue(core::channelBoxProvider, channels),
                              state::overrideWithValue(state::preferencesProvider, prefs)});
  auto playlist = std::make_shared<core::IptvPlaylist>(QStringLiteral("6f1c2a9e-7a0b-4f7e-9a51-0c3d2b1e8f47"),
                                                       QStringLiteral("Bench"), core::IptvPlaylistType::m3u,
                                                       server.url("/list.m3u").toString());
  playlists->putNow(playlist->id, playlist);
  // Taken before the baseline below, so that creating the notifier is not charged to the load.
  auto& notifier = container.notifier(core::channelsProvider);

  // Memory from here on is the load's: the document itself lives in the server.
  malloc_trim(0);
  // Read after the trim: freed heap pages still held from the set-up would raise this baseline,
  // and the load could then reuse them without showing any growth.
  const qint64 rssBefore = testing_support::statusBytes("VmRSS:");
  QFile reset(QStringLiteral("/proc/self/clear_refs"));
  // Writing 5 sets the kernel's VmHWM back to the current resident size; otherwise the peak could
  // be one reached while the document was built. The write is buffered until close().
  if (reset.open(QIODevice::WriteOnly)) reset.write("5");
  reset.close();

  QElapsedTimer sinceTick;
  qint64 longestGap = 0;
  QTimer ticker;
  ticker.setInterval(5);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    // The gap includes the timer's own interval: an idle loop shows about 5 ms, and one blocked
    // for 200 ms shows at least 200.
    longestGap = std::max(longestGap, sinceTick.restart());
  });
  QElapsedTimer total;
  total.start();
  sinceTick.start();
  ticker.start();
  testing_support::runTask(notifier.loadFromPlaylist(playlist), std::chrono::minutes(30));
  ticker.stop();
  const qint64 elapsed = total.elapsed();
  // Counts the stretch since the last tick, or a stall at the very end of the load would go
  // unseen.
  longestGap = std::max(longestGap, sinceTick.elapsed());
  const qint64 peak = testing_support::statusBytes("VmHWM:");
  malloc_trim(0);
  // The second trim keeps memory the load has already freed from counting as kept.
  const qint64 kept = testing_support::statusBytes("VmRSS:") - rssBefore;
  // report() picks these seven fields by position, so their order and the single spaces must
  // change in both places together.
  std::printf("%lld %lld %lld %lld %lld %lld %lld\n", qint64(document.size()),
              qint64(container.read(core::channelsProvider).size()), longestGap, elapsed, peak, rssBefore, kept);
  return 0;
}

bool report(const QString& self, const char* what, const QString& shape, int entries) {
  QProcess p;
  p.start(self, {QStringLiteral("--child"), shape, QString::number(entries)});
  if (!p.waitForFinished(-1) || p.exitCode() != 0) {
    std::fprintf(stderr, "%s: measurement failed: %s\n", what, p.readAllStandardError().constData());
    return false;
  }
  const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
  const double doc = f[0].toDouble(), n = f[1].toDouble();
  // The child sends peak and baseline as absolute sizes but `kept` already as growth, so only the
  // peak needs the subtraction. A peak of 900 MB over a baseline of 300 MB is reported as 600 MB,
  // or 6,000 bytes a channel for 100,000 channels.
  const double peak = f[4].toDouble() - f[5].toDouble(), kept = f[6].toDouble();
  std::printf("%s: %.0f channels, document %.1f MB\n", what, n, doc / 1e6);
  std::printf("  longest event-loop stall: %lld ms (whole load %.1f s)\n", f[2].toLongLong(), f[3].toDouble() / 1e3);
  std::printf("  peak memory of the load:  %.0f MB, %.1f x the document, %.0f bytes a channel\n", peak / 1e6,
              peak / doc, peak / n);
  std::printf("  loaded library keeps:     %.0f MB, %.1f x the document, %.0f bytes a channel\n", kept / 1e6,
              kept / doc, kept / n);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 4 && args[1] == QLatin1String("--child")) return child(args[2], args[3].toInt());
  // The argument resizes the minimal list only; the realistic one stays at 100,000 entries.
  const int minimalEntries = args.size() >= 2 ? args[1].toInt() : 2000000;
  const QString self = app.applicationFilePath();
  bool ok = report(self, "realistic list", QStringLiteral("realistic"), 100000);
  // report() stands left of && so that the second measurement runs even when the first has failed.
  ok = report(self, "minimal entries", QStringLiteral("minimal"), minimalEntries) && ok;
  return ok ? 0 : 1;
}
