// The main window's close waits for what must end first, within a budget; the host's own
// filter, installed before, sees the close only when it may go through.
#include "app/quit_guard.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QWindow>

#include "core/state/one_shot.h"
#include "testing/run_task.h"

namespace oskelu::app {
namespace {

using testing_support::waitUntil;

// Stands in for the host, which ends the program when the close reaches it.
struct HostFilter : QObject {
  int closes = 0;
  explicit HostFilter(QWindow* w) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Close) ++closes;
    return false;
  }
};

QCoro::Task<void> until(state::OneShot done, int* started) {
  ++*started;
  co_await done.wait();
}

TEST(QuitGuardTest, TheCloseWaitsForTheWorkWithTheWindowHiddenThenGoesThrough) {
  QWindow window;
  window.show();
  HostFilter host(&window);
  state::OneShot done;
  int started = 0;
  QuitGuard guard(&window, [] { return true; }, [&] { return until(done, &started); }, 600'000);
  window.close();
  EXPECT_EQ(started, 1);
  EXPECT_EQ(host.closes, 0) << "held from the host";
  EXPECT_FALSE(window.isVisible()) << "gone from the screen at once";
  EXPECT_TRUE(guard.holding());
  window.close();  // closing again waits as well, starting nothing new
  EXPECT_EQ(started, 1);
  EXPECT_EQ(host.closes, 0);
  done.finish();
  ASSERT_TRUE(waitUntil([&] { return host.closes == 1; }));
  EXPECT_FALSE(guard.holding());
}

TEST(QuitGuardTest, WorkThatOutlastsTheBudgetNoLongerHoldsTheClose) {
  QWindow window;
  window.show();
  HostFilter host(&window);
  state::OneShot never;
  int started = 0;
  QuitGuard guard(&window, [] { return true; }, [&] { return until(never, &started); }, 50);
  window.close();
  EXPECT_EQ(host.closes, 0);
  ASSERT_TRUE(waitUntil([&] { return host.closes == 1; }));
  never.finish();  // late: nothing more happens
  QCoreApplication::processEvents();
  EXPECT_EQ(host.closes, 1);
}

TEST(QuitGuardTest, NothingDueLetsTheCloseThroughAtOnce) {
  QWindow window;
  window.show();
  HostFilter host(&window);
  int started = 0;
  QuitGuard guard(&window, [] { return false; }, [&] { return until(state::OneShot(), &started); });
  window.close();
  EXPECT_EQ(host.closes, 1);
  EXPECT_EQ(started, 0);
}

}  // namespace
}  // namespace oskelu::app
