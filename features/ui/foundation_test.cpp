// The navigator, snack bar queue and dialog requests every screen relies on.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "features/ui/dialog_requests.h"
#include "features/ui/navigator.h"
#include "features/ui/snack_bar_queue.h"
#include "testing/fake_clock.h"

namespace oskelu::ui {
namespace {

bool shown(const Navigator& n, int row) { return n.data(n.index(row), Navigator::VisibleRole).toBool(); }

// A non-opaque player leaves home shown, while opaque settings on top hides both routes below it.
TEST(Navigator, ANonOpaqueRouteKeepsThePageBeneathShownAnOpaqueOneHidesAll) {
  Navigator n;
  n.push("home");
  const int player = n.push("player", {}, false);
  EXPECT_TRUE(shown(n, 0));
  EXPECT_TRUE(shown(n, 1));
  n.push("settings");
  EXPECT_FALSE(shown(n, 0));
  EXPECT_FALSE(shown(n, 1));
  EXPECT_TRUE(shown(n, 2));
  EXPECT_TRUE(n.isOpen("player"));
  // Removing a route from the middle by its key.
  ASSERT_TRUE(n.remove(player));
  // The player was removed beneath settings, so the top is unchanged; popping settings then
  // uncovers home.
  EXPECT_FALSE(n.isOpen("player"));
  EXPECT_EQ(n.top(), "settings");
  EXPECT_TRUE(n.pop());
  EXPECT_TRUE(shown(n, 0));
}

TEST(Navigator, TheRootStays) {
  Navigator n;
  const int root = n.push("home");
  // pop() refuses when a single route is left, and remove() refuses the root's key even though
  // that key exists.
  EXPECT_FALSE(n.pop());
  EXPECT_FALSE(n.remove(root));
  EXPECT_EQ(n.depth(), 1);
}

TEST(SnackBarQueue, ShowsOneAtATimeForItsDurationThenTheNext) {
  auto clock = std::make_shared<testing_support::FakeClock>();
  SnackBarQueue q(clock);
  q.show("first", SnackBarQueue::Success, 3000);
  // No duration is given here, so this bar takes the default one that the last advance waits out.
  q.show("second", SnackBarQueue::Failure);
  EXPECT_EQ(q.text(), "first");
  EXPECT_EQ(q.kind(), SnackBarQueue::Success);
  // One millisecond short of the 3000 asked for; the next advance of 1 reaches the limit and
  // brings up the second bar.
  clock->advance(2999);
  EXPECT_EQ(q.text(), "first");
  clock->advance(1);
  EXPECT_EQ(q.text(), "second");
  EXPECT_EQ(q.kind(), SnackBarQueue::Failure);
  clock->advance(SnackBarQueue::kDefaultMs);
  EXPECT_FALSE(q.showing());
}

TEST(SnackBarQueue, TheActionRunsOnceAndClosesTheBar) {
  auto clock = std::make_shared<testing_support::FakeClock>();
  SnackBarQueue q(clock);
  int runs = 0;
  q.show("Starting now", SnackBarQueue::Neutral, 10000, "Watch", [&] { ++runs; });
  EXPECT_EQ(q.actionLabel(), "Watch");
  q.triggerAction();
  // The first trigger closed the bar, so this one finds no action to run and the count stays at 1.
  q.triggerAction();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(q.showing());
  clock->advance(10000);  // the closed bar's timer is gone
  EXPECT_FALSE(q.showing());
}

// Runs at once up to the co_await and finishes inside answer(), so `d`, `out` and `done` must
// still be alive when the answer or the dismissal arrives.
QCoro::Task<void> ask(DialogRequests* d, QVariant* out, bool* done) {
  QVariantMap props = confirmProps("t", "b", "ok", "no");
  *out = co_await d->open("ConfirmDialog", std::move(props));
  *done = true;
}

TEST(DialogRequests, TheAnswerReachesTheWaitingStep) {
  DialogRequests d;
  QSignalSpy requested(&d, &DialogRequests::requested);
  QVariant first, second;
  bool firstDone = false, secondDone = false;
  ask(&d, &first, &firstDone);
  ask(&d, &second, &secondDone);
  ASSERT_EQ(requested.size(), 2);
  EXPECT_EQ(d.openCount(), 2);
  // Ids grow with each request, so the last props are those of the second dialog.
  EXPECT_EQ(d.lastProps().value("confirm").toString(), "ok");
  // Answered out of order, each answer reaches its own step.
  d.answer(requested[1][0].toInt(), true);
  EXPECT_TRUE(secondDone);
  EXPECT_FALSE(firstDone);
  EXPECT_TRUE(second.toBool());
  d.answer(requested[1][0].toInt(), false);  // a second answer is ignored
  d.answer(requested[0][0].toInt(), false);
  EXPECT_TRUE(firstDone);
  EXPECT_FALSE(first.toBool());
  EXPECT_EQ(d.openCount(), 0);
}

TEST(DialogRequests, AHostThatGoesAwayDismissesWhatIsOpen) {
  // Starts as a valid value, so the invalid one checked at the end can only have come from the
  // dismissal.
  QVariant answer = true;
  bool done = false;
  {
    // Leaving this scope destroys the requests with a dialog still open, which resumes the step
    // with an invalid answer.
    DialogRequests d;
    ask(&d, &answer, &done);
  }
  EXPECT_TRUE(done);
  EXPECT_FALSE(answer.isValid());
}

}  // namespace
}  // namespace oskelu::ui
