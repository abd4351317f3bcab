// The byte format: golden vectors, the writer's choice of type byte, and the
// reader's handling of damaged or hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/kest.h"
#include "store/kest_aes_cipher.h"
#include "store/frame_format.h"
#include "store/kest_list.h"
#include <zlib.h>
#include "store/store_test_support.h"
#include "testing/temp_dir.h"

using namespace oskelu::store;
using testing_records::hex;

namespace {

// Checks the byte format from both sides, mostly in memory: values and frames are encoded and
// compared with bytes written out by hand, then decoded and compared with the original. Later
// tests give the reader cut, altered or badly formed input, some of it built with the writer's
// low-level calls because its own checks would refuse to produce it. The helpers start a new
// writer per call, so their result begins at byte 0. The store serves as the writer's and reader's
// context and has no folder until one test near the end calls init() to open a box.
struct Codec : ::testing::Test {
  KestImpl kest;

  QByteArray encode(const Value& v) {
    BinaryWriter w(&kest);
    w.write(v);
    return w.toBytes();
  }
  Value decode(const QByteArray& b) {
    BinaryReader r(b, &kest);
    return r.read();
  }
  QByteArray frame(Key key, Value value, const KestCipher* cipher = nullptr) {
    BinaryWriter w(&kest);
    Frame f;
    f.key = std::move(key);
    f.value = std::move(value);
    w.writeFrame(f, cipher);
    // writeFrame also records the encoded size in the frame, which must equal the bytes produced.
    EXPECT_EQ(f.length, w.size());
    return w.toBytes();
  }
  QByteArray deletion(Key key) {
    BinaryWriter w(&kest);
    Frame f;
    f.key = std::move(key);
    f.deleted = true;
    w.writeFrame(f, nullptr);
    return w.toBytes();
  }
};

TEST_F(Codec, WorkedFrameExamplesMatchByteForByte) {
  // 0D is the length, 13, counting itself and the checksum. Then 01 01 61 is a text key of one
  // byte, "a", 03 01 is the value true, and the last four bytes are the checksum.
  EXPECT_EQ(frame("a", true).toHex(' '), hex("0D 00 00 00 01 01 61 03 01 6E 7F A5 87").toHex(' '));
  // A key type of 00 is followed by the key as four little-endian bytes. The checksum comes right
  // after it, as a deletion has no value.
  EXPECT_EQ(deletion(7).toHex(' '), hex("0D 00 00 00 00 07 00 00 00 40 CB 91 8A").toHex(' '));
}

TEST_F(Codec, GoldenFrames) {
  // The integer 5 is stored as the double 5.0, so the frame takes 4 + 5 + 9 + 4 = 22 bytes, hex
  // 16.
  EXPECT_EQ(frame(1, 5).toHex(' '), hex("16 00 00 00 00 01 00 00 00 01 00 00 00 00 00 00 14 40 D3 74 5B D5").toHex(' '));
  EXPECT_EQ(frame("k", "hi").toHex(' '), hex("12 00 00 00 01 01 6B 04 02 00 00 00 68 69 DD FF 92 03").toHex(' '));
}

TEST_F(Codec, GoldenEncryptedFrameWithFixedIv) {
  std::vector<int> key;
  for (int i = 0; i < 32; ++i) key.push_back(i);
  // With a fixed iv the ciphertext is the same on each run, so it can be compared with known
  // bytes.
  KestAesCipher cipher(key, [](uint8_t* iv) {
    for (int i = 0; i < 16; ++i) iv[i] = uint8_t(i);
  });
  EXPECT_EQ(cipher.keyCrc(), 0xBE1D6680u);
  // The key stays readable and the value alone is encrypted. The two value bytes are padded to one
  // block of 16, and the iv goes before it: 4 + 3 + 16 + 16 + 4 = 43, hex 2B.
  EXPECT_EQ(frame("a", true, &cipher).toHex(' '),
            hex("2B 00 00 00 01 01 61 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 63 F2 DF 07 CC A7 D3 0F B3 25 "
                "B6 6B 89 BD 81 38 E6 AC A8 50")
                .toHex(' '));
}

struct Golden {
  const char* name;
  Value value;
  const char* bytes;
};

TEST_F(Codec, GoldenValuesOfEveryKind) {
  // Lengths and counts take four little-endian bytes, and a text's length counts UTF-8 bytes, so
  // "é€" has 5. Typed lists leave out the type byte of their elements, while general lists and
  // maps keep it. Date-times hold microseconds in memory but milliseconds in the file, rounded
  // down: -1 becomes -1 ms, not 0. The big integer's text has a one-byte length.
  const std::vector<Golden> cases = {
      {"null", Value(), "00"},
      {"int zero", Value(0), "01 00 00 00 00 00 00 00 00"},
      {"int -1", Value(-1), "01 00 00 00 00 00 00 F0 BF"},
      {"int 2^53", Value(9007199254740992LL), "01 00 00 00 00 00 00 40 43"},
      {"int -2^53", Value(-9007199254740992LL), "01 00 00 00 00 00 00 40 C3"},
      {"double 1.5", Value(1.5), "02 00 00 00 00 00 00 F8 3F"},
      {"double -0.0", Value(-0.0), "02 00 00 00 00 00 00 00 80"},
      {"true", Value(true), "03 01"},
      {"false", Value(false), "03 00"},
      {"empty text", Value(QString()), "04 00 00 00 00"},
      {"text é€", Value(QString::fromUtf8("\xC3\xA9\xE2\x82\xAC")), "04 05 00 00 00 C3 A9 E2 82 AC"},
      {"text surrogate pair", Value(QString::fromUtf8("\xF0\x9F\x98\x80")), "04 04 00 00 00 F0 9F 98 80"},
      {"bytes", Value(QByteArray("\x00\xFF", 2)), "05 02 00 00 00 00 FF"},
      {"int list", Value(Value::IntList{1, -2}), "06 02 00 00 00 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 C0"},
      {"double list", Value(Value::DoubleList{0.5}), "07 01 00 00 00 00 00 00 00 00 00 E0 3F"},
      {"bool list", Value(Value::BoolList{true, false}), "08 02 00 00 00 01 00"},
      {"text list", Value(Value::TextList{"a", ""}), "09 02 00 00 00 01 00 00 00 61 00 00 00 00"},
      {"list of ints is 10", Value(Value::List{Value(1)}), "0A 01 00 00 00 01 00 00 00 00 00 00 F0 3F"},
      {"list with null is 10", Value(Value::List{Value("a"), Value()}), "0A 02 00 00 00 04 01 00 00 00 61 00"},
      {"map keeps order", Value(Value::Map{{Value("b"), Value(true)}, {Value(1), Value()}}),
       "0B 02 00 00 00 04 01 00 00 00 62 03 01 01 00 00 00 00 00 00 F0 3F 00"},
      {"date-time local", Value::dateTime(1704164645678000LL, false), "12 00 E0 B2 0D 82 CC 78 42 00"},
      {"date-time utc", Value::dateTime(1704164645678000LL, true), "12 00 E0 B2 0D 82 CC 78 42 01"},
      {"date-time floors toward -inf", Value::dateTime(-1, true), "12 00 00 00 00 00 00 F0 BF 01"},
      {"date without zone", Value::custom(DateTimeWithoutTZ(1000)), "10 00 00 00 00 00 00 F0 3F"},
      {"big integer", Value::custom(BigInt{"-12"}), "11 03 2D 31 32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = encode(c.value);
    EXPECT_EQ(bytes.toHex(' '), hex(c.bytes).toHex(' '));
    const Value back = decode(bytes);
    if (c.value.kind() == Value::Kind::Custom) {
      EXPECT_EQ(encode(back), bytes);  // custom values compare by identity; compare their bytes
    } else {
      EXPECT_EQ(back, c.value);
    }
  }
}

TEST_F(Codec, IntegersReadBackTruncatedFromDoubles) {
  // 2^53 + 1 has no exact double and is stored as 2^53, so such an integer comes back changed
  // without an error.
  EXPECT_EQ(decode(encode(Value(9007199254740993LL))).toInt(), 9007199254740992LL);
  EXPECT_EQ(decode(encode(Value(-9007199254740992LL))).toInt(), -9007199254740992LL);
  BinaryWriter w(&kest);
  w.writeByte(format::kInt);
  // The writer makes whole doubles from integers, so a fraction has to be put in by hand. Reading
  // cuts towards zero: -2.9 gives -2, not -3.
  w.writeDouble(-2.9);
  EXPECT_EQ(decode(w.toBytes()).toInt(), -2);
}

TEST_F(Codec, IntegersWhoseDoubleCannotBeReadBackAreRefused) {
  // 2^63 - 1 becomes the double 2^63, which no reader could turn back into an integer.
  BinaryWriter w(&kest);
  EXPECT_THROW(w.write(Value(std::numeric_limits<long long>::max())), ArgumentError);
  // The elements of an integer list need the same check, as they are written as doubles too.
  EXPECT_THROW(w.write(Value(Value::IntList{std::numeric_limits<long long>::max()})), ArgumentError);
  // -2^63 is a power of two and so an exact double, which makes the lowest integer storable
  // although the highest is not.
  const Value lowest(std::numeric_limits<long long>::min());
  EXPECT_EQ(decode(encode(lowest)), lowest);
  const Value high(9223372036854774784LL);  // the largest double below 2^63
  EXPECT_EQ(decode(encode(high)), high);
}

TEST_F(Codec, DoublesThatDoNotFitAnIntegerAreRangeErrors) {
  // 9223372036854775808.0 is 2^63, the first double above the integer range, and
  // -9223372036854777856.0 is the next double below -2^63. Both must be refused before conversion,
  // since casting them to an integer is undefined in C++.
  for (double d : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   9223372036854775808.0, -9223372036854777856.0, 1e300}) {
    SCOPED_TRACE(d);
    BinaryWriter w(&kest);
    w.writeByte(format::kInt);
    w.writeDouble(d);
    EXPECT_THROW(decode(w.toBytes()), RangeError);
    BinaryWriter l(&kest);
    l.write(Value(Value::DoubleList{d}));
    QByteArray asInts = l.toBytes();
    // Integer and double lists share one layout, so changing the type byte turns this into an
    // integer list with an element its writer would have refused.
    asInts[0] = char(format::kIntList);
    EXPECT_THROW(decode(asInts), RangeError);
  }
  BinaryWriter w(&kest);
  w.writeByte(format::kInt);
  // The lower limit itself belongs to the range.
  w.writeDouble(-9223372036854775808.0);
  EXPECT_EQ(decode(w.toBytes()).toInt(), std::numeric_limits<long long>::min());
}

TEST_F(Codec, DateTimesOutsideTheirRangeAreRangeErrors) {
  BinaryWriter ok(&kest);
  ok.writeByte(format::kDateTime);
  // The largest allowed millisecond count must be accepted, and one more must not. This type is
  // followed by a flag byte for UTC; the one without a time zone below has none.
  ok.writeInt(format::kMaxDateTimeMs);
  ok.writeBool(true);
  EXPECT_EQ(decode(ok.toBytes()).to<DateTime>()->microsecondsSinceEpoch, format::kMaxDateTimeMs * 1000);
  BinaryWriter bad(&kest);
  bad.writeByte(format::kDateTimeWithoutTZ);
  bad.writeInt(format::kMaxDateTimeMs + 1);
  EXPECT_THROW(decode(bad.toBytes()), RangeError);
}

TEST_F(Codec, DateTimesKeepTheirKindAndFlag) {
  auto local = decode(encode(Value::custom(DateTimeWithoutTZ(5000))));
  // as() gives null for a value of another type, so this check and the one for UTC below tell the
  // two kinds apart in both directions.
  EXPECT_NE(local.as<DateTimeWithoutTZ>(), nullptr);
  auto utc = decode(encode(Value::dateTime(5000, true)));
  EXPECT_EQ(utc.as<DateTimeWithoutTZ>(), nullptr);
  EXPECT_TRUE(utc.to<DateTime>()->isUtc);
}

TEST_F(Codec, KeysInFrameForm) {
  // The length of a text key counts bytes, so the single character é gives 02. Integer keys are
  // unsigned 32-bit numbers, tested here at both ends of their range.
  struct {
    Key key;
    const char* bytes;
  } cases[] = {{Key(""), "01 00"},
               {Key(QString::fromUtf8("\xC3\xA9")), "01 02 C3 A9"},
               {Key(0), "00 00 00 00 00"},
               {Key(4294967295LL), "00 FF FF FF FF"}};
  for (const auto& c : cases) {
    BinaryWriter w(&kest);
    w.writeKey(c.key);
    EXPECT_EQ(w.toBytes().toHex(' '), hex(c.bytes).toHex(' '));
    const QByteArray bytes = w.toBytes();
  BinaryReader r(bytes, &kest);
    EXPECT_EQ(r.readKey(), c.key);
  }
}

TEST_F(Codec, KeysThatDoNotFitAreArgumentErrors) {
  // The last key has just 128 characters, but é takes two bytes, which makes 256: one more than
  // the length byte can hold.
  for (const Key& k : {Key(-1), Key(4294967296LL), Key(QString(256, 'x')), Key(QString(128, QChar(0xE9)))}) {
    BinaryWriter w(&kest);
    EXPECT_THROW(w.writeKey(k), ArgumentError) << k.toString().left(10).toStdString();
  }
  BinaryWriter w(&kest);
  EXPECT_NO_THROW(w.writeKey(Key(QString(255, 'x'))));
}

TEST_F(Codec, DeletionFrameHasNoValueBytes) {
  EXPECT_EQ(deletion(7).size(), 13);
  EXPECT_EQ(deletion("abc").size(), 4 + 2 + 3 + 4);
  QByteArray d = deletion("abc");
  BinaryReader r(d, &kest);
  // The second argument is the frame's position in the file. The reader hands it on as the frame's
  // offset, although its own buffer starts at 0.
  auto f = r.readFrame(nullptr, 40);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->deleted);
  EXPECT_EQ(f->offset, 40);
  EXPECT_EQ(f->length, 13);
}

TEST_F(Codec, UnknownCustomTypeCannotBeWritten) {
  struct Unregistered {};
  BinaryWriter w(&kest);
  try {
    w.write(Value::custom(Unregistered{}));
    FAIL();
  } catch (const KestError& e) {
    // The two ends of the message are checked and the part between them, where the type is named,
    // is left free.
    EXPECT_TRUE(e.message().startsWith("Cannot write, unknown type: "));
    EXPECT_TRUE(e.message().endsWith(". Did you forget to register an adapter?"));
  }
}

TEST_F(Codec, UnpairedSurrogatesAreRefusedOnWrite) {
  BinaryWriter w(&kest);
  // A high surrogate alone, then a low one with no high before it: neither has a valid UTF-8 form.
  // Replacing them would change the user's text without notice, so the write fails.
  EXPECT_THROW(w.write(Value(QString(QChar(0xD800)))), FormatError);
  EXPECT_THROW(w.write(Value(QString(QChar(0xDC00)) + "a")), FormatError);
}

TEST_F(Codec, MalformedUtf8IsAFormatError) {
  // Also after an ASCII run of a word or more, which is read eight bytes at a time.
  for (const char* bad : {"C3", "C0 80", "ED A0 80", "F4 90 80 80", "80", "E2 82", "FF", "61 62 63 64 65 66 67 68 C3",
                          "61 62 63 64 65 66 67 68 69 80", "61 62 63 64 65 66 67 FF"}) {
    SCOPED_TRACE(bad);
    QByteArray payload = hex(bad);
    BinaryWriter w(&kest);
    w.writeByte(format::kText);
    // The length matches the payload, so the failure can come from the content and not from
    // running out of bytes.
    w.writeUint32(uint32_t(payload.size()));
    w.writeBytes(payload.constData(), size_t(payload.size()));
    EXPECT_THROW(decode(w.toBytes()), FormatError);
  }
}

// Texts read back whole around the eight-byte steps of the ASCII check, with and without
// other characters after an ASCII run.
TEST_F(Codec, TextsReadBackAcrossTheAsciiSteps) {
  // Lengths of 7, 8 and 9 lie around one step. In "abcdefg€" the three-byte character starts at
  // the eighth byte, so it crosses from the first step into the next.
  for (const QString& text :
       {QStringLiteral("abcdefg"), QStringLiteral("abcdefgh"), QStringLiteral("abcdefghi"),
        QStringLiteral("http://127.0.0.1:9/stream"), QString::fromUtf8("abcdefgh\xC3\xA9"),
        QString::fromUtf8("abcdefg\xE2\x82\xAC"), QString::fromUtf8("\xF0\x9F\x98\x80" "abcdefghij")}) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(decode(encode(Value(text))), Value(text));
  }
}

TEST_F(Codec, BufferGrowsToPowersOfTwo) {
  BinaryWriter w(&kest);
  EXPECT_EQ(w.capacity(), 4096u);
  std::string big(4090, 'x');
  w.writeBytes(big.data(), big.size());
  EXPECT_EQ(w.capacity(), 4096u);
  w.writeDouble(1);  // 4098 needed: smallest power of two >= 2 * 4098
  // Twice 4098 is 8196, just over 8192, which is why the buffer goes straight to 16384.
  EXPECT_EQ(w.capacity(), 16384u);
  EXPECT_EQ(w.size(), 4098u);
}

// ---- Reading damaged input --------------------------------------------------

TEST_F(Codec, FramesThatAreNotGoodAreNoFrame) {
  const QByteArray good = frame("a", true);
  auto noFrame = [&](QByteArray bytes) {
    BinaryReader r(bytes, &kest);
    return r.readFrame(nullptr, 0) == nullptr;
  };
  EXPECT_FALSE(noFrame(good));
  // Cuts the 13-byte frame to each length from 0 to 12, as a write that was interrupted would
  // leave it.
  for (int cut = 0; cut < good.size(); ++cut) EXPECT_TRUE(noFrame(good.left(cut))) << cut;
  QByteArray shortLength = good;
  // Too small for a real frame: the length field and the checksum alone take eight bytes.
  shortLength[0] = 7;
  EXPECT_TRUE(noFrame(shortLength));
  QByteArray longLength = good;
  // Claims one byte more than the buffer holds.
  longLength[0] = 14;
  EXPECT_TRUE(noFrame(longLength));
  QByteArray huge = good;
  // Sets the highest byte of the length, for a claim of about four gigabytes.
  huge[3] = char(0xFF);
  EXPECT_TRUE(noFrame(huge));
  // Starts after the length field, which was dealt with above. A CRC detects every single-bit
  // change, so flipping one bit in the body or in the checksum itself must be noticed.
  for (int i = 4; i < good.size(); ++i) {
    QByteArray flipped = good;
    flipped[i] = char(flipped[i] ^ 0x01);
    EXPECT_TRUE(noFrame(flipped)) << i;
  }
}

// A frame with a good checksum around a bad body.
QByteArray sealed(QByteArray body, uint32_t start = 0) {
  // Leaves room for the length, which is filled in once the size is known and before the checksum
  // is computed, as the checksum covers it.
  QByteArray f(4, 0);
  f += body;
  // Adds the four checksum bytes that are not appended yet: a body of 4 bytes gives a length of
  // 12.
  const uint32_t L = uint32_t(f.size() + 4);
  for (int i = 0; i < 4; ++i) f[i] = char(L >> (8 * i));
  const uint32_t crc = uint32_t(crc32(start, reinterpret_cast<const Bytef*>(f.constData()), uInt(f.size())));
  for (int i = 0; i < 4; ++i) f.append(char(crc >> (8 * i)));
  return f;
}

TEST_F(Codec, ErrorsInsideAVerifiedFrameEndTheRead) {
  // The bodies leave out the length and the checksum, which sealed() adds. In the cases with a
  // count, the number is far beyond the bytes that follow, and it must end in the expected
  // RangeError rather than a failed allocation.
  struct {
    const char* name;
    const char* body;
    QString message;  // empty: a RangeError
  } cases[] = {
      {"unknown type byte", "01 01 61 0D", msg::cannotRead(13)},
      {"unregistered app type", "01 01 61 20", msg::cannotRead(32)},
      {"bad key type", "02 01 61 03 01", QString::fromLatin1(msg::kUnsupportedKeyType)},
      {"text longer than frame", "01 01 61 04 FF 00 00 00 61", QString()},
      {"key longer than frame", "01 09 61", QString()},
      {"int list count too big", "00 01 00 00 00 06 FF FF FF 7F", QString()},
      {"list count too big", "00 01 00 00 00 0A FF FF FF FF", QString()},
      {"map count too big", "00 01 00 00 00 0B FF FF FF FF", QString()},
      {"object list count too big", "00 01 00 00 00 0C FF FF FF FF 00", QString()},
      {"double cut", "00 01 00 00 00 02 00 00", QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bytes = sealed(hex(c.body));
    // The checksum is right, so the frame cannot be passed off as damage with a null result as in
    // the test before; the reader has to throw.
    BinaryReader r(bytes, &kest);
    if (c.message.isEmpty()) {
      try {
        r.readFrame(nullptr, 0);
        ADD_FAILURE() << "no error";
      } catch (const RangeError& e) {
        EXPECT_STREQ(e.what(), msg::kNotEnoughBytes);
      }
    } else {
      try {
        r.readFrame(nullptr, 0);
        ADD_FAILURE() << "no error";
      } catch (const KestError& e) {
        EXPECT_EQ(e.message(), c.message);
      }
    }
  }
}

TEST_F(Codec, DeeplyNestedListsAreRefusedWithoutExhaustingTheStack) {
  QByteArray body = hex("00 01 00 00 00");
  // Each round opens a list with one element, so 100000 of them nest that deep in about 500 kB,
  // closed by a null. Without a depth limit a recursive reader could overflow the stack and take
  // the process down.
  for (int i = 0; i < 100000; ++i) body += hex("0A 01 00 00 00");
  body += hex("00");
  QByteArray bytes = sealed(body);
  BinaryReader r(bytes, &kest);
  EXPECT_THROW(r.readFrame(nullptr, 0), FormatError);
}

// What the reader would refuse is never written: one such value would make the
// whole box unopenable.
TEST_F(Codec, TheWriterRefusesWhatTheReaderWouldRefuse) {
  auto nested = [](int depth) {
    Value v = Value(1);
    // Starts at 1 because the innermost value counts as a level: nested(1) is the bare 1 and
    // nested(3) is [[1]].
    for (int i = 1; i < depth; ++i) v = Value(Value::List{v});
    return v;
  };
  const Value deepest = nested(format::kMaxValueDepth);
  EXPECT_EQ(decode(encode(deepest)), deepest);
  EXPECT_THROW(encode(nested(format::kMaxValueDepth + 1)), ArgumentError);
  Value::Map inMap;
  // The value is as deep as allowed by itself, and the map around it adds the level that is too
  // many.
  inMap.emplace_back(Value("k"), nested(format::kMaxValueDepth));
  EXPECT_THROW(encode(Value(std::move(inMap))), ArgumentError);

  const int64_t maxUs = format::kMaxDateTimeMs * 1000;
  EXPECT_EQ(decode(encode(Value::dateTime(maxUs, true))).to<DateTime>()->microsecondsSinceEpoch, maxUs);
  EXPECT_EQ(decode(encode(Value::custom(DateTimeWithoutTZ(-maxUs)))).to<DateTime>()->microsecondsSinceEpoch, -maxUs);
  // Adds 1000 microseconds, the smallest step that shows once the time is rounded down to
  // milliseconds.
  EXPECT_THROW(encode(Value::dateTime(maxUs + 1000, true)), RangeError);
  EXPECT_THROW(encode(Value::custom(DateTimeWithoutTZ(-maxUs - 1))), RangeError);  // floors to one ms beyond
  EXPECT_THROW(encode(Value::dateTime(std::numeric_limits<int64_t>::max(), false)), RangeError);

  // A refused put changes nothing, and the box still opens.
  testing_support::TempDir dir;
  kest.init(dir.path());
  auto box = kest.openBoxNow<Value>("b");
  box->putNow(1, "kept");
  // Key 2 could be written, but it must be refused along with key 3, as the key list at the end
  // confirms.
  EXPECT_THROW(box->putAllNow({{2, "fine"}, {3, nested(format::kMaxValueDepth + 1)}}), ArgumentError);
  EXPECT_THROW(box->putNow(4, Value::dateTime(maxUs + 1000, false)), RangeError);
  box->closeNow();
  // Opening again reads the file, so this shows that neither refused write left a frame behind.
  EXPECT_EQ(kest.openBoxNow<Value>("b")->keys(), std::vector<Key>{1});
}

TEST_F(Codec, ObjectListRoundTripsItsKeys) {
  BinaryWriter w(&kest);
  // The layout is the type, the number of keys, the box name with a one-byte length, and then the
  // keys in frame form.
  w.writeByte(format::kObjectList);
  w.writeUint32(2);
  w.writeByte(8);
  w.writeBytes("channels", 8);
  w.writeKey(Key(3));
  w.writeKey(Key("x"));
  Value v = decode(w.toBytes());
  ASSERT_EQ(v.kind(), Value::Kind::ObjectList);
  // The name and keys can be read while the box is closed. Asking for the length needs the
  // objects, and so fails until "channels" is open.
  EXPECT_EQ(v.toObjectList()->boxName(), "channels");
  try {
    v.toObjectList()->length();
    FAIL();
  } catch (const KestError& e) {
    EXPECT_EQ(e.message(), msg::openListBoxFirst("channels"));
  }
}

}  // namespace
