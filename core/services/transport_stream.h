#pragma once
// MPEG-TS as the relay and the recorder see it: telling a stream from what a provider
// sends in its place (an HTML page, an HLS playlist), and the length of a recording
// from its own timestamps rather than from the wall clock.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>

namespace oskelu::core::ts {

inline constexpr qsizetype kPacketSize = 188;
inline constexpr char kSyncByte = 0x47;
// Three packets in step tell a stream from text that happens to hold a 0x47.
inline constexpr int kPacketsToSync = 3;
// Enough bytes to decide: any start offset within one packet, then three packets.
inline constexpr qsizetype kProbeBytes = kPacketSize - 1 + (kPacketsToSync - 1) * kPacketSize + 1;

enum class Kind {
  NeedMore,         // too few bytes yet
  TransportStream,  // offset: where the first packet starts
  Playlist,         // an HLS (or M3U) playlist
  NotMedia,         // anything else: a page, an error text, an empty body
};

struct Probe {
  Kind kind = Kind::NeedMore;
  qsizetype offset = 0;
};

// Judges the first bytes of a reply; `complete` when no more will come.
Probe probe(QByteArrayView head, bool complete);

// Sums the decoding time of a stream from its PES timestamps, fed in pieces of any
// size. Time across a gap (a reconnect, a stall, a timestamp reset) is not counted:
// only what the bytes themselves hold.
class Timeline {
 public:
  // A step between two timestamps of one stream larger than this is a gap.
  static constexpr qint64 kMaxStepTicks = 2 * 90'000;

  void feed(QByteArrayView data);
  // Milliseconds of the longest-running elementary stream; none without timestamps.
  std::optional<qint64> lengthMs() const;

 private:
  void packet(const char* p);

  struct Track {
    qint64 last = -1;
    qint64 ticks = 0;
    qint64 step = 0;  // the last step between two timestamps
  };
  QByteArray carry_;
  QHash<int, Track> tracks_;
};

// Holds a reader to a stream's own pace, so that a provider sending faster than real
// time (a file served as fast as the socket goes, a clip looped) is read, and recorded,
// at about the rate it plays. The stream time read since start() may run ahead of the
// time passed by kAheadMs (the burst a provider sends at the start, which lets the
// player fill its buffer) plus kMarginPercent of the time passed (clocks that drift);
// bytes without timestamps may come at most at kMaxBytesPerSecond.
class Pacer {
 public:
  static constexpr qint64 kAheadMs = 10'000;
  static constexpr int kMarginPercent = 5;
  // About 67 Mbit/s: above any broadcast channel, far below a disk's speed.
  static constexpr qint64 kMaxBytesPerSecond = 8 * 1024 * 1024;

  void start(qint64 nowMs);
  void feed(QByteArrayView data);
  // Milliseconds to wait before reading on; 0: read now.
  qint64 waitMs(qint64 nowMs) const;
  // Stream time fed since start(), by its timestamps.
  qint64 streamMs() const { return timeline_.lengthMs().value_or(0); }

 private:
  Timeline timeline_;
  qint64 startMs_ = 0;
  qint64 bytes_ = 0;
};

struct FileScan {
  bool transportStream = false;  // starts with packets in step
  std::optional<qint64> lengthMs;
};

// Reads the whole file; run it off the UI thread for a large one.
FileScan scanFile(const QString& path);
// Whether the file begins with packets in step; reads only its first bytes.
bool startsAsTransportStream(const QString& path);

}  // namespace oskelu::core::ts
