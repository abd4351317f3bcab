// AES-256-CBC with PKCS#7: published vectors, the openssl command line, padding and
// key errors, and encrypted boxes on disk.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "store/kest.h"
#include "store/kest_aes_cipher.h"
#include "store/store_test_support.h"
#include "testing/temp_dir.h"
#include <zlib.h>

using namespace oskelu::store;
using testing_records::hex;

namespace {

const QByteArray kNistKey = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const QByteArray kNistIv = hex("000102030405060708090a0b0c0d0e0f");

KestAesCipher::IvSource fixedIv(QByteArray iv) {
  return [iv](uint8_t* out) { std::memcpy(out, iv.constData(), 16); };
}

QByteArray encrypt(const KestAesCipher& c, const QByteArray& plain) {
  QByteArray out(plain.size() + 32, 0);
  const int n = c.encrypt(reinterpret_cast<const uint8_t*>(plain.constData()), int(plain.size()),
                          reinterpret_cast<uint8_t*>(out.data()), 0);
  out.resize(n);
  return out;
}

QByteArray decrypt(const KestAesCipher& c, const QByteArray& data) {
  QByteArray out(data.size(), 0);
  const int n = c.decrypt(reinterpret_cast<const uint8_t*>(data.constData()), 0, int(data.size()),
                          reinterpret_cast<uint8_t*>(out.data()));
  out.resize(n);
  return out;
}

TEST(AesCipher, MatchesNistSp800_38aCbcAes256) {
  // F.2.5 CBC-AES256.Encrypt: four blocks; our output adds a full padding block.
  const QByteArray plain = hex(
      "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710");
  const QByteArray cipherText = hex(
      "f58c4c04d6e5f1ba779eabfb5f7bfbd6 9cfc4e967edb808d679f777bc6702c7d"
      "39f23369a9d9bacfa530e26304231461 b2eb05e2c39be9fcda6c19078c6a9d1b");
  KestAesCipher c(kNistKey, fixedIv(kNistIv));
  const QByteArray out = encrypt(c, plain);
  ASSERT_EQ(out.size(), 16 + 64 + 16);
  EXPECT_EQ(out.left(16), kNistIv);
  EXPECT_EQ(out.mid(16, 64).toHex(), cipherText.toHex());
  EXPECT_EQ(decrypt(c, out), plain);
}

TEST(AesCipher, AgreesWithTheOpensslCommand) {
  const QString openssl = QStandardPaths::findExecutable("openssl");
  if (openssl.isEmpty()) GTEST_SKIP() << "openssl command not installed";
  testing_support::TempDir dir;
  const QByteArray key = hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  const QByteArray iv = hex("f0e1d2c3b4a5968778695a4b3c2d1e0f");
  KestAesCipher c(key, fixedIv(iv));
  for (int n : {0, 1, 15, 16, 17, 100}) {
    SCOPED_TRACE(n);
    QByteArray plain(n, 0);
    for (int i = 0; i < n; ++i) plain[i] = char(i * 7 + 3);
    const QByteArray ours = encrypt(c, plain);
    auto run = [&](QStringList extra, const QByteArray& input) {
      QProcess p;
      p.start(openssl, QStringList{"enc", "-aes-256-cbc", "-K", key.toHex(), "-iv", iv.toHex()} + extra);
      p.write(input);
      p.closeWriteChannel();
      EXPECT_TRUE(p.waitForFinished(10000));
      EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
      return p.readAllStandardOutput();
    };
    EXPECT_EQ(run({}, plain).toHex(), ours.mid(16).toHex());
    EXPECT_EQ(run({"-d"}, ours.mid(16)), plain);
  }
}

// Decryption chains each block to the ciphertext before it: written over its own input
// (where the IV was, or where the blocks were), it still reads the ciphertext.
TEST(AesCipher, DecryptsOverItsOwnInput) {
  KestAesCipher c(QByteArray(32, 'k'));
  QByteArray plain(100, 0);
  for (int i = 0; i < plain.size(); ++i) plain[i] = char(i * 13 + 1);
  const QByteArray sealed = encrypt(c, plain);
  for (int at : {0, 16}) {
    SCOPED_TRACE(at);
    QByteArray buffer = sealed;
    auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
    const int n = c.decrypt(bytes, 0, int(buffer.size()), bytes + at);
    EXPECT_EQ(buffer.mid(at, n), plain);
  }
}

TEST(AesCipher, SizesAndFreshVectors) {
  KestAesCipher c(QByteArray(32, 'k'));
  EXPECT_EQ(encrypt(c, QByteArray(15, 'x')).size(), 32);
  EXPECT_EQ(encrypt(c, QByteArray(16, 'x')).size(), 48);
  const QByteArray a = encrypt(c, "same"), b = encrypt(c, "same");
  EXPECT_NE(a, b);
  EXPECT_EQ(decrypt(c, a), decrypt(c, b));
  EXPECT_EQ(c.maxEncryptedSize(16), 48);
}

TEST(AesCipher, KeysOfTheWrongShapeAreRefused) {
  std::vector<int> withBig(32, 1);
  withBig[5] = 256;
  std::vector<int> withNegative(32, 1);
  withNegative[0] = -1;
  for (const auto& k : {std::vector<int>(31, 1), std::vector<int>(33, 1), withBig, withNegative}) {
    try {
      KestAesCipher c(k);
      ADD_FAILURE();
    } catch (const ArgumentError& e) {
      EXPECT_STREQ(e.what(), msg::kKeyLength);
    }
  }
  EXPECT_THROW(KestAesCipher(QByteArray(31, 'k')), ArgumentError);
}

TEST(AesCipher, BadPaddingAndShortInputAreRefused) {
  const QByteArray key(32, 'k');
  KestAesCipher c(key, fixedIv(QByteArray(16, 0)));
  // Blocks whose plaintext ends in the given bytes, made with padding switched off.
  auto withPlainTail = [&](const QByteArray& block) {
    QProcess p;
    p.start(QStandardPaths::findExecutable("openssl"),
            {"enc", "-aes-256-cbc", "-nopad", "-K", key.toHex(), "-iv", QByteArray(16, 0).toHex()});
    p.write(block);
    p.closeWriteChannel();
    p.waitForFinished(10000);
    return QByteArray(16, 0) + p.readAllStandardOutput();
  };
  if (QStandardPaths::findExecutable("openssl").isEmpty()) GTEST_SKIP();
  const QByteArray cases[] = {QByteArray(15, 'a') + char(0), QByteArray(15, 'a') + char(17),
                              QByteArray(13, 'a') + "\x02\x03\x03"};
  for (const QByteArray& block : cases) {
    try {
      decrypt(c, withPlainTail(block));
      ADD_FAILURE() << block.toHex().toStdString();
    } catch (const ArgumentError& e) {
      EXPECT_STREQ(e.what(), msg::kBadPad);
    }
  }
  EXPECT_EQ(decrypt(c, withPlainTail(QByteArray(16, char(16)))), QByteArray());
  for (int n : {0, 16, 31, 33, 47}) EXPECT_THROW(decrypt(c, QByteArray(n, 0)), ArgumentError) << n;
}

struct EncryptedBoxes : ::testing::Test {
  testing_support::TempDir dir;
  QByteArray key = QByteArray(32, 'A');

  QByteArray fileBytes() {
    QFile f(dir.file("secret.kest"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }
};

TEST_F(EncryptedBoxes, RoundTripAcrossRestartWithValuesHiddenAndKeysInClear) {
  {
    KestImpl kest;
    kest.init(dir.path());
    auto box = kest.openBoxNow<Value>("secret", std::make_shared<KestAesCipher>(key));
    box->putNow("user", "hunter2-password");
  }
  const QByteArray raw = fileBytes();
  EXPECT_TRUE(raw.contains("user"));
  EXPECT_FALSE(raw.contains("hunter2"));
  KestImpl kest;
  kest.init(dir.path());
  auto box = kest.openBoxNow<Value>("secret", std::make_shared<KestAesCipher>(key));
  EXPECT_EQ(box->get("user"), Value("hunter2-password"));
}

TEST_F(EncryptedBoxes, AWrongKeyIsRefusedAndTheFileLeftByteIdentical) {
  {
    KestImpl kest;
    kest.init(dir.path());
    kest.openBoxNow<Value>("secret", std::make_shared<KestAesCipher>(key))->putAllNow({{1, "a"}, {2, "b"}});
  }
  const QByteArray before = fileBytes();
  KestImpl kest;
  kest.init(dir.path());
  try {
    kest.openBoxNow<Value>("secret", std::make_shared<KestAesCipher>(QByteArray(32, 'B')));
    FAIL();
  } catch (const KestError& e) {
    EXPECT_EQ(e.message(), msg::wrongKey("secret"));
  }
  EXPECT_EQ(fileBytes(), before);
  EXPECT_FALSE(kest.isBoxOpen("secret"));
  EXPECT_FALSE(QFile::exists(dir.file("secret.lock")));
  // The right key still opens it.
  EXPECT_EQ(kest.openBoxNow<Value>("secret", std::make_shared<KestAesCipher>(key))->length(), 2);
}

TEST_F(EncryptedBoxes, ATornFirstFrameIsRecoveredNotRefused) {
  {
    KestImpl kest;
    kest.init(dir.path());
    kest.openBoxNow<Value>("secret", std::make_shared<KestAesCipher>(key))->putNow(1, "a");
  }
  QByteArray bytes = fileBytes();
  QFile f(dir.file("secret.kest"));
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(bytes.left(bytes.size() - 3));
  f.close();
  KestImpl kest;
  kest.init(dir.path());
  auto box = kest.openBoxNow<Value>("secret", std::make_shared<KestAesCipher>(key));
  EXPECT_EQ(box->length(), 0);
  EXPECT_EQ(fileBytes().size(), 0);
}

TEST_F(EncryptedBoxes, BadPaddingInsideAVerifiedFrameFailsTheOpening) {
  // A frame sealed with the right key CRC around a value part that is not valid padding.
  KestAesCipher c(key, fixedIv(QByteArray(16, 0)));
  QByteArray body = hex("01 01 61") + QByteArray(32, 0);
  QByteArray frame(4, 0);
  frame += body;
  const uint32_t L = uint32_t(frame.size() + 4);
  for (int i = 0; i < 4; ++i) frame[i] = char(L >> (8 * i));
  const uint32_t crc = uint32_t(crc32(c.keyCrc(), reinterpret_cast<const Bytef*>(frame.constData()), uInt(frame.size())));
  for (int i = 0; i < 4; ++i) frame.append(char(crc >> (8 * i)));
  QFile f(dir.file("secret.kest"));
  f.open(QIODevice::WriteOnly);
  f.write(frame);
  f.close();
  KestImpl kest;
  kest.init(dir.path());
  EXPECT_THROW(kest.openBoxNow<Value>("secret", std::make_shared<KestAesCipher>(key)), ArgumentError);
  EXPECT_EQ(fileBytes(), frame);
  EXPECT_FALSE(QFile::exists(dir.file("secret.lock")));
}

// One damaged byte in the first frame: a later frame verifies under the key, so the
// key is right and the box starts from what survives, with the damaged file kept.
TEST_F(EncryptedBoxes, ADamagedFirstFrameIsRecoveredAndTheDamagedFileKept) {
  int firstLength = 0;
  {
    KestImpl kest;
    kest.init(dir.path());
    auto box = kest.openBoxNow<Value>("secret", std::make_shared<KestAesCipher>(key));
    box->putNow(1, "first");
    firstLength = int(fileBytes().size());
    box->putAllNow({{2, "second"}, {"three", Value(Value::List{Value(3), Value("x")})}});
  }
  const QByteArray healthy = fileBytes();
  // Where only the length was hit, the frame verifies given its length back and is kept.
  const struct {
    const char* where;
    int at;
    bool mended;
  } cases[] = {{"length, low byte", 0, true}, {"length, high byte", 3, true}, {"key", 5, false},
               {"IV", 12, false},             {"ciphertext", firstLength - 6, false},
               {"checksum", firstLength - 1, false}};
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    QByteArray damaged = healthy;
    damaged[c.at] = char(damaged[c.at] ^ 0x5A);
    {
      QFile f(dir.file("secret.kest"));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(damaged);
    }
    KestImpl kest;
    kest.init(dir.path());
    auto box = kest.openBoxNow<Value>("secret", std::make_shared<KestAesCipher>(key));
    EXPECT_TRUE(box->backend().recoveredFromDamage());
    EXPECT_EQ(box->backend().damageLostFrames(), !c.mended);
    const std::vector<Key> kept = c.mended ? std::vector<Key>{1, 2, "three"} : std::vector<Key>{2, "three"};
    EXPECT_EQ(box->keys(), kept);
    EXPECT_EQ(box->get(2), Value("second"));
    // Earlier copies are never replaced.
    const QString copyName = round++ == 0 ? QStringLiteral("secret.kest.damaged")
                                          : QStringLiteral("secret.kest.damaged-%1").arg(round);
    EXPECT_EQ(box->backend().damagedCopy(), dir.file(copyName));
    QFile copy(dir.file(copyName));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), damaged);
    // The box file itself now starts with a good frame: the next start is a normal one.
    EXPECT_EQ(fileBytes(), c.mended ? healthy : healthy.mid(firstLength));
    box->putNow(4, "after");
    box->closeNow();
    auto again = kest.openBoxNow<Value>("secret", std::make_shared<KestAesCipher>(key));
    EXPECT_FALSE(again->backend().recoveredFromDamage());
    EXPECT_EQ(again->length(), c.mended ? 4 : 3);
    again->closeNow();
  }
}

// A box of one frame with one damaged byte has no later frame to show the key right.
// Under a key nobody vouched for that reads as a foreign key and is refused; under the
// box's own key (the caller vouches for it) it is damage: kept aside, the box empty.
TEST_F(EncryptedBoxes, AOneFrameBoxDamagedUnderItsOwnKeyOpensEmptyWithTheFileKept) {
  {
    KestImpl kest;
    kest.init(dir.path());
    kest.openBoxNow<Value>("secret", std::make_shared<KestAesCipher>(key))->putNow("only", "one playlist");
  }
  QByteArray damaged = fileBytes();
  damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x01);
  {
    QFile f(dir.file("secret.kest"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(damaged);
  }
  KestImpl kest;
  kest.init(dir.path());
  EXPECT_THROW(kest.openBoxNow<Value>("secret", std::make_shared<KestAesCipher>(key)), KestError);
  EXPECT_EQ(fileBytes(), damaged);

  auto box = kest.openBoxNow<Value>("secret", std::make_shared<KestAesCipher>(key), true);
  EXPECT_EQ(box->length(), 0);
  EXPECT_TRUE(box->recoveredFromDamage());
  QFile copy(box->backend().damagedCopy());
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), damaged);
  box->putNow("again", "usable");
  box->closeNow();
  EXPECT_EQ(kest.openBoxNow<Value>("secret", std::make_shared<KestAesCipher>(key))->keys(), std::vector<Key>{"again"});
}

// A foreign key is told after the first frame: what lies beyond the start is never
// searched, so the refusal costs the same for a small box and a large one.
TEST_F(EncryptedBoxes, AForeignKeyIsRefusedWhateverTheSizeAndTheFileLeftAsItIs) {
  {
    KestImpl kest;
    kest.init(dir.path());
    auto box = kest.openBoxNow<Value>("secret", std::make_shared<KestAesCipher>(key));
    std::vector<std::pair<Key, Value>> entries;
    for (int i = 0; i < 40000; ++i) entries.emplace_back(i, QStringLiteral("value %1").arg(i));
    box->putAllNow(std::move(entries));
  }
  const QByteArray before = fileBytes();
  ASSERT_GT(before.size(), 2 << 20);
  for (bool vouched : {false}) {
    KestImpl kest;
    kest.init(dir.path());
    EXPECT_THROW(kest.openBoxNow<Value>("secret", std::make_shared<KestAesCipher>(QByteArray(32, 'F')), vouched),
                 KestError);
    EXPECT_EQ(fileBytes(), before);
  }
  // Vouched for, a foreign key finds nothing that verifies: the file is kept aside whole.
  KestImpl kest;
  kest.init(dir.path());
  auto box = kest.openBoxNow<Value>("secret", std::make_shared<KestAesCipher>(QByteArray(32, 'F')), true);
  EXPECT_EQ(box->length(), 0);
  QFile copy(box->backend().damagedCopy());
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), before);
}

}  // namespace
