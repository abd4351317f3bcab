#pragma once
// Encryption of the value part of frames.
#include <cstdint>
#include <memory>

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
  // Exactly how many bytes encrypt() writes for n input bytes.
  virtual int64_t encryptedSize(int64_t n) const = 0;
  // An equivalent cipher that one other thread may use while this one is used
  // elsewhere, or nullptr when the cipher cannot be shared out (then batches are
  // encrypted on one thread).
  virtual std::unique_ptr<KestCipher> cloneForThread() const { return nullptr; }
};

}  // namespace oskelu::store
