#include "core/services/transport_stream.h"

#include <QFile>

#include <algorithm>

namespace oskelu::core::ts {

namespace {

constexpr QByteArrayView kPlaylistTag("#EXTM3U");
constexpr qint64 kTimestampWrap = qint64(1) << 33;
constexpr qint64 kReadBlock = 1024 * 1024;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool inStep(QByteArrayView head, qsizetype offset) {
  for (int k = 0; k < kPacketsToSync; ++k)
    if (head[offset + k * kPacketSize] != kSyncByte) return false;
  return true;
}

// A PES header's 33-bit timestamp from its five bytes.
qint64 timestamp(const uchar* t) {
  return (qint64((t[0] >> 1) & 0x07) << 30) | (qint64(t[1]) << 22) | (qint64(t[2] >> 1) << 15) |
         (qint64(t[3]) << 7) | qint64(t[4] >> 1);
}

// Stream ids of audio and video PES, whose headers carry timestamps.
bool timedStream(uchar id) { return (id >= 0xC0 && id <= 0xEF) || id == 0xBD || id == 0xFD; }

}  // namespace

Probe probe(QByteArrayView head, bool complete) {
  QByteArrayView text = head;
  if (text.startsWith("\xEF\xBB\xBF")) text = text.sliced(3);
  qsizetype blank = 0;
  while (blank < text.size() && isBlank(text[blank])) ++blank;
  text = text.sliced(blank);
  if (text.startsWith(kPlaylistTag)) return {Kind::Playlist, 0};
  if (!complete && text.size() < kPlaylistTag.size() && kPlaylistTag.startsWith(text)) return {Kind::NeedMore, 0};

  const qsizetype last = std::min(kPacketSize, head.size() - (kPacketsToSync - 1) * kPacketSize);
  for (qsizetype o = 0; o < last; ++o)
    if (inStep(head, o)) return {Kind::TransportStream, o};
  if (!complete && head.size() < kProbeBytes) return {Kind::NeedMore, 0};
  return {Kind::NotMedia, 0};
}

void Timeline::feed(QByteArrayView data) {
  carry_.append(data);
  const char* b = carry_.constData();
  const qsizetype n = carry_.size();
  qsizetype pos = 0;
  while (n - pos >= kPacketSize) {
    // A packet counts when the next one (if here yet) follows in step; else look for
    // the next start, as after a torn write or a new connection's first bytes.
    if (b[pos] == kSyncByte && (n - pos < 2 * kPacketSize || b[pos + kPacketSize] == kSyncByte)) {
      packet(b + pos);
      pos += kPacketSize;
    } else {
      ++pos;
    }
  }
  carry_.remove(0, pos);
}

void Timeline::packet(const char* p) {
  const auto* u = reinterpret_cast<const uchar*>(p);
  if ((u[1] & 0x80) || !(u[1] & 0x40)) return;  // damaged, or not the start of a PES
  const int adaptation = (u[3] >> 4) & 0x03;
  if (!(adaptation & 0x01)) return;  // no payload
  qsizetype at = 4;
  if (adaptation & 0x02) at += 1 + u[4];
  if (at + 14 > kPacketSize) return;
  const uchar* pes = u + at;
  if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || !timedStream(pes[3])) return;
  const int flags = pes[7] >> 6;
  if (!(flags & 0x02)) return;
  // Decoding order is monotonic; presentation order is not where frames are reordered.
  const bool hasDts = flags == 0x03;
  if (hasDts && at + 19 > kPacketSize) return;
  const qint64 t = timestamp(pes + (hasDts ? 14 : 9));
  const int pid = ((u[1] & 0x1F) << 8) | u[2];
  Track& track = tracks_[pid];
  if (track.last >= 0) {
    const qint64 step = (t - track.last + kTimestampWrap) % kTimestampWrap;
    if (step > 0 && step <= kMaxStepTicks) {
      track.ticks += step;
      track.step = step;
    }
  }
  track.last = t;
}

std::optional<qint64> Timeline::lengthMs() const {
  if (tracks_.isEmpty()) return std::nullopt;
  qint64 most = 0;
  // The last frame lasts as long as the one before it.
  for (const Track& t : tracks_) most = std::max(most, t.ticks + t.step);
  return most / 90;
}

void Pacer::start(qint64 nowMs) {
  timeline_ = Timeline();
  startMs_ = nowMs;
  bytes_ = 0;
}

void Pacer::feed(QByteArrayView data) {
  timeline_.feed(data);
  bytes_ += data.size();
}

qint64 Pacer::waitMs(qint64 nowMs) const {
  const qint64 passed = std::max<qint64>(nowMs - startMs_, 0);
  // Stream time may lead by kAheadMs plus the margin: it is due when
  // passed * (100 + margin) / 100 + ahead reaches it.
  const qint64 lead = streamMs() - kAheadMs;
  const qint64 clockDue = lead <= 0 ? 0 : (lead * 100 + 100 + kMarginPercent - 1) / (100 + kMarginPercent);
  const qint64 byteDue = bytes_ * 1000 / kMaxBytesPerSecond - kAheadMs;
  return std::max<qint64>(std::max(clockDue, byteDue) - passed, 0);
}

bool startsAsTransportStream(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(kProbeBytes);
  return probe(head, file.atEnd()).kind == Kind::TransportStream;
}

FileScan scanFile(const QString& path) {
  FileScan out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return out;
  const QByteArray head = file.read(kProbeBytes);
  const Probe p = probe(head, file.atEnd());
  out.transportStream = p.kind == Kind::TransportStream;
  if (!out.transportStream) return out;
  Timeline timeline;
  timeline.feed(head);
  while (!file.atEnd()) {
    const QByteArray block = file.read(kReadBlock);
    if (block.isEmpty()) break;
    timeline.feed(block);
  }
  out.lengthMs = timeline.lengthMs();
  return out;
}

}  // namespace oskelu::core::ts
