#include "host/linux/quit_signals.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "testing/wait.h"

namespace oskelu::host {
namespace {

class QuitSignalsTest : public ::testing::TestWithParam<int> {};

// A logout, `kill` and Ctrl+C each reach the loop as one quit, and the process lives on
// to take the quit's way out.
TEST_P(QuitSignalsTest, ASignalAsksTheLoopForOneQuit) {
  std::vector<int> got;
  {
    QuitSignals signals_([&](int s) { got.push_back(s); });
    ASSERT_EQ(::raise(GetParam()), 0);
    ASSERT_TRUE(testing_support::waitFor([&] { return !got.empty(); }, 5000));
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(got, std::vector<int>{GetParam()});
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalsTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) -> std::string {
                           switch (info.param) {
                             case SIGTERM: return "Term";
                             case SIGINT: return "Int";
                             default: return "Hup";
                           }
                         });

TEST(QuitSignalsDeathTest, ASecondSignalEndsTheProgramAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The loop never turns here: the quit the first one asked for is still to come.
  EXPECT_EXIT(
      {
        QuitSignals signals_([](int) {});
        ::raise(SIGTERM);
        ::raise(SIGINT);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

TEST(QuitSignalsDeathTest, WithoutTheHandlerASignalTakesItsDefaultAction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        { QuitSignals signals_([](int) {}); }
        ::raise(SIGTERM);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace oskelu::host
