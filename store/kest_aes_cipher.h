#pragma once
// AES-256-CBC with PKCS#7 padding and a fresh IV for every frame. Confidentiality
// only: the keyed checksum start value is no MAC.
#include <QByteArray>
#include <functional>
#include <memory>
#include <vector>

#include "store/kest_cipher.h"

namespace oskelu::store {

class KestAesCipher : public KestCipher {
 public:
  // Fills 16 bytes; the default draws from the secure random source.
  using IvSource = std::function<void(uint8_t* iv16)>;

  // The key must be exactly 32 bytes (ArgumentError "The encryption key has to be a
  // 32 byte (256 bit) array." otherwise).
  explicit KestAesCipher(const QByteArray& key, IvSource ivSource = {});
  // A key given as values; each must be 0 to 255.
  explicit KestAesCipher(const std::vector<int>& key, IvSource ivSource = {});
  ~KestAesCipher() override;
  KestAesCipher(const KestAesCipher&) = delete;
  KestAesCipher& operator=(const KestAesCipher&) = delete;

  uint32_t keyCrc() const override { return keyCrc_; }
  int encrypt(const uint8_t* input, int length, uint8_t* output, int outputPosition) const override;
  int decrypt(const uint8_t* input, int inputPosition, int length, uint8_t* output) const override;
  // IV, then the padded ciphertext: always at least one byte of padding.
  int64_t encryptedSize(int64_t n) const override { return 16 + (n / 16 + 1) * 16; }

  void generateIv(uint8_t* iv16) const;
  // Same key, own contexts and IV pool; none when IVs come from a given source,
  // whose order a second thread would upset.
  std::unique_ptr<KestCipher> cloneForThread() const override;

 private:
  KestAesCipher() = default;
  struct Contexts;
  void setUp(const uint8_t* key32);

  std::unique_ptr<Contexts> ctx_;
  // IVs are drawn from the secure source in blocks; each byte is used once.
  mutable std::vector<uint8_t> ivPool_;
  mutable size_t ivPoolUsed_ = 0;
  uint32_t keyCrc_ = 0;
  IvSource ivSource_;
};

}  // namespace oskelu::store
