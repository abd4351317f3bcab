// The start of the real program: the home shows before libmpv is loaded, which only the
// first play brings into the process.
#include <QFile>

#include "app/app_harness.h"
#include "testing/stream_fixture.h"

namespace oskelu::app::test {
namespace {

using testing_support::ServerResponse;

bool mediaEngineLoaded() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libmpv.so");
}

class ProgramStart : public AppHarness {};

TEST_F(ProgramStart, TheHomeShowsWithoutTheMediaEngineAndTheFirstPlayLoadsIt) {
  RUN_ISOLATED_ON_DISPLAY();
  server.route("/live/alpha.ts", testing_support::liveStreamResponse({.seconds = 4}));
  server.route("/news.m3u", ServerResponse::text("#EXTM3U\n#EXTINF:-1 group-title=\"News\",Alpha\n" +
                                                     server.url("/live/alpha.ts").toString().toUtf8() + "\n",
                                                 "audio/x-mpegurl"));
  prepareLibrary(server.url("/news.m3u").toString());
  startApp();
  ASSERT_TRUE(QTest::qWaitFor([&] { return titles().size() == 1; }, 20000));
  ASSERT_TRUE(click("group_News"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return titles().size() == 2; }, 5000));
  window()->grabWindow();
  EXPECT_FALSE(mediaEngineLoaded()) << "libmpv came with the home";

  ASSERT_TRUE(click("channel_" + rows("key")[1]));
  ASSERT_TRUE(waitVisible("playerPage", 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return playerPosition() >= 1; }, 60000)) << playerPosition();
  EXPECT_TRUE(mediaEngineLoaded());
}

}  // namespace
}  // namespace oskelu::app::test
