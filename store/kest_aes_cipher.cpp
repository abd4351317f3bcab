#include "store/kest_aes_cipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "store/frame_format.h"
#include "store/kest_error.h"
#include "store/messages.h"

namespace oskelu::store {

struct KestAesCipher::Contexts {
  EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
  ~Contexts() {
    EVP_CIPHER_CTX_free(enc);
    EVP_CIPHER_CTX_free(dec);
  }
};

namespace {
[[noreturn]] void cryptoFailure() { throw std::runtime_error("AES operation failed"); }
}  // namespace

KestAesCipher::KestAesCipher(const QByteArray& key, IvSource ivSource) : ivSource_(std::move(ivSource)) {
  if (key.size() != 32) throw ArgumentError(QString::fromLatin1(msg::kKeyLength));
  setUp(reinterpret_cast<const uint8_t*>(key.constData()));
}

KestAesCipher::KestAesCipher(const std::vector<int>& key, IvSource ivSource) : ivSource_(std::move(ivSource)) {
  if (key.size() != 32) throw ArgumentError(QString::fromLatin1(msg::kKeyLength));
  uint8_t bytes[32];
  for (size_t i = 0; i < 32; ++i) {
    if (key[i] < 0 || key[i] > 255) throw ArgumentError(QString::fromLatin1(msg::kKeyLength));
    bytes[i] = uint8_t(key[i]);
  }
  setUp(bytes);
  OPENSSL_cleanse(bytes, sizeof bytes);
}

KestAesCipher::~KestAesCipher() {
  if (!ivPool_.empty()) OPENSSL_cleanse(ivPool_.data(), ivPool_.size());
}

void KestAesCipher::setUp(const uint8_t* key32) {
  ctx_ = std::make_unique<Contexts>();
  if (!ctx_->enc || !ctx_->dec) cryptoFailure();
  // The key schedules are expanded once here; each frame only sets its IV.
  if (EVP_EncryptInit_ex(ctx_->enc, EVP_aes_256_cbc(), nullptr, key32, nullptr) != 1) cryptoFailure();
  // Decryption runs the blocks through ECB and chains them here: CBC's per-frame IV set-up
  // costs more than the few blocks of a frame.
  if (EVP_DecryptInit_ex(ctx_->dec, EVP_aes_256_ecb(), nullptr, key32, nullptr) != 1) cryptoFailure();
  EVP_CIPHER_CTX_set_padding(ctx_->dec, 0);  // padding is checked here, with the store's error
  uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(key32, 32, digest);
  keyCrc_ = uint32_t(crc32(0, digest, sizeof digest));
}

void KestAesCipher::generateIv(uint8_t* iv16) const {
  if (ivSource_) {
    ivSource_(iv16);
    return;
  }
  constexpr size_t kPoolSize = 64 * format::kIvSize;
  if (ivPoolUsed_ + format::kIvSize > ivPool_.size()) {
    ivPool_.resize(kPoolSize);
    if (RAND_bytes(ivPool_.data(), int(kPoolSize)) != 1) throw std::runtime_error("secure random source failed");
    ivPoolUsed_ = 0;
  }
  std::memcpy(iv16, ivPool_.data() + ivPoolUsed_, format::kIvSize);
  OPENSSL_cleanse(ivPool_.data() + ivPoolUsed_, format::kIvSize);
  ivPoolUsed_ += format::kIvSize;
}

std::unique_ptr<KestCipher> KestAesCipher::cloneForThread() const {
  if (ivSource_) return nullptr;
  std::unique_ptr<KestAesCipher> c(new KestAesCipher());
  c->ctx_ = std::make_unique<Contexts>();
  if (!c->ctx_->enc || !c->ctx_->dec) cryptoFailure();
  if (EVP_CIPHER_CTX_copy(c->ctx_->enc, ctx_->enc) != 1) cryptoFailure();
  if (EVP_CIPHER_CTX_copy(c->ctx_->dec, ctx_->dec) != 1) cryptoFailure();
  c->keyCrc_ = keyCrc_;
  return c;
}

int KestAesCipher::encrypt(const uint8_t* input, int length, uint8_t* output, int outputPosition) const {
  uint8_t* out = output + outputPosition;
  generateIv(out);
  int n1 = 0, n2 = 0;
  if (EVP_EncryptInit_ex(ctx_->enc, nullptr, nullptr, nullptr, out) != 1) cryptoFailure();
  if (EVP_EncryptUpdate(ctx_->enc, out + format::kIvSize, &n1, input, length) != 1) cryptoFailure();
  if (EVP_EncryptFinal_ex(ctx_->enc, out + format::kIvSize + n1, &n2) != 1) cryptoFailure();
  return format::kIvSize + n1 + n2;
}

int KestAesCipher::decrypt(const uint8_t* input, int inputPosition, int length, uint8_t* output) const {
  // Made only when thrown: this runs for every frame read.
  const auto badPad = [] { return ArgumentError(QString::fromLatin1(msg::kBadPad)); };
  // Nothing shorter than IV plus one block, or not whole blocks, can be our ciphertext.
  if (length < format::kIvSize + format::kBlockSize || (length - format::kIvSize) % format::kBlockSize != 0)
    throw badPad();
  const uint8_t* in = input + inputPosition;
  const int blocks = length - format::kIvSize;
  // Chaining needs every ciphertext block after its own is decrypted: an output over the
  // input decrypts from a copy.
  std::vector<uint8_t> copy;
  if (output < in + length && in < output + blocks) {
    copy.assign(in, in + length);
    in = copy.data();
  }
  int n = 0;
  if (EVP_DecryptUpdate(ctx_->dec, output, &n, in + format::kIvSize, blocks) != 1) cryptoFailure();
  if (n != blocks) cryptoFailure();
  // Each block XOR the ciphertext block before it, the IV before the first; eight bytes
  // at a time (whole blocks, so no tail).
  for (int i = 0; i < n; i += 8) {
    uint64_t plain, chain;
    std::memcpy(&plain, output + i, 8);
    std::memcpy(&chain, in + i, 8);
    plain ^= chain;
    std::memcpy(output + i, &plain, 8);
  }
  const int k = output[n - 1];
  if (k < 1 || k > format::kBlockSize) throw badPad();
  for (int i = n - k; i < n; ++i)
    if (output[i] != k) throw badPad();
  return n - k;
}

}  // namespace oskelu::store
