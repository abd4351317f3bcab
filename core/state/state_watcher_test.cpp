/*
 * Checks that a StateWatcher gathers provider changes into one signal per event-loop turn, and
 * that it falls silent once unwatched or destroyed. Signals are queued, so each test calls
 * processEvents() before it counts them.
 */
#include "core/state/state_watcher.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace oskelu::state {
namespace {

const StateProvider<int> aProvider{[](Ref) { return 1; }, "a"};
const StateProvider<int> bProvider{[](Ref) { return 2; }, "b"};
// Depends on both providers, so a change to either reaches a watcher of the sum: 1 + 2 gives 3 at
// first, and 30 + 20 gives 50 later.
const Provider<int> sumProvider{[](Ref ref) { return ref.watch(aProvider) + ref.watch(bProvider); }, "sum"};

TEST(StateWatcherTest, ManyChangesInOneTurnGiveOneSignal) {
  Container c;
  StateWatcher watcher(c);
  int signals_ = 0;
  QObject::connect(&watcher, &StateWatcher::changed, [&] { ++signals_; });
  EXPECT_EQ(watcher.watch(sumProvider), 3);
  EXPECT_EQ(watcher.watch(aProvider), 1);

  c.set(aProvider, 10);
  c.set(bProvider, 20);
  c.set(aProvider, 30);
  EXPECT_EQ(signals_, 0) << "told on the next turn, not inside the publish";
  QCoreApplication::processEvents();
  EXPECT_EQ(signals_, 1);
  EXPECT_EQ(watcher.watch(sumProvider), 50);

  // A second round shows that the pending mark is cleared after delivery; if it stayed set, no
  // further signal would come.
  c.set(bProvider, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(signals_, 2);
}

TEST(StateWatcherTest, NothingArrivesAfterUnwatchOrDestruction) {
  Container c;
  auto watcher = std::make_unique<StateWatcher>(c);
  int calls = 0;
  QObject::connect(watcher.get(), &StateWatcher::changed, [&] { ++calls; });
  watcher->watch(aProvider);
  watcher->unwatchAll();
  c.set(aProvider, 5);
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);

  watcher->watch(aProvider);
  c.set(aProvider, 6);  // a refresh is pending when the screen goes away
  // Destroying the watcher also discards its queued call, since Qt drops events posted to a
  // deleted receiver.
  watcher.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
  c.set(aProvider, 7);  // and its listener is gone from the container
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace oskelu::state
