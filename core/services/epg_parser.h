#pragma once
// XMLTV guides into guide data: a streaming pass with no document tree, so a
// guide of tens of megabytes costs little more than its own bytes.
#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <atomic>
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

// What a guide can usefully hold. Past these a guide shows nothing more and only costs
// memory, so later programmes are dropped (and logged). Far above real guides: the
// largest hold a few hundred thousand programmes, a few dozen a channel a day.
struct GuideLimits {
  // Programmes of one channel starting on one day, counted as they come.
  int programmesPerChannelDay = 480;  // one every three minutes, all day
  qint64 programmes = 1'000'000;
  qint64 textBytes = qint64(128) << 20;  // titles and descriptions, in memory (UTF-8)
};
// Longest title and description kept, in UTF-8 bytes: more is never shown.
inline constexpr size_t kMaxTitleBytes = 1024;
inline constexpr size_t kMaxDescriptionBytes = 16 * 1024;

// What the guides read at once may still add; shared by their parses, which may run
// on several threads.
class GuideBudget {
 public:
  explicit GuideBudget(const GuideLimits& limits = {})
      : perChannelDay_(limits.programmesPerChannelDay), programmes_(limits.programmes), text_(limits.textBytes) {}
  int perChannelDay() const { return perChannelDay_; }
  // Takes one programme with that much text; false when either is spent.
  bool take(qint64 textBytes);
  bool programmesLeft() const { return programmes_.load(std::memory_order_relaxed) > 0; }

 private:
  const int perChannelDay_;
  std::atomic<qint64> programmes_, text_;
};

// Gunzips bytes that start 1F 8B (empty guide when that fails), reads them as
// UTF-8 whatever the declaration says (malformed sequences become U+FFFD) and
// keeps every complete programme with a channel, a start and a stop. A document
// that breaks off keeps what came before the break. Never fails. Inflating and
// reading go piece by piece, so no inflated copy of the document is held.
// With onlyChannels, programmes of other channels are skipped. Programmes are kept
// while the budget lasts (a budget of the standard limits when none is given); titles
// and descriptions are cut at their bounds.
EpgData parseXmltvBytes(const QByteArray& bytes, qint64 maxInflatedBytes = kMaxGuideBytes,
                        const QSet<QString>* onlyChannels = nullptr, GuideBudget* budget = nullptr);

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
