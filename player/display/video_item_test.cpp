#include "player/video_item.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

#include "core/providers/global_player.h"
#include "player/mpv_controller.h"
#include "player/display/lit_pixels.h"
#include "player/player_test_support.h"
#include "testing/http_server.h"
#include "testing/stream_fixture.h"

namespace oskelu::player {
namespace {

using test::litShare;
using test::waitUntil;
using testing_support::HttpServer;
using testing_support::ServerResponse;

// A cap, not a pace: with many players on two busy cores, drawing a few frames can take
// this long.
constexpr int kFrameWaitMs = 90000;

class VideoItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != u"xcb") GTEST_SKIP() << "needs a display (run under xvfb-run)";
    ASSERT_TRUE(server.listen());
    const ServerResponse live = testing_support::liveStreamResponse();
    server.route("/live.ts", live);
    window.resize(320, 240);
    window.setColor(Qt::black);
    pageSlot = new QQuickItem(window.contentItem());
    miniSlot = new QQuickItem(window.contentItem());
    pageSlot->setSize({320, 240});
    miniSlot->setSize({160, 120});
    video = new MpvVideoItem(pageSlot);
    video->setSize({320, 240});
    window.show();
  }

  // Lets the item draw once with its player, so that the render context exists: a local
  // file opens faster than a busy window draws, and the engine gives up on a picture that
  // has nowhere to go.
  bool drawnWith(MpvController& controller) {
    video->setController(&controller);
    bool swapped = false;
    const auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { swapped = true; });
    window.update();
    const bool ok = waitUntil([&] { return swapped; }, kFrameWaitMs);
    QObject::disconnect(c);
    return ok;
  }

  HttpServer server;
  QQuickWindow window;
  QQuickItem* pageSlot = nullptr;
  QQuickItem* miniSlot = nullptr;
  MpvVideoItem* video = nullptr;
};

TEST_F(VideoItemTest, ALoopbackChannelIsDrawnIntoTheItem) {
  EXPECT_LT(litShare(window.grabWindow()), 0.01);  // black before anything plays
  MpvController controller({QStringLiteral("libmpv"), QStringLiteral("null")});
  video->setController(&controller);
  controller.open(server.url("/live.ts").toString());
  ASSERT_TRUE(waitUntil([&] { return video->framesRendered() > 10; }, kFrameWaitMs));
  const QImage shot = window.grabWindow();
  const QString out = QDir::temp().filePath(QStringLiteral("oskelu_video_item.png"));
  shot.save(out);
  EXPECT_GT(litShare(shot), 0.5) << "screenshot: " << out.toStdString();
}

// White above, black below, looped so that a slow machine still has frames to draw.
QString upperWhiteClip() {
  const QString file = QDir::temp().filePath(QStringLiteral("oskelu_upright_%1.ts").arg(QCoreApplication::applicationPid()));
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                "color=c=white:s=320x240:r=25,drawbox=x=0:y=120:w=320:h=120:c=black:t=fill", "-t", "4", "-c:v",
                "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", file});
  EXPECT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
  return file;
}

TEST_F(VideoItemTest, ThePictureIsUpright) {
  // A picture drawn upside down swaps white and black.
  const QString file = upperWhiteClip();
  ASSERT_FALSE(HasFailure());
  MpvController controller({QStringLiteral("libmpv"), QStringLiteral("null")});
  ASSERT_TRUE(drawnWith(controller));
  controller.setPropertyText(QStringLiteral("loop-file"), QStringLiteral("inf"));
  controller.open(file);
  ASSERT_TRUE(waitUntil([&] { return video->framesRendered() > 5; }, kFrameWaitMs));
  const QImage shot = window.grabWindow();
  QFile::remove(file);
  EXPECT_GT(litShare(shot.copy(0, 0, 320, 100)), 0.9);
  EXPECT_LT(litShare(shot.copy(0, 140, 320, 100)), 0.1);
}

TEST_F(VideoItemTest, AFileOpenedBeforeTheWindowFirstDrawsStillShowsItsPicture) {
  // A local file opens faster than a busy window draws its first frame.
  const QString file = upperWhiteClip();
  ASSERT_FALSE(HasFailure());
  QQuickWindow fresh;
  fresh.resize(320, 240);
  auto* item = new MpvVideoItem(fresh.contentItem());
  item->setSize({320, 240});
  fresh.show();
  MpvController::Options options{QStringLiteral("libmpv"), QStringLiteral("null")};
  options.rendererWaitMs = 600000;
  MpvController controller(options);
  item->setController(&controller);
  controller.setPropertyText(QStringLiteral("loop-file"), QStringLiteral("inf"));
  controller.open(file);
  // The window cannot draw while this thread sleeps; the engine could open the file.
  QThread::msleep(1500);
  ASSERT_TRUE(waitUntil([&] { return item->framesRendered() > 5; }, kFrameWaitMs));
  const QImage shot = fresh.grabWindow();
  QFile::remove(file);
  EXPECT_GT(litShare(shot.copy(0, 0, 320, 100)), 0.9);
}

TEST_F(VideoItemTest, TextSubtitlesTakeThePageStyle) {
  // A blue picture with an SRT line of two words far apart, looped: at the end of the file
  // the engine stops drawing, and a slow machine gets there before the waits below end.
  const QString base = QDir::temp().filePath(QStringLiteral("oskelu_subs_%1").arg(QCoreApplication::applicationPid()));
  QFile srt(base + ".srt");
  ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
  srt.write("1\n00:00:00,000 --> 00:00:30,000\nHI          HI\n");
  srt.close();
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                          "color=c=0x2040a0:s=320x240:r=25", "-i", base + ".srt", "-t", "6", "-c:v",
                                          "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:s", "srt",
                                          base + ".mkv"});
  ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
  MpvController controller({QStringLiteral("libmpv"), QStringLiteral("null")});
  ASSERT_TRUE(drawnWith(controller));
  for (const core::EngineOption& o : core::subtitleStyle(true))
    controller.setPropertyText(QString::fromLatin1(o.name), QString::fromLatin1(o.value));
  controller.setPropertyText(QStringLiteral("loop-file"), QStringLiteral("inf"));
  controller.open(base + ".mkv");
  ASSERT_TRUE(waitUntil([&] { return video->framesRendered() > 10; }, kFrameWaitMs));
  controller.setSubtitleTrack(QStringLiteral("1"));
  // The subtitle shows once its first frame is drawn with it.
  QImage shot;
  auto whiteRows = [&] {
    QList<int> rows;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (qGray(shot.pixel(x, y)) > 200) {
          rows << y;
          break;
        }
    return rows;
  };
  ASSERT_TRUE(waitUntil([&] {
    shot = window.grabWindow();
    return whiteRows().size() > 5;
  }, kFrameWaitMs)) << "no subtitle drawn";
  shot.save(base + ".png");
  QFile::remove(base + ".srt");
  QFile::remove(base + ".mkv");
  const QList<int> rows = whiteRows();
  // The page's size whatever the view's: capitals some 16 px high (the engine's own
  // style scales with this small view, to some 9).
  EXPECT_GE(rows.size(), 14) << "text " << rows.size() << " px high; picture: " << base.toStdString() << ".png";
  // Between the words, in the middle of the line: the black box, not the picture.
  const int midY = rows[rows.size() / 2];
  const int gray = qGray(shot.pixel(shot.width() / 2, midY));
  EXPECT_LT(gray, 40) << "the gap between the words shows the picture (" << gray << ")";
  EXPECT_GT(qGray(shot.pixel(shot.width() / 2, 20)), 50) << "above it, the picture";
  if (!HasFailure()) QFile::remove(base + ".png");  // kept to look at when it failed
}

// 25 pictures a second: some 12 in a stall of 500 ms, fewer on a loaded machine; a
// hand-over through the UI thread shows at most the one already under way.
constexpr int kPicturesThroughAStall = 2;

// The window's render thread puts each new picture on screen by itself: a UI thread
// held up (a long layout, a large list arriving) does not stop the picture. Also inside
// a layer (the mini player's rounded card), which draws again only when told that what
// it holds changed.
TEST_F(VideoItemTest, PicturesGoOnScreenWhileTheUiThreadStalls) {
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nItem { layer.enabled: true }\n", QUrl());
  std::unique_ptr<QQuickItem> layer(qobject_cast<QQuickItem*>(component.create()));
  ASSERT_TRUE(layer) << component.errorString().toStdString();
  layer->setSize({320, 240});
  MpvController controller({QStringLiteral("libmpv"), QStringLiteral("null")});
  video->setController(&controller);
  controller.open(server.url("/live.ts").toString());
  for (const bool layered : {false, true}) {
    SCOPED_TRACE(layered ? "in a layer" : "in the window");
    if (layered) {
      layer->setParentItem(pageSlot);
      video->setParentItem(layer.get());
    }
    const int start = video->picturesPresented();
    ASSERT_TRUE(waitUntil([&] { return video->picturesPresented() > start + 10; }, kFrameWaitMs));
    // The pictures move: two frames apart in time differ.
    const QImage first = window.grabWindow();
    test::pump(300);
    EXPECT_NE(window.grabWindow(), first) << "the picture stands still";
    std::atomic<int> swapped = 0;  // counted on the render thread
    const auto c =
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++swapped; }, Qt::DirectConnection);
    const int drawnBefore = video->framesRendered();
    const int before = video->picturesPresented();
    QThread::msleep(500);
    const int presented = video->picturesPresented() - before;
    const int drawn = video->framesRendered() - drawnBefore;
    QObject::disconnect(c);
    EXPECT_GE(presented, kPicturesThroughAStall) << drawn << " drawn, " << swapped.load() << " frames swapped in the stall";
    EXPECT_GE(swapped.load(), presented - 1) << "pictures taken into frames that were not shown";
  }
  video->setParentItem(pageSlot);
}

// The render thread's hand-over survives what stops it for a while: the window hidden and
// shown again (a job asked for meanwhile is dropped unrun), and the surface taken into a
// second window and back (each with a render thread and a node of its own).
TEST_F(VideoItemTest, PicturesGoOnThroughAStallAfterTheWindowWasHiddenOrChanged) {
  MpvController controller({QStringLiteral("libmpv"), QStringLiteral("null")});
  video->setController(&controller);
  controller.open(server.url("/live.ts").toString());
  QQuickWindow other;
  other.resize(320, 240);
  const auto presentedInStall = [&] {
    const int start = video->picturesPresented();
    if (!waitUntil([&] { return video->picturesPresented() > start + 10; }, kFrameWaitMs)) return -1;
    const int before = video->picturesPresented();
    QThread::msleep(500);
    return video->picturesPresented() - before;
  };
  ASSERT_GE(presentedInStall(), kPicturesThroughAStall) << "before anything";
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"hidden and shown again",
       [&] {
         // Hidden while the render thread is held in a frame: a job asked for then comes
         // after the hiding and is dropped unrun.
         std::atomic<bool> hold = true;
         const auto c = QObject::connect(
             &window, &QQuickWindow::afterRendering, &window,
             [&] {
               if (hold.exchange(false)) QThread::msleep(300);
             },
             Qt::DirectConnection);
         window.update();
         // Hidden at once: before the next picture asks for its job.
         QElapsedTimer waited;
         waited.start();
         while (hold.load() && waited.elapsed() < kFrameWaitMs) QCoreApplication::processEvents();
         ASSERT_FALSE(hold.load()) << "no frame drawn";
         window.hide();
         QObject::disconnect(c);
         test::pump(300);  // pictures keep coming while it is hidden
         window.show();
       }},
      {"in a second window",
       [&] {
         other.show();
         video->setParentItem(other.contentItem());
       }},
      {"back in the first",
       [&] {
         video->setParentItem(pageSlot);
         other.hide();
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    change();
    EXPECT_GE(presentedInStall(), kPicturesThroughAStall);
  }
}

TEST_F(VideoItemTest, TheOneSurfaceMovesBetweenHoldersAndKeepsDrawing) {
  MpvController controller({QStringLiteral("libmpv"), QStringLiteral("null")});
  video->setController(&controller);
  controller.open(server.url("/live.ts").toString());
  ASSERT_TRUE(waitUntil([&] { return video->framesRendered() > 5; }, kFrameWaitMs));
  video->setParentItem(miniSlot);
  video->setSize(miniSlot->size());
  const int before = video->framesRendered();
  ASSERT_TRUE(waitUntil([&] { return video->framesRendered() > before + 10; }, kFrameWaitMs));
  EXPECT_EQ(server.connectionCount(), 1);  // one decoder, one connection
}

TEST_F(VideoItemTest, APlayerDisposedWhileDrawnIsReleasedSafely) {
  auto controller = std::make_unique<MpvController>(MpvController::Options{"libmpv", "null"});
  video->setController(controller.get());
  controller->open(server.url("/live.ts").toString());
  ASSERT_TRUE(waitUntil([&] { return video->framesRendered() > 5; }, kFrameWaitMs));
  controller.reset();  // the renderer still holds its context
  // Back to black, no crash.
  EXPECT_TRUE(waitUntil([&] { return litShare(window.grabWindow()) < 0.01; }, kFrameWaitMs));
}

TEST_F(VideoItemTest, PicturesKeepComingAndFillTheItemAfterAResize) {
  MpvController controller({QStringLiteral("libmpv"), QStringLiteral("null")});
  video->setController(&controller);
  controller.open(server.url("/live.ts").toString());
  ASSERT_TRUE(waitUntil([&] { return video->framesRendered() > 5; }, kFrameWaitMs));
  // Larger, then smaller: each size gets pictures drawn at that size.
  for (const QSize size : {QSize(480, 360), QSize(200, 150)}) {
    window.resize(size);
    pageSlot->setSize(size);
    video->setSize(size);
    const int before = video->framesRendered();
    ASSERT_TRUE(waitUntil([&] { return video->framesRendered() > before + 10; }, kFrameWaitMs)) << size.width();
    QImage shot;
    // The window may show one more picture of the old size before the new ones.
    EXPECT_TRUE(waitUntil([&] {
      shot = window.grabWindow();
      return litShare(shot.copy(0, 0, size.width(), size.height())) > 0.5;
    }, kFrameWaitMs)) << "not filled at " << size.width() << "x" << size.height();
  }
}

TEST_F(VideoItemTest, AnItemDestroyedWhileItsPicturesAreDrawnLetsAnotherTakeOver) {
  MpvController controller({QStringLiteral("libmpv"), QStringLiteral("null")});
  video->setController(&controller);
  controller.open(server.url("/live.ts").toString());
  ASSERT_TRUE(waitUntil([&] { return video->framesRendered() > 5; }, kFrameWaitMs));
  // Pictures keep coming while it goes: its drawing thread is mid-frame or about to be.
  delete video;
  video = nullptr;
  test::pump(200);
  auto* next = new MpvVideoItem(pageSlot);
  next->setSize({320, 240});
  next->setController(&controller);
  ASSERT_TRUE(waitUntil([&] { return next->framesRendered() > 5; }, kFrameWaitMs)) << "no picture after the swap";
  EXPECT_TRUE(waitUntil([&] { return litShare(window.grabWindow()) > 0.5; }, kFrameWaitMs));
  EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(VideoItemTest, ZapsWhilePicturesAreDrawnEndOnTheLastChannel) {
  server.route("/other.ts", testing_support::liveStreamResponse());
  MpvController controller({QStringLiteral("libmpv"), QStringLiteral("null")});
  video->setController(&controller);
  controller.open(server.url("/live.ts").toString());
  ASSERT_TRUE(waitUntil([&] { return video->framesRendered() > 5; }, kFrameWaitMs));
  int started = 0;
  QObject::connect(&controller, &MpvController::videoStarted, [&] { ++started; });
  // Faster than a picture takes: each replaces the last, with pictures still being drawn.
  for (int i = 0; i < 4; ++i) {
    controller.open(server.url(i % 2 ? "/live.ts" : "/other.ts").toString());
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(waitUntil([&] { return started > 0; }, kFrameWaitMs)) << "the last channel showed no picture";
  const int before = video->framesRendered();
  ASSERT_TRUE(waitUntil([&] { return video->framesRendered() > before + 10; }, kFrameWaitMs));
  EXPECT_GT(litShare(window.grabWindow()), 0.5);
  EXPECT_EQ(controller.propertyText(QStringLiteral("path")), server.url("/live.ts").toString());
}

}  // namespace
}  // namespace oskelu::player
