#pragma once
// Decodes typed values, keys and frames. Every read is bounds-checked: a read past
// the readable data (or the current frame) is a RangeError "Not enough bytes available.".
#include <QByteArray>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "store/frame.h"
#include "store/kest_cipher.h"
#include "store/value.h"

namespace oskelu::store {

class TypeRegistry;

class BinaryReader {
 public:
  BinaryReader(const uint8_t* data, size_t size, const TypeRegistry* registry);
  BinaryReader(const QByteArray& bytes, const TypeRegistry* registry)
      : BinaryReader(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), registry) {}
  // The reader does not own its bytes.
  BinaryReader(QByteArray&&, const TypeRegistry*) = delete;

  // Primitives for adapters.
  int readByte();
  int peekByte() const;              // the next byte, left to be read
  bool readBool();
  int64_t readInt();                 // double truncated toward zero; RangeError if it does not fit
  double readDouble();
  QString readString();              // u32 byte count, then strict UTF-8
  QString readString(uint32_t byteCount);
  std::string_view readUtf8();       // u32 byte count, then the bytes undecoded, while the reader's bytes last
  // A typed value: type byte and payload.
  Value read();

  uint32_t readUint32();
  QByteArray readBytes(uint32_t n);
  Key readKey();
  // One frame at the read position, or nullptr when the bytes there are not a good
  // frame (short, bad length, checksum mismatch). Errors inside a verified frame throw.
  FramePtr readFrame(const KestCipher* cipher, int64_t frameOffset);

  size_t position() const { return pos_; }
  size_t availableBytes() const { return limit_ - pos_; }
  void skip(size_t n);
  const TypeRegistry* registry() const { return registry_; }

 private:
  void need(size_t n) const;

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  size_t limit_;
  const TypeRegistry* registry_;
  std::vector<uint8_t> plain_;  // decrypted value part of the current frame
};

// Strict UTF-8 decoding; FormatError on malformed input.
QString decodeUtf8Strict(const uint8_t* data, size_t n);
// How many bytes at the start are below 0x80.
size_t asciiPrefix(const uint8_t* data, size_t n);

}  // namespace oskelu::store
