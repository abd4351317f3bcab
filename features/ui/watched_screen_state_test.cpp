// The base of screens that show what providers hold.
#include <gtest/gtest.h>

#include "core/providers/playlist_notifier.h"
#include "features/ui/screen_test_support.h"
#include "features/ui/watched_screen_state.h"
#include "testing/run_task.h"

namespace oskelu::ui {
namespace {

using namespace testing_support;

// Records the value each refresh() reads, so the size of `seen` counts the refreshes and its last
// entry is the newest value.
class ActiveIdScreen : public WatchedScreenState {
 public:
  // By the time this body runs the base and `seen` are built, so refresh() reaches the override
  // and has somewhere to write.
  explicit ActiveIdScreen(ScreenServices* services) : WatchedScreenState(services) { refresh(); }
  std::vector<std::optional<QString>> seen;

 private:
  void refresh() override { seen.push_back(watcher_.watch(core::activePlaylistIdProvider)); }
};

class WatchedScreenStateTest : public ::testing::Test, public test::ScreenFixture {};

TEST_F(WatchedScreenStateTest, AWatchedChangeRefreshesWithTheNewValueUntilTheScreenGoes) {
  storePlaylist("a");
  storePlaylist("b");
  start();
  auto screen = std::make_unique<ActiveIdScreen>(services.get());
  ASSERT_EQ(screen->seen.size(), 1u);
  // Ending on "a" after "b" makes the second step a real change too.
  for (const char* id : {"b", "a"}) {
    runTask(ref().notifier(core::activePlaylistIdProvider).set(id));
    ASSERT_TRUE(waitUntil([&] { return screen->seen.back() == QString(id); })) << id;
  }
  const size_t refreshes = screen->seen.size();
  // Gives a refresh still queued the chance to run before the count is compared.
  QCoreApplication::processEvents();
  EXPECT_EQ(screen->seen.size(), refreshes);  // nothing more without a change
  // The watcher is a member of the screen and goes with it; the change below must then pass
  // without a call into the destroyed object.
  screen.reset();
  runTask(ref().notifier(core::activePlaylistIdProvider).set("b"));   // no screen left to refresh
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace oskelu::ui
