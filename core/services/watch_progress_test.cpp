/*
 * Runs the save, get and clear rules against a preferences store opened in a temporary directory.
 * The fixture wraps the coroutine calls in runTask and reads the entry back through the store
 * itself, so writing is checked independently of WatchProgress::get.
 */
#include "core/services/watch_progress.h"

#include <gtest/gtest.h>

#include "core/state/preferences.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

using namespace std::chrono_literals;
using namespace oskelu::core;
using oskelu::state::Preferences;
using testing_support::runTask;

namespace {

class WatchProgressTest : public ::testing::Test {
 protected:
  void SetUp() override { prefs = Preferences::openIn(dir.path()); }
  void save(std::chrono::microseconds position, std::chrono::microseconds duration) {
    runTask(WatchProgress::save(prefs, "pl_vod_1", position, duration));
  }
  // The prefix is spelled out rather than taken from kPrefix, so changing the constant, which
  // would orphan stored positions, fails here.
  std::optional<qint64> stored() const { return prefs->getInt("watch_pos_pl_vod_1"); }

  // Declared before prefs and therefore destroyed after the fixture's hold on the store is
  // released.
  testing_support::TempDir dir;
  std::shared_ptr<Preferences> prefs;
};

}  // namespace

TEST_F(WatchProgressTest, SaveRules) {
  using us = std::chrono::microseconds;
  struct Case {
    const char* name;
    us position, duration;
    std::optional<qint64> expected;  // with 60000 stored before
  };
  const Case cases[] = {
      {"29.9 s keeps the earlier position", 29'900ms, 100min, 60'000},
      {"just under 30 s", us(29'999'999), 0us, 60'000},
      {"30 s", 30s, 100min, 30'000},
      {"whole milliseconds, toward zero", us(45'678'999), 100min, 45'678},
      {"94:59 of 100 min", 94min + 59s, 100min, (94 * 60 + 59) * 1000},
      {"95:00 of 100 min clears", 95min, 100min, std::nullopt},
      {"past the end clears", 120min, 100min, std::nullopt},
      {"unknown duration, late", 500min, 0us, 500 * 60'000},
      {"negative duration is unknown", 500min, -5s, 500 * 60'000},
      // 95 % of 40 s is 38 s: the share is taken of the real duration.
      {"short item, 37.999 s", us(37'999'000), 40s, 37'999},
      {"short item, 38 s", 38s, 40s, std::nullopt},
  };
  for (const Case& c : cases) {
    // Resetting to 60000 for each case makes the three outcomes distinct: kept gives 60000,
    // overwritten gives the new position, cleared gives nothing.
    runTask(prefs->setInt("watch_pos_pl_vod_1", 60'000));
    save(c.position, c.duration);
    EXPECT_EQ(stored(), c.expected) << c.name;
  }
}

TEST_F(WatchProgressTest, GetAndClear) {
  EXPECT_EQ(WatchProgress::get(*prefs, "pl_vod_1"), std::nullopt);
  save(90s, 0us);
  EXPECT_EQ(WatchProgress::get(*prefs, "pl_vod_1"), 90'000ms);
  EXPECT_EQ(WatchProgress::get(*prefs, "other"), std::nullopt);
  runTask(WatchProgress::clear(prefs, "pl_vod_1"));
  EXPECT_EQ(WatchProgress::get(*prefs, "pl_vod_1"), std::nullopt);
  EXPECT_FALSE(prefs->contains("watch_pos_pl_vod_1"));
  // Written straight to the store, because save refuses positions under 30 s and could not produce
  // these values.
  for (qint64 v : {0LL, -5LL}) {
    runTask(prefs->setInt("watch_pos_x", v));
    EXPECT_EQ(WatchProgress::get(*prefs, "x"), std::nullopt) << v;
  }
  // Any text is a key, and positions survive a restart.
  runTask(WatchProgress::save(prefs, QString::fromUtf8("ü \"/|"), 31s, 0us));
  // The first store is still open, so the entry is flushed before a second one opens the same
  // directory.
  runTask(prefs->flush());
  auto reopened = Preferences::openIn(dir.path());
  EXPECT_EQ(WatchProgress::get(*reopened, QString::fromUtf8("ü \"/|")), 31'000ms);
}
