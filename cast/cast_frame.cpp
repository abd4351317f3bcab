/*
 * Turns messages into length-prefixed frames, and received bytes back into messages. FrameReader
 * keeps an incomplete frame in its buffer between calls. Each whole body passes through
 * castMessageFromBuffer and then parseObject; one that fails either is skipped, and reading goes
 * on at the next frame.
 */
#include "cast/cast_frame.h"

#include <QtEndian>

namespace oskelu::cast {

CastMessage makeCastMessage(const QString& ns, const QString& sourceId, const QString& destinationId,
                            const Json& payload) {
  CastMessage m;
  m.set_protocol_version(CastMessage::CASTV2_1_0);
  m.set_source_id(sourceId.toStdString());
  m.set_destination_id(destinationId.toStdString());
  m.set_namespace_(ns.toStdString());
  m.set_payload_type(CastMessage::STRING);
  m.set_payload_utf8(payload.dump());
  return m;
}

std::optional<CastMessage> castMessageFromBuffer(const char* data, std::size_t size) {
  CastMessage m;
  if (!m.ParseFromArray(data, static_cast<int>(size))) return std::nullopt;
  return m;
}

QByteArray encodeFrame(const CastMessage& message) {
  const std::string body = message.SerializeAsString();
  QByteArray frame(kFrameHeader, Qt::Uninitialized);
  qToBigEndian<quint32>(static_cast<quint32>(body.size()), frame.data());
  frame.append(body.data(), static_cast<qsizetype>(body.size()));
  return frame;
}

namespace {

// Nesting deeper than this is refused rather than parsed.
constexpr int kMaxJsonDepth = 32;

std::optional<Json> parseObject(const std::string& text) {
  int depth = 0;
  bool tooDeep = false;
  Json value = Json::parse(
      text,
      [&](int d, Json::parse_event_t, Json&) {
        depth = d;
        if (depth > kMaxJsonDepth) tooDeep = true;
        // Returning false only discards values, so the flag carries the verdict. The false
        // argument below turns off exceptions: malformed text gives a discarded value instead.
        return !tooDeep;
      },
      false);
  if (tooDeep || value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

}  // namespace

FrameReader::Status FrameReader::feed(const QByteArray& chunk, std::vector<CastSocketMessage>& out) {
  buffer_.append(chunk);
  qsizetype offset = 0;
  Status status = Status::ok;
  while (buffer_.size() - offset >= kFrameHeader) {
    const quint32 n = qFromBigEndian<quint32>(buffer_.constData() + offset);
    // Checked before waiting for the body, so a huge length cannot make the buffer grow. 65536
    // passes, 65537 does not.
    if (n > kMaxFrameBody) {
      status = Status::oversized;
      break;
    }
    if (buffer_.size() - offset < kFrameHeader + static_cast<qsizetype>(n)) break;
    const char* body = buffer_.constData() + offset + kFrameHeader;
    // Advanced before decoding, so each continue below lands on the next frame: a 10-byte body
    // moves the offset by 14.
    offset += kFrameHeader + static_cast<qsizetype>(n);
    auto message = castMessageFromBuffer(body, n);
    if (!message) continue;
    auto payload = parseObject(message->payload_utf8());
    if (!payload) continue;
    out.push_back({QString::fromStdString(message->namespace_()), std::move(*payload)});
  }
  // Removed once after the loop, because body points into the buffer.
  buffer_.remove(0, offset);
  if (status == Status::oversized) buffer_.clear();
  return status;
}

}  // namespace oskelu::cast
