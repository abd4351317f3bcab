// How the ten-foot home is laid out, through the real program in TV device mode driven by
// remote keys, against a loopback playlist with a guide around the present: in Arabic
// every panel runs left to right with the arrows as they are, and every row draws its
// texts inside it; search results and favourites are channel tiles with the programme
// on air; the focused, enlarged row is drawn whole inside its list.
#include "app/app_harness.h"
#include "app/guide_library.h"
#include "app/tv_rows.h"
#include "testing/wait.h"

namespace oskelu::app {
namespace {

using namespace test;

class TvLayoutE2e : public AppHarness {
 protected:
  // Sections of the sidebar, as the home numbers them.
  static constexpr int kLive = 0, kFavorites = 1, kSearch = 4, kPlaylists = 5, kRecordings = 6, kSettings = 7;

  void start(const QString& language) {
    library.serve(server, 1800);
    prepareLibrary(server.url("/guide.m3u").toString());
    setLook("", language);
    startTvApp();
    ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
    ASSERT_TRUE(testing_support::waitFor([&] { return homeValue("groupLabels").toStringList().contains("News"); },
                                         20000));
  }
  bool highlighted(int section) { return homeValue("highlightedSection").toInt() == section; }
  // From the sidebar: Down or Up to the section, then Right into it.
  bool enterSection(int section) {
    for (int i = 0; i < 8 && !highlighted(section); ++i)
      key(homeValue("highlightedSection").toInt() < section ? Qt::Key_Down : Qt::Key_Up);
    if (!testing_support::waitFor([&] { return highlighted(section); }, 2000)) return false;
    key(Qt::Key_Right);
    // Entered once the focus has moved there, as a person sees it before the next key.
    return testing_support::waitFor([&] {
      window()->grabWindow();
      return homeValue("activeSection").toInt() == section && (focusIn("tv-content") || focusIn("tv-groups"));
    }, 5000);
  }
  // The named row's focused look, once grown: what is cut of it.
  std::string focusedLookCut(const QString& row) { return grownLookCut(window(), [&] { return item(row); }); }
  std::string faultsOf(const QString& name) {
    window()->grabWindow();
    return rowTextFaults(item(name));
  }

  GuideLibrary library;
};

TEST_F(TvLayoutE2e, InArabicEveryPanelRunsLeftToRightAndDrawsItsTexts) {
  RUN_ISOLATED();
  ASSERT_NO_FATAL_FAILURE(start("ar"));
  auto leftOf = [&](const char* name) { return sceneRect(item(name)).left(); };

  // The sidebar, open, with its header and every row's name.
  EXPECT_EQ(faultsOf("tv-sidebar"), "");
  for (int section : {kLive, kSearch, kPlaylists, kRecordings, kSettings})
    EXPECT_EQ(faultsOf("tvSidebarRow_" + QString::number(section)), "") << section;
  EXPECT_EQ(focusedLookCut("tvSidebarRow_0"), "");

  // Right enters the groups on the right of the sidebar, then the guide on their right.
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  EXPECT_LT(leftOf("tv-sidebar"), leftOf("tv-groups"));
  EXPECT_LT(leftOf("tv-groups"), leftOf("tv-content"));
  for (int i = 0; i < homeValue("groupLabels").toStringList().size(); ++i)
    EXPECT_EQ(faultsOf("tvGroupRow_" + QString::number(i)), "") << i;
  EXPECT_EQ(focusedLookCut("tvGroupRow_0"), "");
  // Down past the favourites (none yet) to the News group.
  for (int i = 0; i < 6 && selectedGroup() != "News"; ++i) key(Qt::Key_Down);
  ASSERT_EQ(selectedGroup(), "News");
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
  ASSERT_TRUE(waitVisible("tvGuideChannel_0"));
  EXPECT_EQ(faultsOf("tvGuideChannel_0"), "");
  // The programme on air, whose badge offers to watch it, then the next one.
  ASSERT_TRUE(waitVisible("tvGuideCell_0_0"));
  ASSERT_TRUE(waitVisible("tvGuideBadge"));
  EXPECT_EQ(textOf("tvGuideFocusTitle"), "Running Show");
  EXPECT_EQ(faultsOf("tvGuideCell_0_0"), "");
  key(Qt::Key_Right);
  ASSERT_TRUE(waitVisible("tvGuideCell_0_1"));
  EXPECT_EQ(textOf("tvGuideFocusTitle"), "Soon Show");
  EXPECT_EQ(faultsOf("tvGuideCell_0_1"), "");
  key(Qt::Key_Left);
  key(Qt::Key_Left);
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  key(Qt::Key_Left);
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();

  // Recordings: the header's texts; settings: every row, the focused one whole.
  ASSERT_TRUE(enterSection(kRecordings));
  ASSERT_TRUE(waitVisible("tvRecordingsPanel"));
  EXPECT_EQ(faultsOf("tvRecordingsPanel"), "");
  key(Qt::Key_Left);
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  ASSERT_TRUE(enterSection(kSettings));
  ASSERT_TRUE(waitVisible("tvSettingsRow_0"));
  for (int row = 0; row < 4; ++row) EXPECT_EQ(faultsOf("tvSettingsRow_" + QString::number(row)), "") << row;
  EXPECT_EQ(focusedLookCut("tvSettingsRow_0"), "");
  // Back in the sidebar, no settings row still looks focused.
  key(Qt::Key_Left);
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  window()->grabWindow();
  EXPECT_EQ(focusedFrame(item("tvSettingsRow_0")), nullptr) << "one focus look at a time";
  EXPECT_NE(focusedFrame(item("tvSidebarRow_" + QString::number(kSettings))), nullptr);

  // Search: the hint in the field, then a result as a channel tile with what is on air.
  ASSERT_TRUE(enterSection(kSearch));
  ASSERT_TRUE(waitFocusIn("search-field")) << focusPath().toStdString();
  EXPECT_EQ(faultsOf("search-field"), "");
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvKeyboard")) << focusPath().toStdString();
  ASSERT_TRUE(typeOnTvKeyboard("alpha"));
  ASSERT_TRUE(waitFocusIn("search-field")) << focusPath().toStdString();
  ASSERT_TRUE(waitVisible("tvSearchResult_0"));
  key(Qt::Key_Down);
  ASSERT_TRUE(waitFocusIn("search-results")) << focusPath().toStdString();
  EXPECT_EQ(faultsOf("tvSearchResult_0"), "");
  EXPECT_EQ(textOf("tvTileTitle"), "Alpha News");
  EXPECT_EQ(textOf("tvTileNow"), "Running Show");
  EXPECT_TRUE(visible("tvTileDefaultLogo")) << "a channel without a logo shows the television box";
  EXPECT_EQ(item("tvTileStar")->property("name").toString(), "star_border") << "focused, not a favourite";
  EXPECT_EQ(focusedLookCut("tvSearchResult_0"), "");
  // The favourite key marks it with the filled star.
  key(Qt::Key_F4);
  ASSERT_TRUE(testing_support::waitFor([&] { return item("tvTileStar")->property("name").toString() == "star"; },
                                       5000));

  // The favourites browser (which no sidebar row leads to): the same tile.
  ASSERT_TRUE(QMetaObject::invokeMethod(tvHome(), "confirmSection", Q_ARG(int, kFavorites)));
  ASSERT_TRUE(waitVisible("tvFavoriteTile_0"));
  EXPECT_EQ(faultsOf("tvFavoriteTile_0"), "");
  EXPECT_EQ(textOf("tvTileTitle"), "Alpha News");
  EXPECT_EQ(textOf("tvTileNow"), "Running Show");
  EXPECT_EQ(item("tvTileStar")->property("name").toString(), "star");
}

}  // namespace
}  // namespace oskelu::app
