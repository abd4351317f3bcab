// The home screens' library upkeep over real boxes, with a scripted playlist source and
// a fake clock.
#include <gtest/gtest.h>

#include "core/models/record_adapters.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/preference_test_support.h"
#include "core/providers/epg_providers.h"
#include "core/services/epg_service.h"
#include "testing/http_server.h"
#include "core/state/preferences.h"
#include "features/home/library_keeper.h"
#include "features/home/reminder_presenter.h"
#include "core/providers/reminders.h"
#include "store/kest.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace oskelu::features {
namespace {

using namespace testing_support;
using namespace oskelu::core;

using core::test::kHour;

// Gives each test real boxes in a temporary folder, a clock that moves when told to, and a
// playlist source that it scripts. A test calls store() first, so that a playlist is there when
// the keeper or presenter is built over container(). The source reader keeps a pointer to the
// fixture, so no container may outlive it.
class LibraryKeeperTest : public ::testing::Test {
 protected:
  // Declared before the store and the boxes, so it is destroyed after them and the folder outlasts
  // what is open in it.
  TempDir dir;
  store::KestImpl kest;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<store::Box<IptvPlaylist>> playlists;
  std::shared_ptr<store::Box<Channel>> channels;
  // Counts the attempts, not the successes: the reader raises it before it throws.
  int loads = 0;
  // Looked up at each load, so a test can let the source recover while a container is running.
  bool sourceFails = false;
  std::optional<QString> guideUrl;
  // Shared by the containers of one test, which lets a second one find an address that the first
  // one stored.
  std::shared_ptr<core::test::MemorySecretStore> secrets = std::make_shared<core::test::MemorySecretStore>();

  void SetUp() override {
    kest.init(dir.path());
    registerRecordAdapters(kest);
    playlists = kest.openBoxNow<IptvPlaylist>("playlists");
    channels = kest.openBoxNow<Channel>("channels");
  }
  // One playlist, last loaded `ageMs` before now, with or without channels.
  void store(qint64 ageMs, bool withChannels) {
    // The load time is counted back from the fake clock: an age of 23 * kHour puts it 23 hours
    // before the clock's present moment.
    auto p = std::make_shared<IptvPlaylist>("p", "P", IptvPlaylistType::m3u, QString("http://127.0.0.1:9/l.m3u"),
                                            std::nullopt, std::nullopt,
                                            QDateTime::fromMSecsSinceEpoch(clock->nowMs() - ageMs));
    runTask(playlists->put("p", p));
    // "Old" is a title the source never delivers, so a list that holds it has not been replaced by
    // a load.
    if (withChannels)
      runTask(channels->put("c0", std::make_shared<Channel>("c0", "Old", "http://127.0.0.1:9/o", "p")));
  }
  std::unique_ptr<state::Container> container() {
    // A throw inside this coroutine is kept in its task and reaches whoever awaits it, as a source
    // that is down would.
    PlaylistSourceReader reader = [this](IptvPlaylist) -> QCoro::Task<PlaylistSource> {
      ++loads;
      if (sourceFails) throw std::runtime_error("source down");
      PlaylistSource s;
      // "Second" stands before "First" here, while their last arguments are 1 and 0, so a result
      // of First, Second can't come from the position in this list. The "a" on c2 is what ties it
      // to the guide programmes for channel "a".
      s.channels = {std::make_shared<Channel>("c2", "Second", "http://127.0.0.1:9/2", "p", std::nullopt,
                                              std::nullopt, QString("a"), false, std::nullopt, 0, 1),
                    std::make_shared<Channel>("c1", "First", "http://127.0.0.1:9/1", "p", std::nullopt,
                                              std::nullopt, std::nullopt, false, std::nullopt, 0, 0)};
      s.guideUrl = guideUrl;
      co_return s;
    };
    // The guide cache lies in the fixture's folder, so it survives the container that wrote it.
    EpgServiceOptions epg;
    epg.cacheFolder = dir.path();
    epg.clock = clock;
    // A second call builds fresh state over the same boxes, secrets and folder, which is how a
    // test plays the next start of the program.
    return std::make_unique<state::Container>(std::vector<state::Override>{
        state::overrideWithValue(state::preferencesProvider, state::Preferences::openIn(dir.path())),
        state::overrideWithValue(state::clockProvider, std::shared_ptr<state::Clock>(clock)),
        state::overrideWithValue(playlistBoxProvider, playlists),
        state::overrideWithValue(channelBoxProvider, channels),
        state::overrideWithValue(playlistSourceReaderProvider, reader),
        state::overrideWithValue(secretStoreProvider, std::shared_ptr<SecretStore>(secrets)),
        state::overrideWithValue(epgServiceProvider, std::make_shared<EpgService>(epg)),
    });
  }
};

TEST_F(LibraryKeeperTest, EmptyPlaylistIsLoadedOnceAndListedInSourceOrder) {
  store(0, false);
  auto c = container();
  LibraryKeeper keeper(*c);
  ASSERT_TRUE(waitUntil([&] { return keeper.channelTitles().size() == 2; }));
  EXPECT_EQ(keeper.channelTitles(), (QStringList{"First", "Second"}));
  // The list is already right here; the extra time is for an unwanted second load to show itself.
  spinFor(std::chrono::milliseconds(50));
  EXPECT_EQ(loads, 1);
}

TEST_F(LibraryKeeperTest, FailedLoadOfAnEmptyPlaylistIsNotRetriedAtOnce) {
  store(0, false);
  // Set before the keeper exists, because building it is what leads to the first load.
  sourceFails = true;
  auto c = container();
  LibraryKeeper keeper(*c);
  // Both conditions are needed: the count rises as the source is called, before the failure has
  // got back to the keeper and its message can be read.
  ASSERT_TRUE(waitUntil([&] { return loads == 1 && !keeper.loading(); }));
  EXPECT_FALSE(keeper.lastError().isEmpty());
  spinFor(std::chrono::milliseconds(50));
  EXPECT_EQ(loads, 1);
}

TEST_F(LibraryKeeperTest, FailedFirstLoadIsRetriedAtTheNextHourlyCheck) {
  store(0, false);
  sourceFails = true;
  auto c = container();
  LibraryKeeper keeper(*c);
  ASSERT_TRUE(waitUntil([&] { return loads == 1 && !keeper.loading(); }));
  sourceFails = false;
  // The playlist's age goes from 0 to 1 hour, far below a day, so only the failed load can be the
  // reason for this second one.
  clock->advance(kHour);
  ASSERT_TRUE(waitUntil([&] { return keeper.channelTitles().size() == 2 && !keeper.loading(); }));
  EXPECT_EQ(loads, 2);
  EXPECT_TRUE(keeper.lastError().isEmpty());

  // Loaded now: later hours leave it alone until it is a day old.
  clock->advance(kHour);
  spinFor(std::chrono::milliseconds(50));
  EXPECT_EQ(loads, 2);
}

TEST_F(LibraryKeeperTest, ReloadsOnceADayOldCheckedHourly) {
  // At 23 hours with a channel stored, neither emptiness nor age calls for a load at the start.
  store(23 * kHour, true);
  auto c = container();
  LibraryKeeper keeper(*c);
  spinFor(std::chrono::milliseconds(50));
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(keeper.channelTitles(), QStringList{"Old"});

  // One millisecond short of the hour, no check is due and the age is still under 24 hours. The
  // last millisecond brings both at once: 23 h + 1 h is exactly 24 h, so the limit itself counts
  // as old.
  clock->advance(kHour - 1);
  spinFor(std::chrono::milliseconds(20));
  EXPECT_EQ(loads, 0);
  clock->advance(1);  // the hourly check finds it 24 hours old
  ASSERT_TRUE(waitUntil([&] { return keeper.channelTitles() == QStringList({"First", "Second"}); }));
  EXPECT_EQ(loads, 1);

  // Loaded just now: the next hour does nothing.
  clock->advance(kHour);
  spinFor(std::chrono::milliseconds(50));
  EXPECT_EQ(loads, 1);
}

TEST_F(LibraryKeeperTest, StalePlaylistIsLoadedAtStart) {
  // There is a channel, so only the age can start the load, and the clock never moves, so it comes
  // from the check at the start and not from the hourly one.
  store(25 * kHour, true);
  auto c = container();
  LibraryKeeper keeper(*c);
  ASSERT_TRUE(waitUntil([&] { return loads == 1 && !keeper.loading(); }));
}

TEST_F(LibraryKeeperTest, GuideFromTheSourceIsKeptAndShownFromCacheWhenTheServerIsDown) {
  HttpServer server;
  ASSERT_TRUE(server.listen());
  // Captured by reference in the route, so setting it later turns the running server's answers
  // into 503.
  bool down = false;
  server.route("/guide.xml", [&](const ServerRequest&) {
    if (down) return ServerResponse::error(503);
    return ServerResponse::text(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tv><programme start=\"20240301110000 +0000\" "
        "stop=\"20240301130000 +0000\" channel=\"a\"><title>Noon</title></programme></tv>",
        "application/xml");
  });
  guideUrl = QString::fromUtf8(server.baseUrl()) + "/guide.xml";
  store(0, false);
  {
    // The scope ends the first run completely, keeper before container, so that nothing held in
    // memory can feed the second one.
    auto c = container();
    LibraryKeeper keeper(*c);
    // Programmes are looked up by the guide's channel name, here the "a" that c2 carries.
    ASSERT_TRUE(waitUntil([&] { return c->read(epgDataProvider).count("a") == 1; }));
    // The address is stored under the prefix epg_url_ and the playlist's id, "p".
    EXPECT_EQ(secrets->entries.value("epg_url_p"), *guideUrl);
    spinFor(std::chrono::milliseconds(100));  // the cache file is written in the background
  }
  // Next start: the stored address, the cached guide, and a failed download changes nothing.
  down = true;
  // The channels of the first run are still in their box and were loaded at the same clock time,
  // so the playlist itself isn't due and its source doesn't supply the address again.
  auto c = container();
  LibraryKeeper keeper(*c);
  ASSERT_TRUE(waitUntil([&] { return c->read(epgDataProvider).count("a") == 1; }));
  // One request came from the first run and one from this one. Without waiting for the second, the
  // last check could pass before the download had been tried.
  ASSERT_TRUE(waitUntil([&] { return server.requests().size() >= 2; }));
  spinFor(std::chrono::milliseconds(50));
  EXPECT_EQ(c->read(epgDataProvider).at("a").front().title(), "Noon");
}

TEST_F(LibraryKeeperTest, AGuideListKeepsThePlaylistsChannelsOfEveryGuideThatLoads) {
  HttpServer server;
  ASSERT_TRUE(server.listen());
  // One programme for "a", which c2 carries, and one for "b", which belongs to no channel the
  // source delivers.
  server.route("/one.xml", ServerResponse::text(
                               "<tv><programme start=\"20240301110000 +0000\" stop=\"20240301130000 +0000\" "
                               "channel=\"a\"><title>Noon</title></programme><programme start=\"20240301110000 "
                               "+0000\" stop=\"20240301130000 +0000\" channel=\"b\"><title>Other</title>"
                               "</programme></tv>",
                               "application/xml"));
  // The failing guide comes first in the list, so the test also shows that an error doesn't stop
  // the guides after it.
  server.route("/two.xml", ServerResponse::error(503));
  guideUrl = QString::fromUtf8(server.baseUrl()) + "/two.xml, " + QString::fromUtf8(server.baseUrl()) + "/one.xml";
  store(0, false);
  auto c = container();
  LibraryKeeper keeper(*c);
  ASSERT_TRUE(waitUntil([&] { return c->read(epgDataProvider).count("a") == 1; }));
  EXPECT_EQ(c->read(epgDataProvider).at("a").front().title(), "Noon");
  EXPECT_EQ(c->read(epgDataProvider).count("b"), 0u) << "no channel of the playlist has it";
}

}  // namespace
}  // namespace oskelu::features

namespace oskelu::features {
namespace {

using namespace testing_support;
using namespace oskelu::core;
using ReminderPresenterTest = LibraryKeeperTest;

// Uses the keeper's fixture under another name; no keeper is built here.
TEST_F(ReminderPresenterTest, FiredReminderIsTakenShownAndHiddenAfterTenSeconds) {
  store(0, true);
  auto c = container();
  auto presenter = std::make_unique<ReminderPresenter>(*c, true);
  // Due exactly one check interval from now, so a single advance of that length makes the checker
  // fire it.
  const QDateTime start = QDateTime::fromMSecsSinceEpoch(clock->nowMs() + RemindersNotifier::kCheckIntervalMs);
  runTask(c->notifier(remindersProvider).toggle({"c0", "Old", "Evening news", start}));
  std::optional<Channel> played;

  clock->advance(RemindersNotifier::kCheckIntervalMs);
  EXPECT_TRUE(presenter->shown());
  EXPECT_EQ(presenter->title(), "Evening news");
  EXPECT_EQ(presenter->channelName(), "Old");
  EXPECT_FALSE(c->read(firedReminderProvider)) << "taken by the screen";
  // 9,999 ms after it appeared the message is still up; the next millisecond completes the 10,000.
  clock->advance(ReminderPresenter::kSnackMs - 1);
  EXPECT_TRUE(presenter->shown());
  clock->advance(1);
  EXPECT_FALSE(presenter->shown());
  // Both presenters would listen to the same fired value, and whichever took it first would leave
  // none for the other.
  presenter.reset();

  // The TV dialog stays; Watch finds the stored channel.
  ReminderPresenter dialog(*c, false);
  // Sets the fired value directly, without the checker, so the clock plays no part in showing it.
  c->set(firedReminderProvider, ProgramReminder{"c0", "Old", "Late film", start});
  EXPECT_TRUE(dialog.shown());
  // 30 seconds, three times what would have closed the snack bar.
  clock->advance(ReminderPresenter::kSnackMs * 3);
  EXPECT_TRUE(dialog.shown());
  QObject::connect(&dialog, &ReminderPresenter::playRequested, [&](const Channel& ch) { played = ch; });
  dialog.watch("c0");
  EXPECT_FALSE(dialog.shown());
  ASSERT_TRUE(played);
  EXPECT_EQ(played->id(), "c0");
}

TEST_F(ReminderPresenterTest, WatchOnAVanishedChannelDoesNothing) {
  store(0, true);
  auto c = container();
  // Set before the presenter listens, so it is the constructor's own look at the value that has to
  // find it.
  c->set(firedReminderProvider, ProgramReminder{"gone", "Gone", "Show", QDateTime::fromMSecsSinceEpoch(0)});
  ReminderPresenter presenter(*c, true);
  EXPECT_TRUE(presenter.shown()) << "a reminder that fired before the screen is taken at once";
  bool played = false;
  QObject::connect(&presenter, &ReminderPresenter::playRequested, [&](const Channel&) { played = true; });
  // Only c0 is stored. The message closes all the same, because watch() dismisses before it looks
  // for the channel.
  presenter.watch("gone");
  EXPECT_FALSE(played);
  EXPECT_FALSE(presenter.shown());
}

}  // namespace
}  // namespace oskelu::features
