// The home screens' library upkeep over real boxes, with a scripted playlist source and
// a fake clock.
#include <gtest/gtest.h>

#include "core/models/record_adapters.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/playlist_notifier.h"
#include "core/state/preferences.h"
#include "features/home/library_keeper.h"
#include "store/kest.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace oskelu::features {
namespace {

using namespace testing_support;
using namespace oskelu::core;

constexpr qint64 kHour = 3600LL * 1000;

class LibraryKeeperTest : public ::testing::Test {
 protected:
  TempDir dir;
  store::KestImpl kest;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<store::Box<IptvPlaylist>> playlists;
  std::shared_ptr<store::Box<Channel>> channels;
  int loads = 0;
  bool sourceFails = false;

  void SetUp() override {
    kest.init(dir.path());
    registerRecordAdapters(kest);
    playlists = kest.openBoxNow<IptvPlaylist>("playlists");
    channels = kest.openBoxNow<Channel>("channels");
  }
  // One playlist, last loaded `ageMs` before now, with or without channels.
  void store(qint64 ageMs, bool withChannels) {
    auto p = std::make_shared<IptvPlaylist>("p", "P", IptvPlaylistType::m3u, QString("http://127.0.0.1:9/l.m3u"),
                                            std::nullopt, std::nullopt,
                                            QDateTime::fromMSecsSinceEpoch(clock->nowMs() - ageMs));
    runTask(playlists->put("p", p));
    if (withChannels)
      runTask(channels->put("c0", std::make_shared<Channel>("c0", "Old", "http://127.0.0.1:9/o", "p")));
  }
  std::unique_ptr<state::Container> container() {
    PlaylistSourceReader reader = [this](IptvPlaylist) -> QCoro::Task<PlaylistSource> {
      ++loads;
      if (sourceFails) throw std::runtime_error("source down");
      PlaylistSource s;
      s.channels = {std::make_shared<Channel>("c2", "Second", "http://127.0.0.1:9/2", "p", std::nullopt,
                                              std::nullopt, std::nullopt, false, std::nullopt, 0, 1),
                    std::make_shared<Channel>("c1", "First", "http://127.0.0.1:9/1", "p", std::nullopt,
                                              std::nullopt, std::nullopt, false, std::nullopt, 0, 0)};
      co_return s;
    };
    return std::make_unique<state::Container>(std::vector<state::Override>{
        state::overrideWithValue(state::preferencesProvider, state::Preferences::openIn(dir.path())),
        state::overrideWithValue(state::clockProvider, std::shared_ptr<state::Clock>(clock)),
        state::overrideWithValue(playlistBoxProvider, playlists),
        state::overrideWithValue(channelBoxProvider, channels),
        state::overrideWithValue(playlistSourceReaderProvider, reader),
    });
  }
};

TEST_F(LibraryKeeperTest, EmptyPlaylistIsLoadedOnceAndListedInSourceOrder) {
  store(0, false);
  auto c = container();
  LibraryKeeper keeper(*c);
  ASSERT_TRUE(waitUntil([&] { return keeper.channelTitles().size() == 2; }));
  EXPECT_EQ(keeper.channelTitles(), (QStringList{"First", "Second"}));
  spinFor(std::chrono::milliseconds(50));
  EXPECT_EQ(loads, 1);
}

TEST_F(LibraryKeeperTest, FailedLoadOfAnEmptyPlaylistIsNotRetriedAtOnce) {
  store(0, false);
  sourceFails = true;
  auto c = container();
  LibraryKeeper keeper(*c);
  ASSERT_TRUE(waitUntil([&] { return loads == 1 && !keeper.loading(); }));
  EXPECT_FALSE(keeper.lastError().isEmpty());
  spinFor(std::chrono::milliseconds(50));
  EXPECT_EQ(loads, 1);
}

TEST_F(LibraryKeeperTest, ReloadsOnceADayOldCheckedHourly) {
  store(23 * kHour, true);
  auto c = container();
  LibraryKeeper keeper(*c);
  spinFor(std::chrono::milliseconds(50));
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(keeper.channelTitles(), QStringList{"Old"});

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
  store(25 * kHour, true);
  auto c = container();
  LibraryKeeper keeper(*c);
  ASSERT_TRUE(waitUntil([&] { return loads == 1 && !keeper.loading(); }));
}

}  // namespace
}  // namespace oskelu::features
