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

}  // namespace
}  // namespace oskelu::core::ts
