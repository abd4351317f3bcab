#pragma once
// The store's own adapters: date-times (with and without the zone flag) and big integers.
#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/frame_format.h"
#include "store/type_adapter.h"

namespace oskelu::store {

// Milliseconds written for a date-time: microseconds / 1000 rounded toward negative infinity.
inline int64_t floorMillis(int64_t us) { return us / 1000 - ((us % 1000) < 0 ? 1 : 0); }
int64_t readMillis(BinaryReader& reader);

class DateTimeWithTimezoneAdapter : public TypeAdapter<DateTime> {
 public:
  int typeId() const override { return format::kDateTime; }
  std::shared_ptr<DateTime> read(BinaryReader& reader) const override;
  void write(BinaryWriter& writer, const DateTime& value) const override;
};

class DateTimeAdapter : public TypeAdapter<DateTimeWithoutTZ> {
 public:
  int typeId() const override { return format::kDateTimeWithoutTZ; }
  std::shared_ptr<DateTimeWithoutTZ> read(BinaryReader& reader) const override;
  void write(BinaryWriter& writer, const DateTimeWithoutTZ& value) const override;
};

class BigIntAdapter : public TypeAdapter<BigInt> {
 public:
  int typeId() const override { return format::kBigInt; }
  std::shared_ptr<BigInt> read(BinaryReader& reader) const override;
  void write(BinaryWriter& writer, const BigInt& value) const override;
};

}  // namespace oskelu::store
