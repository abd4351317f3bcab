// The network image provider over a loopback server: every PNG kind, made here, comes out
// with its colours at the size asked for; failures come out as errors.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QSignalSpy>

#include <zlib.h>

#include <functional>
#include <memory>

#include "features/ui/net_image_provider.h"
#include "testing/case_names.h"
#include "testing/http_server.h"
#include "testing/wait.h"

namespace oskelu::ui {
namespace {

using testing_support::HttpServer;
using testing_support::PrintTo;
using testing_support::ServerResponse;

constexpr int kWidth = 300, kHeight = 450;  // read at 128 x 192, as a logo tile asks

QByteArray bigEndian(quint32 v) {
  QByteArray out;
  // The cast keeps the low byte of each shift: 300 becomes 00 00 01 2C.
  for (int shift : {24, 16, 8, 0}) out += char(v >> shift);
  return out;
}

// A PNG chunk: the length counts the data alone, while the checksum covers the type and the data.
QByteArray chunk(const char* type, const QByteArray& data) {
  const QByteArray body = QByteArray(type, 4) + data;
  return bigEndian(quint32(data.size())) + body +
         bigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

// A grey (type 0) or palette (type 3) PNG of any bit depth, written by hand: Qt writes
// neither 2 nor 4 bits. `sample` gives the grey level or palette index of a pixel.
QByteArray handPng(int depth, int colorType, const QList<QRgb>& palette, const std::function<int(int, int)>& sample) {
  QByteArray header = bigEndian(kWidth) + bigEndian(kHeight);
  header += char(depth);
  header += char(colorType);
  header += QByteArray(3, '\0');  // deflate, adaptive filters, no interlace
  QByteArray rows;
  // Pixels packed in one byte: 8 at depth 1, 4 at depth 2, 2 at depth 4 and 1 at depth 8. Other
  // depths do not fit this packing.
  const int perByte = 8 / depth;
  for (int y = 0; y < kHeight; ++y) {
    rows += '\0';  // no filter
    for (int x = 0; x < kWidth; x += perByte) {
      int byte = 0;
      // The leftmost pixel takes the highest bits. At depth 2 the shifts are 6, 4, 2 and 0, so
      // samples 0, 1, 2, 3 give 00011011, or 27. Pixels past the right edge are filled with 0: at
      // depth 1, 300 pixels need 38 bytes and the last 4 bits are padding.
      for (int i = 0; i < perByte; ++i)
        byte |= (x + i < kWidth ? sample(x + i, y) : 0) << (8 - depth * (i + 1));
      rows += char(byte);
    }
  }
  // The worst-case size, used to allocate the buffer; compress() replaces it with the real length,
  // to which the buffer is then cut.
  uLongf size = compressBound(uLong(rows.size()));
  QByteArray packed(int(size), '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.constData()),
           uLong(rows.size()));
  packed.truncate(int(size));
  QByteArray out = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header);
  // A palette must stand before the image data; grey pictures carry none.
  if (colorType == 3) {
    QByteArray plte;
    for (QRgb c : palette) {
      plte += char(qRed(c));
      plte += char(qGreen(c));
      plte += char(qBlue(c));
    }
    out += chunk("PLTE", plte);
  }
  return out + chunk("IDAT", packed) + chunk("IEND", {});
}

QByteArray qtPng(const QImage& image) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

// The quarter of the picture a pixel lies in: 0 top left, 1 top right, 2 bottom left, 3.
int quarter(int x, int y) { return (x >= kWidth / 2 ? 1 : 0) + (y >= kHeight / 2 ? 2 : 0); }
// Takes the unused row so that it has the same signature as quarter() and either can serve as a
// sampler.
int half(int x, int) { return x >= kWidth / 2 ? 1 : 0; }

const QList<QRgb> kFour = {qRgb(220, 20, 30), qRgb(20, 40, 200), qRgb(30, 180, 60), qRgb(250, 210, 20)};
const QList<QRgb> kTwo = {qRgb(255, 255, 255), qRgb(10, 60, 160)};  // a two-colour logo
QRgb grey(int v) { return qRgb(v, v, v); }
// The four levels a 2-bit grey can hold, 85 apart. The deeper grey cases scale the quarter number
// to reach the same levels: at 4 bits, 0, 5, 10 and 15 times 17, and at 8 bits, the number times
// 85. One list of expected colours therefore serves all three.
const QList<QRgb> kGreys = {grey(0), grey(85), grey(170), grey(255)};

// `make` is a function so that each picture is built when its test runs, not while the table is
// initialised.
struct PngCase {
  const char* name;
  std::function<QByteArray()> make;
  QList<QRgb> quarters;  // expected colour of each quarter
};

QImage filled(QImage::Format format, const QList<QRgb>& colours, const std::function<int(int, int)>& which) {
  QImage image(kWidth, kHeight, format);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) image.setPixel(x, y, colours[which(x, y)]);
  return image;
}

// Left and right halves are enough for two colours, so the one-bit cases repeat their pair for the
// top and bottom quarters. The first case takes its PNG from Qt's writer and the second from
// handPng(), so both encodings of a one-bit palette are read.
const PngCase kCases[] = {
    {"OneBitPaletteByQt",
     [] {
       // On a one-bit image setPixel() takes a palette index, not a colour, hence the colour table
       // and the 0 or 1 from half().
       QImage mono(kWidth, kHeight, QImage::Format_Mono);
       mono.setColorTable(kTwo);
       for (int y = 0; y < kHeight; ++y)
         for (int x = 0; x < kWidth; ++x) mono.setPixel(x, y, uint(half(x, y)));
       return qtPng(mono);
     },
     {kTwo[0], kTwo[1], kTwo[0], kTwo[1]}},
    {"OneBitPalette", [] { return handPng(1, 3, kTwo, half); }, {kTwo[0], kTwo[1], kTwo[0], kTwo[1]}},
    {"TwoBitPalette", [] { return handPng(2, 3, kFour, quarter); }, kFour},
    {"FourBitPalette", [] { return handPng(4, 3, kFour, quarter); }, kFour},
    {"EightBitPalette", [] { return handPng(8, 3, kFour, quarter); }, kFour},
    {"OneBitGrey", [] { return handPng(1, 0, {}, half); }, {grey(0), grey(255), grey(0), grey(255)}},
    {"TwoBitGrey", [] { return handPng(2, 0, {}, quarter); }, kGreys},
    {"FourBitGrey", [] { return handPng(4, 0, {}, [](int x, int y) { return quarter(x, y) * 5; }); }, kGreys},
    {"EightBitGrey", [] { return handPng(8, 0, {}, [](int x, int y) { return quarter(x, y) * 85; }); }, kGreys},
    {"Rgb", [] { return qtPng(filled(QImage::Format_RGB32, kFour, quarter)); }, kFour},
    {"Rgba", [] { return qtPng(filled(QImage::Format_ARGB32, kFour, quarter)); }, kFour},
};

class NetImageLoad : public ::testing::Test {
 protected:
  HttpServer server;
  // Made without an engine, so downloads use a plain network access with no disk cache.
  NetImageProvider provider;

  void SetUp() override { ASSERT_TRUE(server.listen()); }

  // The provider's answer for `path` asked at `size`: the image, or the error.
  std::pair<QImage, QString> load(const QByteArray& path, QSize size) {
    const QString source = netImageSource(server.url(path).toString());
    const QString prefix = QStringLiteral("image://net/");
    // An address that bypasses the provider is reported as an error here, so the calling test
    // fails with a reason.
    if (!source.startsWith(prefix)) return {QImage(), QStringLiteral("no provider source: ") + source};
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(source.mid(prefix.size()), size));
    // Even the immediate refusal of a non-web address is queued, so a spy attached after the
    // request still catches it.
    QSignalSpy done(response.get(), &QQuickImageResponse::finished);
    if (!testing_support::waitFor([&] { return done.count() > 0; }, 20000)) return {QImage(), "no answer"};
    std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
    return {texture ? texture->image() : QImage(), response->errorString()};
  }
};

class NetImageTest : public NetImageLoad, public ::testing::WithParamInterface<PngCase> {};

TEST_P(NetImageTest, ShowsItsColoursAtTheDecodedSize) {
  const PngCase& c = GetParam();
  server.route("/logo.png", ServerResponse::text(c.make(), "image/png"));
  // Only the width is bound: 128 / 300 = 0.4267, and 450 times that is 192.
  const auto [image, error] = load("/logo.png", QSize(128, 0));
  ASSERT_FALSE(image.isNull()) << error.toStdString();
  EXPECT_EQ(image.size(), QSize(128, 192));
  // Well inside each quarter, where scaling blends nothing.
  for (int q = 0; q < 4; ++q)
    for (const auto& [fx, fy] : {std::pair{0.12, 0.1}, {0.3, 0.3}, {0.4, 0.45}, {0.2, 0.4}}) {
      // Bit 0 of `q` means right and bit 1 means bottom, as in quarter(). For x the fraction 0.4
      // gives column 51 on the left, 13 short of the border at 64, and 0.12 gives column 79 on the
      // right.
      const int x = int(((q & 1) ? 0.5 + fx : fx) * image.width());
      const int y = int(((q & 2) ? 0.5 + fy : fy) * image.height());
      const QRgb got = image.pixel(x, y), want = c.quarters[q];
      // The differences of the three channels are added up, so 12 is the allowance for the whole
      // colour and not for each channel.
      EXPECT_LE(std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want)) +
                    std::abs(qBlue(got) - qBlue(want)),
                12)
          << "at " << x << "," << y << " got #" << std::hex << got << " want #" << want;
      EXPECT_EQ(qAlpha(got), 255);
    }
}

INSTANTIATE_TEST_SUITE_P(PngKinds, NetImageTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With both sides given the tighter one wins: 100 / 450 beats 100 / 300, so 100 x 100 yields 67 x
// 100. A height of 90 alone scales by 0.2 to 60 x 90.
TEST(NetImageSizes, NeverScaledUpAndBothSidesBound) {
  const QByteArray png = handPng(1, 3, kTwo, half);
  EXPECT_EQ(NetImageProvider::decode(png, QSize(600, 0)).size(), QSize(kWidth, kHeight)) << "never larger";
  EXPECT_EQ(NetImageProvider::decode(png, QSize()).size(), QSize(kWidth, kHeight));
  EXPECT_EQ(NetImageProvider::decode(png, QSize(0, 90)).size(), QSize(60, 90));
  EXPECT_EQ(NetImageProvider::decode(png, QSize(100, 100)).size(), QSize(67, 100));
  QString error;
  // An error page in place of a picture gives a null image and a message, not a blank picture.
  EXPECT_TRUE(NetImageProvider::decode("<html>not found</html>", QSize(128, 0), &error).isNull());
  EXPECT_FALSE(error.isEmpty());
}

TEST(NetImageSources, OnlyWebAddressesGoThroughTheProvider) {
  // The space, the '&' and the escaped slash would be easy to alter on the way; the address must
  // come back equal after encoding and decoding.
  const QString web = QStringLiteral("http://127.0.0.1:9/logo.png?size=a b&x=%2F");
  const QString source = netImageSource(web);
  ASSERT_TRUE(source.startsWith("image://net/")) << source.toStdString();
  EXPECT_EQ(netImageUrl(source.mid(12)), QUrl(web));
  EXPECT_EQ(netImageSource(""), "");
  EXPECT_EQ(netImageSource("qrc:/icon.png"), "qrc:/icon.png");
  EXPECT_EQ(netImageSource("file:///tmp/x.png"), "file:///tmp/x.png");
  // These 18 bytes encode to 24 characters with no padding, so the id decodes cleanly and is
  // refused for its scheme alone.
  const QString file = QString::fromLatin1(QByteArray("file:///etc/passwd").toBase64(QByteArray::Base64UrlEncoding));
  EXPECT_TRUE(netImageUrl(file).isEmpty()) << "an id naming a file is no address";
  // '%' is outside the alphabet, so decoding stops with an error and yields an empty address.
  EXPECT_TRUE(netImageUrl("%%%").isEmpty());
}

TEST_F(NetImageLoad, AMissingOrOversizedImageIsAnError) {
  server.route("/gone.png", ServerResponse::error(404));
  const auto [gone, goneError] = load("/gone.png", QSize(128, 0));
  EXPECT_TRUE(gone.isNull());
  EXPECT_FALSE(goneError.isEmpty());
  // One byte over the limit. The content is no picture either, but the exact error text shows that
  // the size check ended the request before any decoding.
  server.route("/huge.png", ServerResponse::text(QByteArray(NetImageProvider::kMaxBytes + 1, 'x'), "image/png"));
  const auto [huge, hugeError] = load("/huge.png", QSize(128, 0));
  EXPECT_TRUE(huge.isNull());
  EXPECT_EQ(hugeError, "image too large");
}

}  // namespace
}  // namespace oskelu::ui
