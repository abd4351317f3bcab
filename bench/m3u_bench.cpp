// Parse speed and peak memory of the M3U parser on a generated playlist, and
// the same file through a reference JavaScript parser for comparison.
//
//   m3u_bench generate <file> [entries]   write the playlist (100,000 entries by default)
//   m3u_bench <file> [node-modules-dir]   measure and print the figures, then the
//                                         peak memory of 2,000,000 minimal entries
//
// Memory is measured in a child process of its own, so that nothing allocated
// before the parse (or by an earlier run) hides in the peak.

#include "core/services/m3u_parser.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <sys/mman.h>

using oskelu::core::M3uParser;
using oskelu::core::M3uParseResult;

namespace {

constexpr int kRuns = 7;

// Peak resident set size of this process, in bytes.
qint64 peakRss() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
        }
    }
    return -1;
}

// Entries modelled on published playlists: five attributes, the name repeated
// after the comma, some non-ASCII names, option lines and a few duplicates.
int generate(const QString& path, int entries) {
    static const char* const groups[] = {"News", "Sports", "Movies", "Kids", "Music", "Documentary",
                                         "Entertainment", "Lifestyle", "Regional", "International"};
    static const char* const names[] = {"Channel", "Télé Info", "Sport Extra", "\xe3\x83\x86\xe3\x83\xac\xe3\x83\x93",
                                        "Cinema Club", "Kids Zone", "Musik Welle", "Docu World"};
    static const char* const countries[] = {"us", "uk", "fr", "de", "jp", "it", "br", "in"};
    QByteArray out = "#EXTM3U url-tvg=\"https://guide.example.net/epg.xml.gz\"\n";
    out.reserve(qsizetype(entries) * 215);
    char buf[1024];
    for (int i = 0; i < entries; ++i) {
        const int n = i % 97 == 96 ? i - 1 : i;   // about 1 % duplicates
        const char* cc = countries[n % 8];
        const char* name = names[n % 8];
        const char* group = groups[(n / 8) % 10];
        int len = std::snprintf(buf, sizeof buf,
                                "#EXTINF:-1 tvg-id=\"%s%d.%s\" tvg-name=\"%s %d\" tvg-logo=\"https://logos.example.net/%s/%d.png\" "
                                "tvg-chno=\"%d\" group-title=\"%s\",%s %d\n",
                                "ch", n, cc, name, n, cc, n, n, group, name, n);
        out.append(buf, len);
        if (n % 10 == 3) {
            out.append("#EXTVLCOPT:http-user-agent=Mozilla/5.0\n");
        }
        len = std::snprintf(buf, sizeof buf, "https://streams.example.net/live/%s/%d/index.m3u8\n", cc, n);
        out.append(buf, len);
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(out) != out.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("wrote %s: %d entries, %.1f MB\n", qPrintable(path), entries, double(out.size()) / 1e6);
    return 0;
}

// Hostile but well-formed: entries with nothing but a name and an address, so
// that the channel records outweigh the document as much as they can.
int generateMinimal(const QString& path, int entries) {
    QByteArray out;
    out.reserve(qsizetype(entries) * 24);
    for (int i = 0; i < entries; ++i) {
        out += "#EXTINF:," + QByteArray::number(i) + '\n' + QByteArray::number(i) + '\n';
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(out) == out.size() ? 0 : 1;
}

// Child: peak memory and time of the first parse in a fresh process, then the
// best of several runs (none when `timed` is false). The parser is
// single-threaded, so this is one core's work.
int measure(const QString& path, bool timed) {
    const qint64 before = peakRss();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray bytes = f.readAll();
    const qint64 loaded = peakRss();
    const QString playlistId = QStringLiteral("6f1c2a9e-7a0b-4f7e-9a51-0c3d2b1e8f47");

    QElapsedTimer timer;
    timer.start();
    qint64 channels = 0;
    {
        const M3uParseResult r = M3uParser::parseContent(QByteArrayView(bytes), playlistId);
        channels = qint64(r.channels.size());
    }
    const qint64 first = timer.nsecsElapsed();
    qint64 best = 0;
    const qint64 peak = peakRss();
    // Keep freed memory in the process from here on, so that the timed runs
    // measure the parser's own work rather than the kernel handing out pages.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    for (int i = 0; timed && i <= kRuns; ++i) {
        timer.restart();
        const M3uParseResult r = M3uParser::parseContent(QByteArrayView(bytes), playlistId);
        if (i > 0) {   // the first pass only warms the heap
            best = i == 1 ? timer.nsecsElapsed() : std::min(best, timer.nsecsElapsed());
        }
    }
    std::printf("%lld %lld %lld %lld %lld %lld\n", qint64(bytes.size()), channels, best, peak - loaded, peak - before,
                first);
    return 0;
}

// Milliseconds to fault in 100 MB of fresh memory: what a cold parse pays on top
// of its own work (large on virtual machines).
double freshMemoryCost() {
    constexpr size_t n = 100u << 20;
    QElapsedTimer timer;
    timer.start();
    void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        return -1;
    }
    for (size_t i = 0; i < n; i += 4096) {
        static_cast<volatile char*>(p)[i] = 1;
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    munmap(p, n);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("generate")) {
        return generate(args[2], args.size() >= 4 ? args[3].toInt() : 100000);
    }
    if (args.size() >= 3 && (args[1] == QLatin1String("--child") || args[1] == QLatin1String("--child-memory"))) {
        return measure(args[2], args[1] == QLatin1String("--child"));
    }
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: m3u_bench generate <file> [entries] | m3u_bench <file> [node-modules-dir]\n");
        return 2;
    }
    const QString file = args[1];

    QProcess child;
    child.start(app.applicationFilePath(), {QStringLiteral("--child"), file});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::fprintf(stderr, "measurement failed: %s\n", child.readAllStandardError().constData());
        return 1;
    }
    const QList<QByteArray> fig = child.readAllStandardOutput().trimmed().split(' ');
    const double size = fig[0].toDouble();
    const double ns = fig[2].toDouble();
    const double mbps = size / 1e6 / (ns / 1e9);
    const double memRatio = fig[3].toDouble() / size;
    const double totalRatio = fig[4].toDouble() / size;
    std::printf("input:        %.1f MB, %lld channels\n", size / 1e6, fig[1].toLongLong());
    std::printf("parse:        %.1f ms, %.0f MB/s (best of %d, one thread)\n", ns / 1e6, mbps, kRuns);
    std::printf("first parse:  %.1f ms, %.0f MB/s (fresh process: every page of the result is new;\n"
                "              faulting in 100 MB of fresh memory takes %.0f ms here)\n",
                fig[5].toDouble() / 1e6, size / 1e6 / (fig[5].toDouble() / 1e9), freshMemoryCost());
    std::printf("peak memory:  %.1f MB growth during the parse, %.2f x the file size\n", fig[3].toDouble() / 1e6,
                memRatio);
    std::printf("              %.1f MB growth with the input itself, %.2f x the file size\n",
                fig[4].toDouble() / 1e6, totalRatio);

    // The hostile shape: as many channel records per byte as a document can ask for.
    {
        constexpr int kMinimal = 2000000;
        QTemporaryDir dir;
        const QString minimal = dir.filePath(QStringLiteral("minimal.m3u"));
        QProcess hostile;
        if (generateMinimal(minimal, kMinimal) != 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(minimal));
            return 1;
        }
        hostile.start(app.applicationFilePath(), {QStringLiteral("--child-memory"), minimal});
        if (!hostile.waitForFinished(-1) || hostile.exitCode() != 0) {
            std::fprintf(stderr, "hostile measurement failed\n");
            return 1;
        }
        const QList<QByteArray> h = hostile.readAllStandardOutput().trimmed().split(' ');
        const double hSize = h[0].toDouble();
        std::printf("hostile:      %d minimal entries, %.1f MB: %.1f MB growth during the parse, %.2f x the file size\n"
                    "              (%.0f bytes per channel; with the input itself %.2f x)\n",
                    kMinimal, hSize / 1e6, h[3].toDouble() / 1e6, h[3].toDouble() / hSize,
                    h[3].toDouble() / h[1].toDouble(), h[4].toDouble() / hSize);
    }

    if (args.size() >= 3) {
        const QString script = QCoreApplication::applicationDirPath() + QStringLiteral("/m3u_bench_node.js");
        QProcess node;
        node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        node.start(QStringLiteral("node"), {script, file, args[2], QString::number(kRuns)});
        if (!node.waitForFinished(-1) || node.exitCode() != 0) {
            std::fprintf(stderr, "node run failed\n");
            return 1;
        }
        const QList<QByteArray> js = node.readAllStandardOutput().trimmed().split(' ');
        const double jsNs = js[0].toDouble();
        std::printf("reference:    %.1f ms, %.0f MB/s, %lld items (iptv-playlist-parser, best of %d)\n", jsNs / 1e6,
                    size / 1e6 / (jsNs / 1e9), js[1].toLongLong(), kRuns);
        std::printf("speed ratio:  %.1f x faster\n", jsNs / ns);
    }
    return 0;
}
