#pragma once
// Integers read from outside text (playlist attributes, server fields): surrounding
// white space, an optional sign, then decimal digits or "0x" and hex digits, as a
// signed 64-bit integer. Anything else, overflow included, gives none.
#include <QChar>
#include <QStringView>
#include <cstdint>
#include <limits>
#include <optional>

namespace oskelu::core {

inline std::optional<std::int64_t> parseOutsideInt(QStringView text) {
  // White space: the Unicode set plus the byte-order mark.
  auto isBlank = [](QChar c) { return c.isSpace() || c == QChar(0xFEFF); };
  qsizetype begin = 0, end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  if (begin == end) return std::nullopt;

  bool negative = false;
  if (text[begin] == u'+' || text[begin] == u'-') {
    negative = text[begin] == u'-';
    ++begin;
  }
  unsigned base = 10;
  if (end - begin > 2 && text[begin] == u'0' && (text[begin + 1] == u'x' || text[begin + 1] == u'X')) {
    base = 16;
    begin += 2;
  }
  if (begin == end) return std::nullopt;

  // Magnitude limit: 2^63 for a negative value, 2^63 - 1 otherwise.
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  std::uint64_t value = 0;
  for (qsizetype i = begin; i < end; ++i) {
    const char16_t c = text[i].unicode();
    unsigned digit;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    else return std::nullopt;
    if (value > (limit - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  if (negative) {
    return value == limit ? std::numeric_limits<std::int64_t>::min()
                          : -static_cast<std::int64_t>(value);
  }
  return static_cast<std::int64_t>(value);
}

}  // namespace oskelu::core
