#include "core/services/decoding.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <string_view>

#include "testing/http_server.h"

using namespace oskelu::core;

namespace {

QByteArray zlibWrapped(const QByteArray& plain) {
  uLongf size = compressBound(uLong(plain.size()));
  QByteArray out(qsizetype(size), Qt::Uninitialized);
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.constData()),
            uLong(plain.size()), Z_BEST_COMPRESSION);
  out.resize(qsizetype(size));
  return out;
}

// Text that compresses, with runs long enough for matches that cross any cut.
QByteArray sample(int seed) {
  QByteArray out;
  for (int i = 0; i < 3000; ++i) out += "line " + QByteArray::number((i * seed) % 97) + " of the sample\n";
  return out;
}

}  // namespace

// Servers cut a body wherever the network does: a piece may end inside a header,
// between the two bytes that tell zlib from raw deflate, or right at the end of a
// gzip member with the next one in the following piece.
TEST(Inflater, EveryCutOfTheInputGivesTheSameData) {
  const QByteArray a = sample(3), b = sample(7);
  const QByteArray zlib = zlibWrapped(a);
  const struct Case {
    const char* name;
    Inflater::Format format;
    QByteArray in;
    QByteArray out;
  } cases[] = {
      {"gzip members and padding", Inflater::Format::Gzip,
       testing_support::gzip(a) + testing_support::gzip(b) + QByteArray(16, '\0'), a + b},
      {"zlib", Inflater::Format::Deflate, zlib, a},
      {"raw deflate", Inflater::Format::Deflate, zlib.mid(2, zlib.size() - 6), a},
  };
  for (const Case& c : cases) {
    for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(1000), c.in.size()}) {
      Inflater inflater(c.format, 4096);
      QByteArray got;
      for (qsizetype at = 0; at < c.in.size(); at += piece) {
        const auto result = inflater.feed(QByteArrayView(c.in).sliced(at, std::min(piece, c.in.size() - at)),
                                          [&](const char* data, qsizetype n) {
                                            got.append(data, n);
                                            return true;
                                          });
        ASSERT_EQ(result, Inflater::Result::Ok) << c.name << ", pieces of " << piece;
      }
      EXPECT_TRUE(inflater.complete()) << c.name << ", pieces of " << piece;
      EXPECT_EQ(got, c.out) << c.name << ", pieces of " << piece;
    }
  }
}

TEST(Inflater, DataCutShortIsNotComplete) {
  const QByteArray gz = testing_support::gzip(sample(5));
  for (const qsizetype keep : {qsizetype(1), qsizetype(10), gz.size() / 2, gz.size() - 1}) {
    Inflater inflater(Inflater::Format::Gzip);
    EXPECT_EQ(inflater.feed(gz.left(keep), [](const char*, qsizetype) { return true; }), Inflater::Result::Ok);
    EXPECT_FALSE(inflater.complete()) << keep;
  }
}

TEST(DecodeUtf8Lossy, ReplacesMaximalSubparts) {
  struct Case {
    QByteArray in;
    std::u16string_view out;
  };
  const Case cases[] = {
      {"plain", u"plain"},
      {"\xEF\xBB\xBFx", u"\uFEFFx"},                   // byte-order mark kept
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                   // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},         // surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xF0\x9F\x98", u"\uFFFD"},                     // truncated at the end
      {"\xF0\x9F\x98x", u"\uFFFDx"},                   // truncated before ASCII
      {"\x80\xBF", u"\uFFFD\uFFFD"},                   // lone continuations
      {"\xE2\x82\xAC", u"\u20AC"},
      {QByteArray("a\0b", 3), std::u16string_view(u"a\0b", 3)},
  };
  for (const Case& c : cases) {
    // Not QString::fromUtf16: that would drop the byte-order mark.
    const QString want(reinterpret_cast<const QChar*>(c.out.data()),
                       static_cast<qsizetype>(c.out.size()));
    EXPECT_EQ(decodeUtf8Lossy(c.in), want) << c.in.toHex().constData();
  }
}


TEST(Gunzip, BoundsCorruptionAndMembers) {
  const QByteArray a = testing_support::gzip("first ");
  const QByteArray b = testing_support::gzip("second");
  EXPECT_EQ(gunzipBounded(a + b, 100), "first second");
  EXPECT_EQ(gunzipBounded(a + QByteArray(16, '\0'), 100), "first ");  // padding after a member
  EXPECT_EQ(gunzipBounded(testing_support::gzip(""), 0), "");

  const QByteArray bomb = testing_support::gzip(QByteArray(64 << 20, 'A'));
  EXPECT_LT(bomb.size(), 100 * 1024);
  EXPECT_THROW(gunzipBounded(bomb, 16 << 20), GunzipError);
  EXPECT_EQ(gunzipBounded(bomb, 64 << 20).size(), 64 << 20);  // exactly at the limit is fine

  EXPECT_THROW(gunzipBounded(a.left(a.size() - 3), 100), GunzipError);  // truncated
  EXPECT_THROW(gunzipBounded("\x1F\x8Bnot really gzip", 100), GunzipError);
  EXPECT_THROW(gunzipBounded("", 100), GunzipError);
  EXPECT_FALSE(looksGzipped("<?xml"));
}

