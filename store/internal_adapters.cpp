/*
 * Converts date-times and big integers to and from their stored form. Date-times are held in
 * microseconds but stored as whole milliseconds, with the same range check when reading and
 * writing. Big integers are stored as a length byte followed by decimal text, validated in both
 * directions. Each read must take its fields in the order the matching write puts them.
 */
#include "store/internal_adapters.h"

#include "store/kest_error.h"

namespace oskelu::store {

int64_t readMillis(BinaryReader& reader) {
  const int64_t ms = reader.readInt();
  if (ms < -format::kMaxDateTimeMs || ms > format::kMaxDateTimeMs)
    throw RangeError(QStringLiteral("Date-time out of range: %1 ms").arg(ms));
  return ms;
}

namespace {
// The reader refuses what lies beyond its range, so the writer does too.
void writeMillis(BinaryWriter& writer, int64_t microseconds) {
  // Anything finer than a millisecond is lost, always downward: 1999 becomes 1 and reads back as
  // 1000, while -1 becomes -1 and reads back as -1000.
  const int64_t ms = floorMillis(microseconds);
  if (ms < -format::kMaxDateTimeMs || ms > format::kMaxDateTimeMs)
    throw RangeError(QStringLiteral("Date-time out of range: %1 ms").arg(ms));
  writer.writeInt(ms);
}
}  // namespace

std::shared_ptr<DateTime> DateTimeWithTimezoneAdapter::read(BinaryReader& reader) const {
  const int64_t ms = readMillis(reader);
  const bool utc = reader.readBool();
  return std::make_shared<DateTime>(DateTime{ms * 1000, utc});
}

void DateTimeWithTimezoneAdapter::write(BinaryWriter& writer, const DateTime& value) const {
  writeMillis(writer, value.microsecondsSinceEpoch);
  writer.writeBool(value.isUtc);
}

std::shared_ptr<DateTimeWithoutTZ> DateTimeAdapter::read(BinaryReader& reader) const {
  return std::make_shared<DateTimeWithoutTZ>(readMillis(reader) * 1000);
}

void DateTimeAdapter::write(BinaryWriter& writer, const DateTimeWithoutTZ& value) const {
  writeMillis(writer, value.microsecondsSinceEpoch);
}

namespace {
// Takes an optional minus and at least one digit, so an empty text, "-" and "+5" fail, while "007"
// and "-0" pass and are kept as they stand.
bool isDecimal(const std::string& s) {
  size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}
}  // namespace

std::shared_ptr<BigInt> BigIntAdapter::read(BinaryReader& reader) const {
  const int n = reader.readByte();
  std::string text = reader.readString(uint32_t(n)).toStdString();
  if (!isDecimal(text)) throw FormatError(QStringLiteral("Invalid big integer"));
  return std::make_shared<BigInt>(BigInt{std::move(text)});
}

void BigIntAdapter::write(BinaryWriter& writer, const BigInt& value) const {
  if (!isDecimal(value.decimal)) throw ArgumentError(QStringLiteral("Invalid big integer"));
  // The length has to fit the single byte written below, and a minus sign counts towards it. Both
  // checks come before the first write, so a refused value leaves nothing half written.
  if (value.decimal.size() > 255) throw ArgumentError(QStringLiteral("Big integers are limited to 255 characters"));
  writer.writeByte(int(value.decimal.size()));
  writer.writeBytes(value.decimal.data(), value.decimal.size());
}

}  // namespace oskelu::store
