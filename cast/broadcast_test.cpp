/*
 * Checks when Broadcast hands events to a listener: delivery happens while the event loop runs, so
 * each test queues its events first and looks at the results after spinFor.
 */
#include "cast/broadcast.h"

#include <gtest/gtest.h>

#include "testing/run_task.h"

namespace oskelu::cast {
namespace {

using testing_support::spinFor;

TEST(Broadcast, DeliversLaterInOrderOnlyWhatCameAfterListening) {
  Broadcast<int> stream;
  std::vector<std::string> seen;
  stream.add(0);  // nobody listens yet
  auto sub = stream.listen([&](int v) { seen.push_back(std::to_string(v)); },
                           [&](const QString& e) { seen.push_back(e.toStdString()); },
                           [&] { seen.push_back("done"); });
  stream.add(1);
  stream.addError("oops");
  stream.add(2);
  EXPECT_TRUE(seen.empty());  // never inside add()
  stream.close();
  // Added after close(), so it must vanish: the expected list ends with "done" and holds no "3".
  stream.add(3);
  spinFor(std::chrono::milliseconds(20));
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "oops", "2", "done"}));
}

TEST(Broadcast, CancelledListenersGetNothingMoreAndLateOnesOnlyTheEnd) {
  Broadcast<int> stream;
  int first = 0;
  bool lateDone = false;
  auto sub = stream.listen([&](int) { ++first; });
  stream.add(1);
  sub.cancel();  // the queued delivery is dropped too
  stream.add(2);
  stream.close();
  // Listening after close() still yields the end callback, while the values 1 and 2 from before
  // must not reach this listener.
  auto late = stream.listen([&](int) { ADD_FAILURE(); }, {}, [&] { lateDone = true; });
  spinFor(std::chrono::milliseconds(20));
  EXPECT_EQ(first, 0);
  EXPECT_TRUE(lateDone);
}

}  // namespace
}  // namespace oskelu::cast
