// The TV picture on screen: the TV player control plays a loopback channel with the
// full player closed, the stand-in's surface appears in a Media3Video, reports that it
// is attached, and the picture is drawn there.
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

TEST(TvSurfaceDisplay, TheChannelIsDrawnWhereTheTvVideoElementStands) {
  if (QGuiApplication::platformName() != u"xcb") GTEST_SKIP() << "needs a display (run under xvfb-run)";
  testing_support::HttpServer server;
  ASSERT_TRUE(server.listen());
  server.route("/live.ts", testing_support::liveStreamResponse());

  engine::Messenger messenger;
  Media3StandIn standIn(messenger, player::MpvController::Options{QStringLiteral("libmpv"), QStringLiteral("null")});
  registerSurfaceType();
  core::registerMedia3VideoTypes();
  testing_support::TempDir dir;
  state::Container container({state::overrideWithValue(state::preferencesProvider, state::Preferences::openIn(dir.path())),
                              state::overrideWithValue(core::tvMessengerProvider, QPointer<engine::Messenger>(&messenger))});
  auto& control = container.notifier(core::tvPlayerProvider);

  QQuickWindow window;
  window.resize(320, 240);
  window.setColor(Qt::black);
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport Oskelu.Tv\nMedia3Video { key: Media3.sharedVideoKey; width: 320; height: 240 }\n",
                    QUrl());
  std::unique_ptr<QObject> made(component.create());
  auto* video = qobject_cast<core::Media3Video*>(made.get());
  ASSERT_TRUE(video) << component.errorString().toStdString();
  video->setParentItem(window.contentItem());
  window.show();
  EXPECT_TRUE(video->hasSurface());

  testing_support::runTask(control.play(core::Channel(QStringLiteral("c1"), QStringLiteral("One"),
                                     QString::fromUtf8(server.baseUrl() + "/live.ts"), QStringLiteral("p1"))));
  ASSERT_TRUE(waitUntil([&] { return container.read(core::tvPlayerProvider).isPlaying; }, 30000));
  QImage shot;
  ASSERT_TRUE(waitUntil([&] {
    shot = window.grabWindow();
    return litShare(shot) > 0.5;
  }, 30000));
  const QString out = QDir::temp().filePath(QStringLiteral("oskelu-tv-surface.png"));
  shot.save(out);
  SUCCEED() << "screenshot: " << out.toStdString();
}

}  // namespace
}  // namespace oskelu::plugins::tv_device
