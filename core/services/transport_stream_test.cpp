// Telling a stream from what a provider sends in its place, and the length of a
// recording from its timestamps: real ffmpeg streams, cut and joined as recordings are.
#include <QFile>
#include <gtest/gtest.h>

#include "core/services/transport_stream.h"
#include "testing/stream_fixture.h"
#include "testing/temp_dir.h"

namespace oskelu::core::ts {
namespace {

QByteArray packets(int n) {
  QByteArray out;
  for (int i = 0; i < n; ++i) out += kSyncByte + QByteArray(kPacketSize - 1, char(i));
  return out;
}

TEST(TransportStreamProbe, TellsStreamsFromPagesAndPlaylists) {
  const QByteArray stream = packets(4);
  const struct {
    const char* name;
    QByteArray head;
    bool complete;
    Kind kind;
    qsizetype offset;
  } cases[] = {
      {"stream", stream, false, Kind::TransportStream, 0},
      {"stream after junk", QByteArray("\r\n\0\0\x01", 5) + stream, false, Kind::TransportStream, 5},
      {"first packets of a stream", stream.left(300), false, Kind::NeedMore, 0},
      {"html page", "<!DOCTYPE html><html><body>Account expired</body></html>", true, Kind::NotMedia, 0},
      {"long text", QByteArray(4000, 'x'), false, Kind::NotMedia, 0},
      {"text with a stray sync byte", "G" + QByteArray(600, '.'), false, Kind::NotMedia, 0},
      {"empty body", "", true, Kind::NotMedia, 0},
      {"two packets and the end", stream.left(2 * kPacketSize), true, Kind::NotMedia, 0},
      {"hls playlist", "#EXTM3U\n#EXT-X-TARGETDURATION:6\nseg1.ts\n", true, Kind::Playlist, 0},
      {"playlist after bom and blank lines", "\xEF\xBB\xBF\r\n\n  #EXTM3U\n", true, Kind::Playlist, 0},
      {"start of a playlist", "#EXT", false, Kind::NeedMore, 0},
      {"start of a page", "<!DOC", false, Kind::NeedMore, 0},
  };
  for (const auto& c : cases) {
    const Probe p = probe(c.head, c.complete);
    EXPECT_EQ(p.kind, c.kind) << c.name;
    if (c.kind == Kind::TransportStream) {
      EXPECT_EQ(p.offset, c.offset) << c.name;
    }
  }
}

TEST(TransportStreamTimeline, LengthComesFromTheStreamsOwnTimestamps) {
  const QByteArray ten = testing_support::testStreamBytes({.seconds = 10, .width = 160, .height = 120, .fps = 25});
  Timeline whole;
  whole.feed(ten);
  ASSERT_TRUE(whole.lengthMs());
  EXPECT_NEAR(double(*whole.lengthMs()), 10'000, 200);

  // Fed in odd pieces, as chunks arrive from a socket.
  Timeline pieces;
  for (qsizetype at = 0; at < ten.size(); at += 1009) pieces.feed(QByteArrayView(ten).sliced(at, std::min<qsizetype>(1009, ten.size() - at)));
  EXPECT_EQ(pieces.lengthMs(), whole.lengthMs());

  // Two connections in one file: timestamps start again, and the first one was cut in the
  // middle of a packet. Both parts count; the jump between them does not.
  const QByteArray firstPart = ten.left(ten.size() / 2 + 100);
  Timeline joined;
  joined.feed(firstPart + ten);
  ASSERT_TRUE(joined.lengthMs());
  EXPECT_NEAR(double(*joined.lengthMs()), 15'000, 400);

  Timeline none;
  none.feed(packets(50));
  EXPECT_FALSE(none.lengthMs()) << "packets without timestamps say nothing";
}

TEST(TransportStreamScan, ScansAFileAndRefusesWhatIsNotAStream) {
  testing_support::TempDir dir;
  const auto write = [&](const char* name, const QByteArray& bytes) {
    const QString path = dir.path() + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  };
  const QByteArray four = testing_support::testStreamBytes({.seconds = 4, .width = 160, .height = 120, .fps = 25});
  const FileScan stream = scanFile(write("a.ts", four + four + four));
  EXPECT_TRUE(stream.transportStream);
  ASSERT_TRUE(stream.lengthMs);
  EXPECT_NEAR(double(*stream.lengthMs), 12'000, 300);

  QByteArray page;
  for (int i = 0; i < 2000; ++i) page += "<html><body>Your subscription has expired.</body></html>\n";
  const FileScan html = scanFile(write("b.ts", page));
  EXPECT_FALSE(html.transportStream);
  EXPECT_FALSE(html.lengthMs);
  EXPECT_FALSE(scanFile(write("c.ts", "#EXTM3U\nhttp://x/1.ts\n")).transportStream);
  EXPECT_FALSE(scanFile(dir.path() + "/missing.ts").transportStream);
}

// A reader held to the stream's pace: ahead by the burst allowance at most, then at the
// stream's own rate plus the margin; bytes without timestamps at the byte-rate bound.
TEST(TransportStreamPacer, ReadingWaitsForTheStreamsOwnClock) {
  const QByteArray four = testing_support::testStreamBytes({.seconds = 4, .width = 160, .height = 120, .fps = 25});
  Pacer pacer;
  pacer.start(1000);
  pacer.feed(four + four);  // eight seconds: within the lead
  EXPECT_EQ(pacer.waitMs(1000), 0);
  pacer.feed(four + four);  // sixteen seconds at once: six past the lead
  const qint64 lead = pacer.streamMs() - Pacer::kAheadMs;
  ASSERT_GT(lead, 5'000);
  const qint64 due = (lead * 100 + 100 + Pacer::kMarginPercent - 1) / (100 + Pacer::kMarginPercent);
  EXPECT_EQ(pacer.waitMs(1000), due);
  EXPECT_EQ(pacer.waitMs(1000 + due - 1), 1);
  EXPECT_EQ(pacer.waitMs(1000 + due), 0);
  EXPECT_LT(due, lead) << "the margin lets a stream run a little fast";

  // A looped clip counts each pass: its timestamps start again, its time goes on.
  Pacer looped;
  looped.start(0);
  for (int i = 0; i < 10; ++i) looped.feed(four);
  EXPECT_NEAR(double(looped.streamMs()), 40'000, 1000);
  EXPECT_GT(looped.waitMs(0), 25'000);

  // No timestamps: bytes at most at the byte-rate bound, after the same lead.
  Pacer blind;
  blind.start(0);
  const QByteArray mib = packets(1024 * 1024 / kPacketSize);
  for (qint64 fed = mib.size(); fed <= Pacer::kMaxBytesPerSecond * Pacer::kAheadMs / 1000; fed += mib.size())
    blind.feed(mib);
  EXPECT_EQ(blind.waitMs(0), 0);
  for (int i = 0; i < 8 * 4; ++i) blind.feed(mib);  // four seconds' worth more
  EXPECT_NEAR(double(blind.waitMs(0)), 4'000, 50);
  EXPECT_EQ(blind.waitMs(5'000), 0);
}

}  // namespace
}  // namespace oskelu::core::ts
