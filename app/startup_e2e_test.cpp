// The start of the real program: the home shows before libmpv is loaded, which a worker
// then loads beside it, ahead of the first play.
#include <QElapsedTimer>
#include <QFile>

#include <atomic>

#include "app/app_harness.h"
#include "testing/stream_fixture.h"
#include "testing/wait.h"

namespace oskelu::app::test {
namespace {

using testing_support::ServerResponse;

bool mediaEngineLoaded() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libmpv.so");
}

// Whether libmpv was in the process when the first frame with the home went out. The
// frame signals come from the render thread, which runs while the UI thread waits for it.
class ProgramStart : public AppHarness {
 protected:
  void windowMade(QQuickWindow* w) override {
    QObject::connect(
        w, &QQuickWindow::afterSynchronizing, w,
        [this, w] {
          QQuickItem* loader = findItem(w->contentItem(), "homeLoader");
          if (!homeSynced && loader && loader->property("item").value<QObject*>()) {
            homeSynced = true;
            introInHomeFrame = findItem(w->contentItem(), "route_onboarding") != nullptr;
          }
        },
        Qt::DirectConnection);
    QObject::connect(
        w, &QQuickWindow::frameSwapped, w,
        [this] {
          if (!homeSynced || homeFrameSeen) return;
          loadedAtHomeFrame = mediaEngineLoaded();
          homeFrameSeen = true;
        },
        Qt::DirectConnection);
  }
  std::atomic<bool> homeSynced{false}, homeFrameSeen{false}, loadedAtHomeFrame{false}, introInHomeFrame{false};
};

TEST_F(ProgramStart, TheHomeShowsBeforeTheMediaEngineWhichLoadsAfterItsFirstFrame) {
  RUN_ISOLATED_ON_DISPLAY();
  server.route("/live/alpha.ts", testing_support::liveStreamResponse({.seconds = 4}));
  server.route("/news.m3u", ServerResponse::text("#EXTM3U\n#EXTINF:-1 group-title=\"News\",Alpha\n" +
                                                     server.url("/live/alpha.ts").toString().toUtf8() + "\n",
                                                 "audio/x-mpegurl"));
  prepareLibrary(server.url("/news.m3u").toString());
  startApp();
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 1; }, 20000));
  ASSERT_TRUE(click("group_News"));
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 2; }, 5000));
  ASSERT_TRUE(testing_support::waitFor([&] { return homeFrameSeen.load(); }, 20000));
  EXPECT_FALSE(loadedAtHomeFrame) << "libmpv came with the home";
  // Loaded on a worker with nothing played yet, so the first play does not wait for it.
  EXPECT_TRUE(testing_support::waitFor([&] { return mediaEngineLoaded(); }, 60000));

  ASSERT_TRUE(click("channel_" + rows("key")[1]));
  ASSERT_TRUE(waitVisible("playerPage", 10000));
  ASSERT_TRUE(testing_support::waitFor([&] { return playerPosition() >= 1; }, 60000)) << playerPosition();
  EXPECT_TRUE(mediaEngineLoaded());
}

// The home's first frame is the home: its own start, here the introduction of a new
// installation, comes after that frame.
TEST_F(ProgramStart, TheHomesFirstFrameComesBeforeItsIntroduction) {
  RUN_ISOLATED_ON_DISPLAY();
  firstStart();
  startApp();
  ASSERT_TRUE(testing_support::waitFor([&] { return homeFrameSeen.load(); }, 20000));
  EXPECT_FALSE(introInHomeFrame) << "the introduction came with the home's first frame";
  EXPECT_TRUE(waitVisible("route_onboarding"));
}

// A system keyring that does not answer: after a few seconds the splash says what start-up
// waits for, in either interface, and once the keyring answers the home comes with the
// stored playlist and the words are gone.
class StalledKeyring : public AppHarness {
 protected:
  void startWaiting(bool tv) {
    prepareLibrary();
    {
      const core::keyring_test::PrivateKeyring::Stalled stalled;
      tv ? startTvApp() : startApp();
      ASSERT_TRUE(waitVisible("bootSecretsWait", 20000));
      EXPECT_EQ(textOf("bootSecretsWait"), QStringLiteral("Waiting for the system's secret store…"));
      EXPECT_TRUE(visible("splash"));
      EXPECT_FALSE(visible("bootError"));
    }
    ASSERT_TRUE(testing_support::waitFor([&] { return !visible("splash"); }, 20000));
    EXPECT_FALSE(visible("bootSecretsWait"));
  }
};

// A keyring that answers only after the bus has given up on the call (25 s): start-up
// asks again rather than failing, the words stay while it waits, and the home comes.
TEST_F(StalledKeyring, AKeyringThatAnswersAfterTheCallTimedOutStillBringsTheHome) {
  RUN_ISOLATED_ON_DISPLAY();
  prepareLibrary();
  {
    const core::keyring_test::PrivateKeyring::Stalled stalled;
    startTvApp();
    ASSERT_TRUE(waitVisible("bootSecretsWait", 20000));
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 35'000) {
      QTest::qWait(500);
      ASSERT_FALSE(visible("bootError")) << "failed after " << waited.elapsed() << " ms";
      ASSERT_TRUE(visible("bootSecretsWait")) << "the words went after " << waited.elapsed() << " ms";
    }
  }
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("splash"); }, 60000));
  EXPECT_FALSE(visible("bootError"));
  EXPECT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
}

TEST_F(StalledKeyring, TheSplashSaysWhatItWaitsFor) {
  RUN_ISOLATED();
  ASSERT_NO_FATAL_FAILURE(startWaiting(false));
  EXPECT_TRUE(testing_support::waitFor([&] { return titles().size() == 3; }, 20000)) << titles().join(",").toStdString();
}

TEST_F(StalledKeyring, TheTenFootSplashSaysWhatItWaitsFor) {
  RUN_ISOLATED_ON_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(startWaiting(true));
  EXPECT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
}

}  // namespace
}  // namespace oskelu::app::test
