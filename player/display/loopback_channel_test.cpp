// The whole way a channel takes: a playlist served from loopback, parsed, played by the
// player control, and drawn into the one video surface of the screens.
#include <QDir>
#include <QGuiApplication>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "core/providers/global_player.h"
#include "core/services/m3u_parser.h"
#include "core/state/preferences.h"
#include "core/state/test_wait.h"
#include "player/mpv_controller.h"
#include "player/player_object.h"
#include "player/display/lit_pixels.h"
#include "player/player_test_support.h"
#include "player/video_item.h"
#include "testing/http_server.h"
#include "testing/stream_fixture.h"
#include "testing/temp_dir.h"

namespace oskelu {
namespace {

using player::test::litShare;
using testing_support::HttpServer;
using testing_support::ServerResponse;


// Checks the chain end to end: the parser's channel goes to the global player control, whose
// controller draws into the surface hosted by the page, and a grab of the window shows the result.
TEST(LoopbackChannel, AChannelFromALoopbackPlaylistPlaysInTheVideoSurface) {
  if (QGuiApplication::platformName() != u"xcb") GTEST_SKIP() << "needs a display (run under xvfb-run)";
  HttpServer server;
  ASSERT_TRUE(server.listen());
  const ServerResponse live = testing_support::liveStreamResponse();
  server.route("/live/news.ts", live);
  // The playlist names the stream by its full address on the same server, so the parsed channel
  // can be opened as it is.
  server.route("/list.m3u", ServerResponse::text("#EXTM3U\n#EXTINF:-1 group-title=\"News\",News One\n" +
                                                 server.url("/live/news.ts").toEncoded() + "\n"));
  const core::M3uParseResult list =
      state::test::wait(core::M3uParser::parse(server.url("/list.m3u").toString(), QStringLiteral("p1")));
  ASSERT_EQ(list.channels.size(), 1u);

  // Declared before the container, so the preferences folder outlives everything that uses it.
  testing_support::TempDir dir;
  core::PlayerEnvironment env;
  env.makePlayer = [] {
    return std::make_unique<player::MpvController>(player::MpvController::Options{"libmpv", "null"});
  };
  state::Container container({state::overrideWithValue(state::preferencesProvider, state::Preferences::openIn(dir.path())),
                              state::overrideWithValue(core::playerEnvironmentProvider, env)});
  auto& control = container.notifier(core::globalPlayerProvider);
  // Wraps the controller the control already owns, so the screen shows the very player that play()
  // starts. The cast relies on the factory above making an MpvController.
  player::PlayerObject screensPlayer(qobject_cast<player::MpvController*>(&control.player()));
  QQuickWindow window;
  window.resize(480, 270);
  window.setColor(Qt::black);
  auto* page = new QQuickItem(window.contentItem());
  page->setSize({480, 270});
  screensPlayer.hostSurface(page);
  window.show();

  state::test::wait(control.play(*list.channels[0]));
  EXPECT_EQ(container.read(core::globalPlayerProvider).channel->title(), "News One");
  auto* surface = static_cast<player::MpvVideoItem*>(screensPlayer.surface());
  // Waits for more than ten drawn frames, so the grab does not catch the surface before its first
  // picture.
  ASSERT_TRUE(player::test::waitUntil([&] { return surface->framesRendered() > 10; }, 30000));
  EXPECT_EQ(screensPlayer.state(), player::PlayerObject::Playing);
  const QImage shot = window.grabWindow();
  const QString out = QDir::temp().filePath(QStringLiteral("oskelu_loopback_channel.png"));
  // Saved before the check so that the path in the failure message points to a picture.
  shot.save(out);
  // The window is black, so a share above one half has to come from the video.
  EXPECT_GT(litShare(shot), 0.5) << "screenshot: " << out.toStdString();
  control.stop();
}

}  // namespace
}  // namespace oskelu
