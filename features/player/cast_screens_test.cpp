// The cast device sheet and the cast page against the scripted receiver.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "cast/cast_discovery_service.h"
#include "core/providers/cast_providers.h"
#include "core/providers/global_player_test_support.h"
#include "features/player/cast_device_sheet_state.h"
#include "features/player/cast_screen_state.h"
#include "features/player/player_screen_state.h"
#include "features/ui/screen_test_support.h"
#include "testing/cast/receiver_peer.h"

namespace oskelu::features {
namespace {

using namespace testing_support;
using namespace oskelu::core;
using namespace std::chrono_literals;
using core::test::ScriptedPlayer;

// A network with one receiver, at the scripted peer's port.
class OneReceiver : public cast::DnsSdBrowser {
 public:
  explicit OneReceiver(int port) : port_(port) {}
  QCoro::Task<void> open(QString) override { co_return; }
  void setEvents(Events events) override { events_ = std::move(events); }
  // Port 0 plays an empty network: nothing is announced. Otherwise the one service is reported at
  // once, from within this call.
  void startBrowse() override {
    if (port_ > 0 && events_.found) events_.found({"Receiver", "_googlecast._tcp", "local"});
  }
  // The service is called "Receiver", but its "fn" entry says "Living Room", and that is the name
  // the tests expect in the sheet.
  void resolve(const cast::DnsSdService& s) override {
    if (events_.resolved) events_.resolved({s.name, "receiver.local", "127.0.0.1", port_, {{"fn", "Living Room"}}});
  }
  void stopBrowse() override {}

 private:
  int port_;
  Events events_;
};

class CastScreensTest : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  std::unique_ptr<ReceiverPeer> peer;
  ScriptedPlayer* media = nullptr;
  std::shared_ptr<cast::CastSessionManager> manager = std::make_shared<cast::CastSessionManager>();
  std::shared_ptr<Channel> news = ui::test::channel("n1", "News One", "p", QString("News"));

  // A fatal failure in here returns from this function only, so each test wraps the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well. The overrides are all in place before start() is
  // called.
  void open(const char* mode = "apps", bool withReceiver = true) {
    peer = std::make_unique<ReceiverPeer>(QString::fromLatin1(mode));
    if (!peer->unavailable().isEmpty()) GTEST_FAIL() << peer->unavailable().toStdString();
    const int port = withReceiver ? peer->port() : 0;
    overrides.push_back(state::overrideWithValue(playerEnvironmentProvider, scriptedPlayers(&media)));
    overrides.push_back(state::overrideWithValue(
        castDiscoveryProvider,
        std::make_shared<cast::CastDiscoveryService>([port] { return std::make_unique<OneReceiver>(port); },
                                                     std::shared_ptr<state::Clock>(clock))));
    overrides.push_back(state::overrideWithValue(castSessionManagerProvider, manager));
    start();
    ref().notifier(globalPlayerProvider);  // the local player exists
  }
  // The sheet begins its search in its constructor, so it must be scanning right away. The search
  // runs on the test clock: 6000 ms are moved on by hand, then the wait lets the coroutine resume
  // and store its result.
  std::unique_ptr<CastDeviceSheetState> sheetWithDevices() {
    auto sheet = std::make_unique<CastDeviceSheetState>(ref(), services.get(), *news, nullptr);
    EXPECT_TRUE(sheet->scanning());
    clock->advance(6000);
    EXPECT_TRUE(waitUntil([&] { return !sheet->scanning(); }));
    return sheet;
  }
  std::vector<std::string> types() {
    std::vector<std::string> out;
    for (const auto& m : peer->received()) out.push_back(m["data"]["type"].get<std::string>());
    return out;
  }
  // Waits until the receiver got a message of that type.
  bool received(const std::string& type) {
    // The messages are read afresh at each check, since the peer may get more while the wait runs.
    return waitUntil([&] {
      const auto all = types();
      return std::find(all.begin(), all.end(), type) != all.end();
    });
  }
};

// Follows one cast from the pick to the stop. No view runs here, so the page is made by hand from
// the key and properties of the top route, as the navigator holds them.
TEST_F(CastScreensTest, PickingAReceiverStartsTheCastAndOpensThePageWhichMutesThenRestoresTheLocalPlayer) {
  ASSERT_NO_FATAL_FAILURE(open());
  auto sheet = sheetWithDevices();
  ASSERT_EQ(sheet->deviceNames(), QStringList({"Living Room"}));
  QSignalSpy started(sheet.get(), &CastDeviceSheetState::started);
  ui::Navigator& nav = services->navigator();
  sheet->connectTo(0);
  EXPECT_TRUE(sheet->connecting());
  ASSERT_TRUE(waitUntil([&] { return nav.isOpen("cast"); }, 15s));
  EXPECT_EQ(started.size(), 1);
  const QVariantMap props = nav.data(nav.index(nav.depth() - 1), ui::Navigator::PropsRole).toMap();
  EXPECT_TRUE(received("LAUNCH"));
  EXPECT_TRUE(received("LOAD"));

  // Empties the list of recorded calls, so that the next take() shows only what the page itself
  // did to the local player.
  media->take();
  const int key = nav.data(nav.index(nav.depth() - 1), ui::Navigator::KeyRole).toInt();
  auto page = std::make_unique<CastScreenState>(ref(), services.get(), key, props, nullptr);
  EXPECT_EQ(page->title(), "News One");
  EXPECT_EQ(media->take(), QStringList({"volume 0"})) << "heard only on the receiver";
  EXPECT_TRUE(page->playing());
  EXPECT_DOUBLE_EQ(page->volume(), 0.8);
  page->start();
  page->togglePlayPause();
  // The state flips with the press, without waiting for the receiver to answer.
  EXPECT_FALSE(page->playing());
  page->setVolume(0.3);
  page->stopCasting();
  clock->advance(400);
  ASSERT_TRUE(waitUntil([&] { return !nav.isOpen("cast"); }));
  EXPECT_EQ(media->take(), QStringList({"volume 100"})) << "the local sound is back";
  // The stop has already set the volume to 100 and left stopped_ true, so the destructor must not
  // add a second call.
  page.reset();
  EXPECT_TRUE(media->calls.isEmpty()) << "restored once";
  for (const char* type : {"GET_STATUS", "PAUSE", "SET_VOLUME", "STOP"}) EXPECT_TRUE(received(type)) << type;
}

// back() only leaves the page. The 0 comes from the constructor and the 100 from the destructor,
// which is why the page is reset before the calls are compared.
TEST_F(CastScreensTest, LeavingThePageByBackKeepsTheReceiverPlayingAndRestoresTheSound) {
  ASSERT_NO_FATAL_FAILURE(open());
  auto sheet = sheetWithDevices();
  ui::Navigator& nav = services->navigator();
  sheet->connectTo(0);
  ASSERT_TRUE(waitUntil([&] { return nav.isOpen("cast"); }, 15s));
  media->take();
  auto page = std::make_unique<CastScreenState>(
      ref(), services.get(), nav.data(nav.index(nav.depth() - 1), ui::Navigator::KeyRole).toInt(),
      nav.data(nav.index(nav.depth() - 1), ui::Navigator::PropsRole).toMap(), nullptr);
  page->back();
  EXPECT_FALSE(nav.isOpen("cast"));
  page.reset();
  EXPECT_EQ(media->take(), QStringList({"volume 0", "volume 100"}));
  ASSERT_TRUE(received("LOAD"));
  // That no STOP was sent can only be seen after giving one time to arrive.
  spinFor(100ms);
  const std::vector<std::string> all = types();
  EXPECT_EQ(std::find(all.begin(), all.end(), "STOP"), all.end()) << "the cast goes on";
  // The session outlives the page and its controller because the manager still holds it.
  EXPECT_EQ(manager->sessions().size(), 1);
}

TEST_F(CastScreensTest, AReceiverThatNeverLaunchesTimesOutAndTheListComesBack) {
  ASSERT_NO_FATAL_FAILURE(open("silent"));
  auto sheet = sheetWithDevices();
  sheet->connectTo(0);
  // The clock must not move before LAUNCH is out: the time limit under test has to be running when
  // the 12 seconds pass.
  ASSERT_TRUE(peer->waitForReceived(2));  // CONNECT and LAUNCH
  clock->advance(12'000);
  ASSERT_TRUE(waitUntil([&] { return !sheet->connecting(); }));
  EXPECT_EQ(sheet->deviceNames(), QStringList({"Living Room"}));
  // The text in front comes from connectError(), and the exception's own message follows it. The
  // list of names is untouched, so another pick needs no new search.
  EXPECT_TRUE(services->snackBar().text().startsWith("Connection error: ")) << services->snackBar().text().toStdString();
  EXPECT_FALSE(services->navigator().isOpen("cast"));
}

TEST_F(CastScreensTest, NoReceiverLeavesTheSheetEmptyAndAClosedSheetIsNotUpdated) {
  ASSERT_NO_FATAL_FAILURE(open("apps", false));
  auto sheet = sheetWithDevices();
  EXPECT_TRUE(sheet->deviceNames().isEmpty());
  EXPECT_FALSE(sheet->scanning());

  // Destroyed while its search is still waiting. When the clock lets the search end, the coroutine
  // finds its QPointer null and returns; without that test it would write to a destroyed object.
  auto closed = std::make_unique<CastDeviceSheetState>(ref(), services.get(), *news, nullptr);
  closed.reset();
  clock->advance(6000);
  spinFor(20ms);  // the search ends with nobody to tell
}

}  // namespace
}  // namespace oskelu::features
