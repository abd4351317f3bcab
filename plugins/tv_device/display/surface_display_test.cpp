// The TV picture on screen: the TV player control plays a loopback channel, the
// stand-in's surface appears in a Media3Video, reports that it is attached, and the
// picture is drawn there; moved between elements (a preview box and a full player, each
// built and dropped by a Loader), the picture follows it and comes back.
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "core/providers/media3_video.h"
#include "core/providers/tv_player.h"
#include "core/state/container.h"
#include "core/state/preferences.h"
#include "player/display/lit_pixels.h"
#include "player/player_test_support.h"
#include "plugins/tv_device/media3_stand_in.h"
#include "testing/http_server.h"
#include "testing/run_task.h"
#include "testing/stream_fixture.h"
#include "testing/temp_dir.h"

namespace oskelu::plugins::tv_device {
namespace {

using player::test::litShare;
using player::test::waitUntil;

class TvSurfaceDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != u"xcb") GTEST_SKIP() << "needs a display (run under xvfb-run)";
    ASSERT_TRUE(server.listen());
    server.route("/live.ts", testing_support::liveStreamResponse());
    standIn = std::make_unique<Media3StandIn>(
        messenger, player::MpvController::Options{QStringLiteral("libmpv"), QStringLiteral("null")});
    registerSurfaceType();
    core::registerMedia3VideoTypes();
    container = std::make_unique<state::Container>(std::vector{
        state::overrideWithValue(state::preferencesProvider, state::Preferences::openIn(dir.path())),
        state::overrideWithValue(core::tvMessengerProvider, QPointer<engine::Messenger>(&messenger))});
    window.setColor(Qt::black);
  }

  // Loads `qml` into the window; null (and a failure) when it does not build.
  QQuickItem* show(const QByteArray& qml, QSize size) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    made.reset(component.create());
    auto* item = qobject_cast<QQuickItem*>(made.get());
    EXPECT_TRUE(item) << component.errorString().toStdString();
    if (!item) return nullptr;
    window.resize(size);
    item->setParentItem(window.contentItem());
    window.show();
    return item;
  }

  void play(const QString& id = QStringLiteral("c1"), const QByteArray& path = "/live.ts") {
    testing_support::runTask(container->notifier(core::tvPlayerProvider)
                                 .play(core::Channel(id, QStringLiteral("One"), QString::fromUtf8(server.baseUrl() + path),
                                                     QStringLiteral("p1"))));
  }
  bool playing() { return container->read(core::tvPlayerProvider).isPlaying; }

  // The share of lit pixels in a part of the window.
  double litIn(const QRect& area) { return litShare(window.grabWindow().copy(area)); }

  testing_support::HttpServer server;
  engine::Messenger messenger;
  std::unique_ptr<Media3StandIn> standIn;
  testing_support::TempDir dir;
  std::unique_ptr<state::Container> container;
  QQuickWindow window;
  QQmlEngine engine;
  std::unique_ptr<QObject> made;
};

TEST_F(TvSurfaceDisplay, TheChannelIsDrawnWhereTheTvVideoElementStands) {
  auto* video = qobject_cast<core::Media3Video*>(
      show("import QtQuick\nimport Oskelu.Tv\nMedia3Video { key: Media3.sharedVideoKey; width: 320; height: 240 }\n",
           {320, 240}));
  ASSERT_TRUE(video);
  EXPECT_TRUE(video->hasSurface());

  play();
  ASSERT_TRUE(waitUntil([&] { return playing(); }, 30000));
  QImage shot;
  ASSERT_TRUE(waitUntil([&] {
    shot = window.grabWindow();
    return litShare(shot) > 0.5;
  }, 30000));
  const QString out = QDir::temp().filePath(QStringLiteral("oskelu-tv-surface.png"));
  shot.save(out);
  SUCCEED() << "screenshot: " << out.toStdString();
}

// As the TV home does it: the preview box lives in one Loader, the full player in
// another, and opening or closing the player swaps which of them is built. The one
// surface goes to the full player and back, and the picture goes with it each time,
// whichever Loader changes first.
TEST_F(TvSurfaceDisplay, ThePictureFollowsTheSurfaceToTheFullPlayerAndBack) {
  QQuickItem* root = show(R"(
import QtQuick
import Oskelu.Tv
Item {
    width: 640; height: 240
    Loader {
        objectName: "preview"
        width: 320; height: 240
        sourceComponent: Media3Video { key: Media3.sharedVideoKey }
    }
    Loader {
        objectName: "player"
        x: 320; width: 320; height: 240
        active: false
        sourceComponent: Media3Video { key: Media3.sharedVideoKey }
    }
}
)",
                          {640, 240});
  ASSERT_TRUE(root);
  QObject* preview = root->findChild<QObject*>(QStringLiteral("preview"));
  QObject* player = root->findChild<QObject*>(QStringLiteral("player"));
  const QRect left(20, 20, 280, 200), right(340, 20, 280, 200);
  play();
  ASSERT_TRUE(waitUntil([&] { return playing(); }, 30000));
  ASSERT_TRUE(waitUntil([&] { return litIn(left) > 0.5; }, 30000)) << "the picture in the preview box";

  // Each step: which Loader is switched first, and where the picture must end up.
  struct Step {
    const char* what;
    QObject* first;
    bool firstActive;
    QObject* second;
    QRect shown, dark;
  };
  const Step steps[] = {
      {"open, the player built first", player, true, preview, right, left},
      {"close, the preview built first", preview, true, player, left, right},
      {"open, the preview dropped first", preview, false, player, right, left},
      {"close, the player dropped first", player, false, preview, left, right},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.first->setProperty("active", step.firstActive);
    step.second->setProperty("active", !step.firstActive);
    ASSERT_TRUE(waitUntil([&] { return litIn(step.shown) > 0.5 && litIn(step.dark) < 0.05; }, 30000))
        << "lit where shown: " << litIn(step.shown) << ", where dropped: " << litIn(step.dark);
  }
}

// "firstFrame" comes once the new channel's own picture is drawn: whenever the player
// hears it, the window shows that picture, never the channel before's.
TEST_F(TvSurfaceDisplay, TheFirstPictureReportedIsTheNewChannels) {
  for (const char* c : {"red", "blue"})
    server.route(QByteArray("/") + c + ".ts",
                 testing_support::liveStreamResponse({.seconds = 4, .width = 160, .height = 120, .color = c}));
  ASSERT_TRUE(show("import QtQuick\nimport Oskelu.Tv\nMedia3Video { key: Media3.sharedVideoKey; width: 320; height: 240 }\n",
                   {320, 240}));
  auto centre = [&] { return window.grabWindow().pixelColor(160, 120); };
  auto pictured = [&] { return container->read(core::tvPlayerProvider).pictureShown; };
  // Each switch: the colour on screen the moment the player hears of the picture.
  QStringList seen;
  auto listener = container->listen(core::tvPlayerProvider, [&](const auto& before, const auto& after) {
    if (!before.pictureShown && after.pictureShown) seen << centre().name();
  });
  for (int i = 0; i < 6; ++i) {
    const bool red = i % 2 == 0;
    play(QString::number(i), red ? "/red.ts" : "/blue.ts");
    EXPECT_FALSE(pictured());
    ASSERT_TRUE(waitUntil(pictured, 30000)) << i;
    ASSERT_EQ(seen.size(), i + 1);
    const QColor c(seen.back());
    EXPECT_TRUE(red ? c.red() > 200 && c.blue() < 40 : c.blue() > 200 && c.red() < 40)
        << "switch " << i << " to " << (red ? "red" : "blue") << ": " << seen.back().toStdString();
  }
}

}  // namespace
}  // namespace oskelu::plugins::tv_device
