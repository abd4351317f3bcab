// The TV settings panel through the real program in TV device mode, by remote keys
// alone: groups hidden and reordered in the group manager stay so after a restart, also
// when the quit comes while the disk still holds the first change back, and a new accent
// colour and a new language change every text at once.
#include <csignal>

#include "app/app_harness.h"
#include "host/linux/quit_signals.h"
#include "testing/case_names.h"
#include "testing/held_open.h"
#include "testing/wait.h"

namespace oskelu::app {
namespace {

using namespace testing_support;

class TvSettingsE2e : public test::AppHarness {
 protected:
  QStringList groupLabels() {
    QObject* h = tvHome();
    return h ? h->property("groupLabels").toStringList() : QStringList();
  }
  QObject* panel() {
    QQuickItem* p = item("tvSettingsPanel");
    return p ? p->property("state").value<QObject*>() : nullptr;
  }
  // The focusable row titled `title`, or -1.
  int rowTitled(const QString& title) {
    QObject* p = panel();
    if (!p) return -1;
    for (const QVariant& v : p->property("items").toList()) {
      const QVariantMap m = v.toMap();
      if (m.value("kind") == "row" && m.value("title") == title) return m.value("row").toInt();
    }
    return -1;
  }
  // From the sidebar down to the settings section and into its panel.
  bool openSettings() {
    if (!waitFocusIn("tv-sidebar")) return false;
    for (int i = 0; i < 10; ++i) key(Qt::Key_Down);
    key(Qt::Key_Select);
    return waitFocusIn("tvSettingsPanel");
  }
  // Down (or Up) to the row titled `title`.
  bool toRow(const QString& title) {
    const int target = rowTitled(title);
    if (target < 0) return false;
    for (int i = 0; i < 25 && panel()->property("focusedRow").toInt() != target; ++i)
      key(panel()->property("focusedRow").toInt() < target ? Qt::Key_Down : Qt::Key_Up);
    return panel()->property("focusedRow").toInt() == target;
  }
  QStringList groupRows(const QByteArray& role) { return modelRows("tvGroupList", role); }
  // From the start to the group manager, by keys, its rows in the playlist's order.
  void openGroupManager() {
    ASSERT_TRUE(testing_support::waitFor([&] { return groupLabels().contains("Sport"); }, 20000));
    ASSERT_TRUE(openSettings()) << focusPath().toStdString();
    ASSERT_TRUE(toRow("Manage groups"));
    key(Qt::Key_Select);
    ASSERT_TRUE(waitFocusIn("tvGroupManagerDialog")) << focusPath().toStdString();
  }
  // After a restart: Sport first, News hidden.
  void hiddenAndMovedAfterTheRestart() {
    startTvApp();
    ASSERT_TRUE(testing_support::waitFor([&] { return groupLabels().contains("Sport"); }, 20000));
    EXPECT_FALSE(groupLabels().contains("News")) << groupLabels().join(",").toStdString();
    ASSERT_NO_FATAL_FAILURE(openGroupManager());
    EXPECT_EQ(groupRows("key"), (QStringList{"Sport", "News", "__no_category__"}));
    EXPECT_EQ(groupRows("hidden"), (QStringList{"false", "true", "false"}));
  }
};

TEST_F(TvSettingsE2e, GroupsHiddenAndReorderedStaySoAfterARestart) {
  RUN_ISOLATED();
  prepareLibrary(server.url("/list.m3u").toString());
  startTvApp();
  ASSERT_TRUE(testing_support::waitFor([&] { return groupLabels().contains("Sport"); }, 20000));
  ASSERT_TRUE(groupLabels().indexOf("News") < groupLabels().indexOf("Sport"));
  ASSERT_TRUE(openSettings()) << focusPath().toStdString();
  ASSERT_TRUE(toRow("Manage groups"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvGroupManagerDialog")) << focusPath().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] { return groupRows("key") == QStringList{"News", "Sport", "__no_category__"}; }, 5000))
      << groupRows("key").join(",").toStdString();
  EXPECT_EQ(groupRows("label"), (QStringList{"News", "Sport", "No category"}));
  // News hidden, then carried one place down with Right; Left on the first row does nothing.
  key(Qt::Key_Left);
  key(Qt::Key_Select);
  ASSERT_TRUE(testing_support::waitFor([&] { return groupRows("hidden").first() == "true"; }, 5000));
  key(Qt::Key_Right);
  ASSERT_TRUE(testing_support::waitFor([&] { return groupRows("key") == QStringList{"Sport", "News", "__no_category__"}; }, 5000))
      << groupRows("key").join(",").toStdString();
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFocusIn("tvSettingsPanel")) << focusPath().toStdString();
  // The home shows Sport first and no News.
  ASSERT_TRUE(testing_support::waitFor([&] { return !groupLabels().contains("News"); }, 5000));
  EXPECT_LT(groupLabels().indexOf("Sport"), groupLabels().indexOf("No category"));

  // Restarted as the program ends: once its window's close has gone through.
  window()->close();
  ASSERT_TRUE(waitClosedThrough());
  vc.reset();
  hiddenAndMovedAfterTheRestart();
}

// Each way out of the program: the window's close (a window manager's close button), a
// stop by signal (a logout, `kill`) and a held Back.
struct Quit {
  const char* name;
  enum Way { WindowClose, StopSignal, HeldBack } way;
};
using testing_support::PrintTo;

class TvSettingsQuitE2e : public TvSettingsE2e, public ::testing::WithParamInterface<Quit> {};

// The first change waits on a slow disk and the second waits behind it when the user
// quits: the quit waits for both, and the program ends with both in the file.
TEST_P(TvSettingsQuitE2e, ChangesWaitingOnASlowDiskAtTheQuitAreThereAfterTheRestart) {
  RUN_ISOLATED_ON_DISPLAY();
  // The program's own: a signal closes its window.
  host::QuitSignals signals_(host::QuitSignals::closing([this] { return vc ? window() : nullptr; }));
  prepareLibrary(server.url("/list.m3u").toString());
  startTvApp();
  ASSERT_NO_FATAL_FAILURE(openGroupManager());
  ASSERT_TRUE(testing_support::waitFor([&] { return groupRows("key") == QStringList{"News", "Sport", "__no_category__"}; }, 5000))
      << groupRows("key").join(",").toStdString();

  testing_support::HeldOpen slowDisk(support() + "/preferences.json.tmp");
  ASSERT_TRUE(slowDisk.valid());
  key(Qt::Key_Select);  // News hidden: its write waits on the disk
  ASSERT_TRUE(testing_support::waitFor([&] { return groupRows("hidden").first() == "true"; }, 5000));
  ASSERT_TRUE(testing_support::waitFor([&] { return slowDisk.holding(); }, 10000)) << "the write reached the disk";
  key(Qt::Key_Right);  // then carried down: this one waits behind it
  ASSERT_TRUE(testing_support::waitFor([&] { return groupRows("key") == QStringList{"Sport", "News", "__no_category__"}; }, 5000))
      << groupRows("key").join(",").toStdString();

  // What the file holds when the program would end.
  QString hiddenAtEnd, orderAtEnd;
  atClose([&] {
    auto stored = state::Preferences::openIn(support());
    hiddenAtEnd = stored->getStringList("hidden_groups_pl-1").value_or(QStringList{"(none)"}).join(",");
    orderAtEnd = stored->getStringList("group_order_pl-1").value_or(QStringList{"(none)"}).join(",");
  });
  switch (GetParam().way) {
    case Quit::WindowClose:
      ASSERT_TRUE(test::xCloseWindow("Oskelu"));
      break;
    case Quit::StopSignal:
      ASSERT_EQ(::raise(SIGTERM), 0);
      break;
    case Quit::HeldBack:
      ASSERT_TRUE(holdKeyOnX(Qt::Key_Back, 1500));
      break;
  }
  // The window goes at once; the program stays until the writes are done.
  ASSERT_TRUE(testing_support::waitFor([&] { return !window()->isVisible(); }, 20000));
  EXPECT_FALSE(closedThrough()) << "the program ended with a change still to write";
  EXPECT_TRUE(slowDisk.holding());
  slowDisk.release();
  ASSERT_TRUE(waitClosedThrough());
  EXPECT_EQ(hiddenAtEnd.toStdString(), "News");
  EXPECT_EQ(orderAtEnd.toStdString(), "Sport,News,__no_category__");

  vc.reset();
  hiddenAndMovedAfterTheRestart();
}

INSTANTIATE_TEST_SUITE_P(Ways, TvSettingsQuitE2e,
                         ::testing::Values(Quit{"WindowClose", Quit::WindowClose}, Quit{"StopSignal", Quit::StopSignal},
                                           Quit{"HeldBack", Quit::HeldBack}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TvSettingsE2e, AColourAndALanguageChangeEveryTextAtOnce) {
  RUN_ISOLATED();
  startTvApp();
  ASSERT_TRUE(openSettings()) << focusPath().toStdString();
  ASSERT_EQ(textOf("tvSettingsTitleText_0"), "ACCOUNT");

  ASSERT_TRUE(toRow("Theme color"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvColorPickerDialog")) << focusPath().toStdString();
  // Down and Right from the current grey: Pink.
  key(Qt::Key_Down);
  key(Qt::Key_Right);
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvSettingsPanel")) << focusPath().toStdString();
  const QColor pink = QColor::fromRgba(0xFFAD1457);
  ASSERT_TRUE(testing_support::waitFor(
      [&] { return item("tvSettingsTitleText_0")->property("color").value<QColor>() == pink; }, 5000));
  EXPECT_EQ(panel()->property("seedColor").value<QColor>(), pink);

  ASSERT_TRUE(toRow("Language"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvLanguageDialog")) << focusPath().toStdString();
  key(Qt::Key_Down, 5);  // System default, English, Português, Español, Français, Deutsch
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvSettingsPanel")) << focusPath().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] { return textOf("tvSettingsTitleText_0") == "KONTO"; }, 5000))
      << textOf("tvSettingsTitleText_0").toStdString();
  const int language = rowTitled("Sprache");
  ASSERT_GE(language, 0);
  EXPECT_EQ(textOf(QString("tvSettingsRowTitle_%1").arg(language)), "Sprache");
  EXPECT_EQ(panel()->property("focusedRow").toInt(), language) << "the highlight stays on the row";
  // Left returns to the sidebar, whose labels changed too.
  key(Qt::Key_Left);
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  EXPECT_EQ(tvHome()->property("highlightedSection").toInt(), 7);
}

}  // namespace
}  // namespace oskelu::app
