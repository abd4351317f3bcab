#pragma once
// Adapters write and read the payload of custom values (application records,
// date-times, big integers). The type byte in front of the payload is the
// adapter's stored id: its typeId + 32 for application adapters.
#include <memory>

#include "store/value.h"

namespace oskelu::store {

class BinaryReader;
class BinaryWriter;

class TypeAdapterBase {
 public:
  virtual ~TypeAdapterBase() = default;
  // 0 to 223 for application adapters; internal adapters use their stored id.
  virtual int typeId() const = 0;
  virtual const TypeInfo& valueType() const = 0;
  virtual Value readValue(BinaryReader& reader) const = 0;
  virtual void writeValue(BinaryWriter& writer, const Value& value) const = 0;
};

// Implement read and write for a value type T:
//   class ChannelAdapter : public TypeAdapter<Channel> {
//     int typeId() const override { return 2; }
//     std::shared_ptr<Channel> read(BinaryReader& r) const override;
//     void write(BinaryWriter& w, const Channel& c) const override;
//   };
template <class T>
class TypeAdapter : public TypeAdapterBase {
 public:
  using ValueType = T;
  // Reads the payload that follows the type byte.
  virtual std::shared_ptr<T> read(BinaryReader& reader) const = 0;
  // Writes the payload, without the type byte.
  virtual void write(BinaryWriter& writer, const T& value) const = 0;

  const TypeInfo& valueType() const final { return kestType<T>(); }
  Value readValue(BinaryReader& reader) const final { return Value::of<T>(read(reader)); }
  void writeValue(BinaryWriter& writer, const Value& value) const final { write(writer, *value.to<T>()); }
};

// One registered adapter and its stored type byte (16 to 18 or 32 to 255).
struct ResolvedAdapter {
  std::shared_ptr<const TypeAdapterBase> adapter;
  int typeId = 0;
};

}  // namespace oskelu::store
