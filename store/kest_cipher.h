#pragma once
// Encryption of the value part of frames.
#include <cstdint>

namespace oskelu::store {

class KestCipher {
 public:
  virtual ~KestCipher() = default;
  // Start value of every frame checksum of the box: frames verify only under this key.
  virtual uint32_t keyCrc() const = 0;
  // Encrypts `length` bytes of input into output at outputPosition; returns bytes written.
  virtual int encrypt(const uint8_t* input, int length, uint8_t* output, int outputPosition) const = 0;
  // Decrypts `length` bytes of input from inputPosition to the start of output; returns
  // the plaintext length. Output must hold `length` bytes.
  virtual int decrypt(const uint8_t* input, int inputPosition, int length, uint8_t* output) const = 0;
  // The most bytes encrypt() writes for n input bytes.
  virtual int maxEncryptedSize(int n) const { return n + 32; }
};

}  // namespace oskelu::store
