#pragma once
// XMLTV guides into guide data: a streaming pass with no document tree, so a
// guide of tens of megabytes costs little more than its own bytes.
#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "core/models/epg_program.h"

namespace oskelu::core {

// Guide channel key -> that channel's programmes sorted by start.
using EpgData = std::map<QString, std::vector<EpgProgram>>;

// A compressed guide that inflates past this stops and reads as empty, so a
// broken or hostile host cannot run the parse on for ever.
inline constexpr qint64 kMaxGuideBytes = qint64(1) << 30;

// Gunzips bytes that start 1F 8B (empty guide when that fails), reads them as
// UTF-8 whatever the declaration says (malformed sequences become U+FFFD) and
// keeps every complete programme with a channel, a start and a stop. A document
// that breaks off keeps what came before the break. Never fails. Inflating and
// reading go piece by piece, so no inflated copy of the document is held.
// With onlyChannels, programmes of other channels are skipped.
EpgData parseXmltvBytes(const QByteArray& bytes, qint64 maxInflatedBytes = kMaxGuideBytes,
                        const QSet<QString>* onlyChannels = nullptr);

// "YYYYMMDDhhmmss" optionally followed by " +hhmm"/"-hhmm"; out-of-range fields
// roll over. Without an offset the fields are local time. Local time back; none
// when the text does not match.
std::optional<QDateTime> parseXmltvDate(const std::optional<QString>& text);
// The same on the raw attribute bytes, as the parser sees them.
std::optional<QDateTime> parseXmltvDate(std::string_view text);

// The bytes with every malformed UTF-8 sequence replaced by U+FFFD (maximal
// subparts), or none when they are valid already.
std::optional<QByteArray> sanitizeUtf8(const QByteArray& bytes);

}  // namespace oskelu::core
