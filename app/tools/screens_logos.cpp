// Channel logos stored as one-bit palette PNGs (two-colour logos, read at a tile's size),
// in the desktop list and the ten-foot grid, preview and full player.
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <tuple>

#include "app/tools/screens.h"

namespace oskelu::app::test {
namespace {

// A two-colour emblem of 300 x 450, saved as a one-bit palette PNG.
QByteArray oneBitLogo(const QString& letter, QRgb ink) {
  QImage art(300, 450, QImage::Format_RGB32);
  art.fill(Qt::white);
  QPainter p(&art);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(QColor(ink));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRect(20, 90, 260, 260));
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPixelSize(170);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(20, 90, 260, 260), Qt::AlignCenter, letter);
  p.end();
  QImage mono = art.convertToFormat(QImage::Format_Mono, {qRgb(255, 255, 255), ink}, Qt::ThresholdDither);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  mono.save(&buffer, "PNG");
  return out;
}

// Three channels of News, each with its one-bit logo; the list's address.
QString serveOneBitLogos(testing_support::HttpServer& server) {
  QByteArray list = "#EXTM3U\n";
  const QList<std::tuple<const char*, const char*, QRgb>> channels = {
      {"Alpha News", "a", qRgb(20, 60, 170)}, {"Beta News", "b", qRgb(190, 20, 30)}, {"Gamma News", "c", qRgb(0, 0, 0)}};
  for (const auto& [name, id, ink] : channels) {
    const QByteArray logo = QByteArray("/logo/") + id + ".png";
    server.route(logo, testing_support::ServerResponse::text(oneBitLogo(QString(QChar(name[0])), ink), "image/png"));
    list += "#EXTINF:-1 tvg-logo=\"" + server.url(logo).toEncoded() + "\" group-title=\"News\"," + name + "\n" +
            server.url(QByteArray("/live/") + id + ".ts").toEncoded() + "\n";
  }
  server.route("/logos.m3u", testing_support::ServerResponse::text(list, "audio/x-mpegurl"));
  return server.url("/logos.m3u").toString();
}

TEST_F(Screens, OneBitLogos) {
  RUN_ISOLATED();
  prepareLibrary(serveOneBitLogos(server));
  applyShotLook();
  startApp();
  window()->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return titles().size() >= 1; }, 20000));
  openGroup("News");
  QTest::qWait(1500);
  shot("logos-one-bit");
}

TEST_F(Screens, TvOneBitLogos) {
  RUN_ISOLATED();
  prepareLibrary(serveOneBitLogos(server));
  applyShotLook();
  startTvApp();
  window()->show();
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return homeValue("groupLabels").toStringList().contains("News"); }, 20000));
  ASSERT_NO_FATAL_FAILURE(enterTvGroupGrid("News"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvFullPlayer"));
  QTest::qWait(1500);
  key(Qt::Key_Select);  // the channel list, with its logos
  QTest::qWait(1000);
  shot("tv-logos-one-bit-list");
  key(Qt::Key_Back);
  QTest::qWait(300);
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid"));
  QTest::qWait(1500);
  shot("tv-logos-one-bit");
}

}  // namespace
}  // namespace oskelu::app::test
