#include "core/services/decoding.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>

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
