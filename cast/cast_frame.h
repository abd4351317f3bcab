#pragma once
// Framing of the receiver's channel: a 4-byte big-endian length, then the
// serialised CastMessage. Payloads are JSON objects carried as text.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cast/cast_channel.pb.h"

namespace oskelu::cast {

using CastMessage = extensions::api::cast_channel::CastMessage;
using Json = nlohmann::ordered_json;

// The largest message body a peer may announce; a longer frame means the
// connection is broken (or hostile) and it is closed.
inline constexpr std::uint32_t kMaxFrameBody = 64 * 1024;
inline constexpr int kFrameHeader = 4;

struct CastSocketMessage {
  QString ns;    // the message namespace
  Json payload;  // always a JSON object
};

// A message with every outgoing field set: version 1.0, STRING payload.
CastMessage makeCastMessage(const QString& ns, const QString& sourceId, const QString& destinationId,
                            const Json& payload);
std::optional<CastMessage> castMessageFromBuffer(const char* data, std::size_t size);
QByteArray encodeFrame(const CastMessage& message);

// Collects bytes as they arrive and hands back whole frames.
class FrameReader {
 public:
  enum class Status { ok, oversized };
  // Appends `chunk` and moves every complete frame's message to `out`; frames
  // that do not decode or whose payload is not a JSON object are dropped.
  Status feed(const QByteArray& chunk, std::vector<CastSocketMessage>& out);
  qsizetype buffered() const { return buffer_.size(); }

 private:
  QByteArray buffer_;
};

}  // namespace oskelu::cast
