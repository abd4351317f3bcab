// The ten-foot pickers and list dialogs over real boxes: the colour grid's edges, the
// language list, the sort rows, picking up and dropping a favourite, hiding and moving
// groups (saved in the group preferences) and the playlist switch.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/providers/channel_notifier.h"
#include "core/providers/channel_sort.h"
#include "core/providers/favorite_order.h"
#include "core/providers/group_prefs.h"
#include "core/providers/playlist_notifier.h"
#include "core/state/preferences.h"
#include "features/tv/dialogs/tv_management_dialogs.h"
#include "features/tv/dialogs/tv_settings_dialogs.h"
#include "features/tv/keys/tv_keys.h"
#include "features/ui/screen_test_support.h"

namespace oskelu::tv {
namespace {

using namespace testing_support;
using namespace oskelu::core;
using ui::test::channel;

bool press(TvDialogState& d, Qt::Key key, KeyKind kind = KeyKind::down) { return d.key(int(kind), key); }

QVariant answerOf(TvDialogState& d, const std::function<void()>& keys) {
  QSignalSpy spy(&d, &TvDialogState::finished);
  keys();
  return spy.isEmpty() ? QVariant(QStringLiteral("<open>")) : spy.first().first();
}

TEST(TvColorPicker, StartsOnTheCurrentPresetAndStopsAtTheEdges) {
  TvColorPickerState d;
  d.setCurrentColor(QColor::fromRgba(0xFFC62828));  // red, row 1 column 2
  EXPECT_EQ(d.focusedIndex(), 6);
  EXPECT_EQ(d.currentIndex(), 6);
  struct Step {
    Qt::Key key;
    int expected;
  };
  // Right to the row's end and no further; Down to the last row; Right stops at 11; Down
  // from the last row stays; Up, Left to column 0 and no further.
  const Step steps[] = {{Qt::Key_Right, 7},  {Qt::Key_Right, 7}, {Qt::Key_Down, 11}, {Qt::Key_Right, 11},
                        {Qt::Key_Down, 11},  {Qt::Key_Up, 7},    {Qt::Key_Up, 3},   {Qt::Key_Up, 3},
                        {Qt::Key_Left, 2},   {Qt::Key_Left, 1},  {Qt::Key_Left, 0}, {Qt::Key_Left, 0}};
  for (const auto& s : steps) {
    EXPECT_TRUE(press(d, s.key));
    EXPECT_EQ(d.focusedIndex(), s.expected) << "after key " << s.key;
  }
  // Repeats do nothing here; any other key is taken and ignored.
  EXPECT_TRUE(press(d, Qt::Key_Right, KeyKind::repeat));
  EXPECT_TRUE(press(d, Qt::Key_5));
  EXPECT_EQ(d.focusedIndex(), 0);
  EXPECT_EQ(answerOf(d, [&] { press(d, Qt::Key_Return); }).value<QColor>(), QColor::fromRgba(0xFF607D8B));
}

TEST(TvColorPicker, AnUnknownColourHighlightsTheFirstAndChecksNone) {
  TvColorPickerState d;
  d.setCurrentColor(QColor(1, 2, 3));
  EXPECT_EQ(d.focusedIndex(), 0);
  EXPECT_EQ(d.currentIndex(), -1);
  EXPECT_FALSE(answerOf(d, [&] { press(d, Qt::Key_Escape); }).isValid());
  // Answered once: later keys are taken and change nothing.
  EXPECT_TRUE(press(d, Qt::Key_Return));
}

TEST(TvLanguageDialog, HighlightsTheCurrentCodeAndAnswersCodes) {
  TvLanguageDialogState d;
  d.setCurrentCode("");
  EXPECT_EQ(d.focusedIndex(), 0);
  EXPECT_EQ(d.options().size(), 17);
  EXPECT_EQ(answerOf(d, [&] { press(d, Qt::Key_Return); }), QVariant(QString()));

  TvLanguageDialogState de;
  de.setCurrentCode("de");
  EXPECT_EQ(de.focusedIndex(), 5);
  // Held Down keeps moving to the last option and stops there.
  for (int i = 0; i < 20; ++i) press(de, Qt::Key_Down, KeyKind::repeat);
  EXPECT_EQ(de.focusedIndex(), 16);
  EXPECT_EQ(answerOf(de, [&] { press(de, Qt::Key_Select); }).toString(), "ar");

  TvLanguageDialogState back;
  back.setCurrentCode("ja");
  press(back, Qt::Key_Up);
  EXPECT_FALSE(answerOf(back, [&] { press(back, Qt::Key_Back); }).isValid());
}

TEST(TvSortDialog, StartsOnTheCurrentOrderAndAnswersTheChosenOne) {
  TvSortDialogState d;
  d.setCurrent(int(ChannelSortOrder::favoritesFirst));
  EXPECT_EQ(d.focusedIndex(), 3);
  press(d, Qt::Key_Down);
  press(d, Qt::Key_Down);
  EXPECT_EQ(d.focusedIndex(), 4);
  EXPECT_EQ(answerOf(d, [&] { press(d, Qt::Key_Return); }).toInt(), int(ChannelSortOrder::custom));
}

class TvListDialogsTest : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  void SetUp() override {
    storePlaylist("p");
    start();
    auto& channels = ref().notifier(channelsProvider);
    runTask(channels.loadFromPlaylist(ref().read(playlistsProvider).front()));
    runTask(ref().notifier(activePlaylistIdProvider).set("p"));
  }
  QStringList savedOrder() {
    const auto& prefs = ref().read(groupPrefsProvider);
    auto it = prefs.find("p");
    return it == prefs.end() ? QStringList() : it->second.order;
  }
  QStringList hidden() {
    const auto& prefs = ref().read(groupPrefsProvider);
    auto it = prefs.find("p");
    return it == prefs.end() ? QStringList() : it->second.hidden;
  }
  // A key, then the turn in which the lists are rebuilt from what was saved.
  void pressAndSettle(TvDialogState& d, Qt::Key key, KeyKind kind = KeyKind::down) {
    press(d, key, kind);
    QCoreApplication::processEvents();
    // The group list is rebuilt from what was saved in a later turn.
    if (auto* groups = qobject_cast<TvGroupManagerDialogState*>(&d)) {
      ASSERT_TRUE(waitUntil([&] { return savedOrder().isEmpty() || groups->keys() == savedOrder(); }));
    }
  }

  TvListDialogsTest() {
    source = [](const IptvPlaylist& p) {
      PlaylistSource s;
      s.channels = {channel("a", "A1", p.id, QString("Alpha"), 0), channel("b", "B1", p.id, QString("Beta"), 1),
                    channel("c", "C1", p.id, QString("Gamma"), 2), channel("n", "N1", p.id, std::nullopt, 3)};
      return s;
    };
  }
};

TEST_F(TvListDialogsTest, GroupManagerHidesAndMovesGroupsAndSavesThem) {
  TvGroupManagerDialogState d;
  d.setServices(services.get());
  ASSERT_EQ(d.keys(), (QStringList{"Alpha", "Beta", "Gamma", "__no_category__"}));
  // Up on the first row and Left on the first row do nothing.
  pressAndSettle(d, Qt::Key_Up);
  pressAndSettle(d, Qt::Key_Left);
  EXPECT_EQ(d.focusedIndex(), 0);
  EXPECT_TRUE(savedOrder().isEmpty());
  // A held Right carries Alpha to the end, one place per repeat.
  pressAndSettle(d, Qt::Key_Right);
  for (int i = 0; i < 5; ++i) pressAndSettle(d, Qt::Key_Right, KeyKind::repeat);
  EXPECT_EQ(d.focusedIndex(), 3);
  EXPECT_EQ(savedOrder(), (QStringList{"Beta", "Gamma", "__no_category__", "Alpha"}));
  EXPECT_EQ(d.keys(), savedOrder());
  // Down on the last row stays; OK hides and shows; the hidden group keeps its place.
  pressAndSettle(d, Qt::Key_Down);
  EXPECT_EQ(d.focusedIndex(), 3);
  pressAndSettle(d, Qt::Key_Up);
  pressAndSettle(d, Qt::Key_Return);
  EXPECT_EQ(hidden(), QStringList{"__no_category__"});
  EXPECT_EQ(d.keys(), (QStringList{"Beta", "Gamma", "__no_category__", "Alpha"}));
  pressAndSettle(d, Qt::Key_Left);
  EXPECT_EQ(savedOrder(), (QStringList{"Beta", "__no_category__", "Gamma", "Alpha"}));
  EXPECT_EQ(d.focusedIndex(), 1);
  // A repeated OK does not toggle again; key-ups and unlisted keys are taken and do nothing.
  pressAndSettle(d, Qt::Key_Return, KeyKind::repeat);
  EXPECT_TRUE(d.key(int(KeyKind::up), Qt::Key_Down));
  EXPECT_TRUE(press(d, Qt::Key_F4));
  EXPECT_EQ(hidden(), QStringList{"__no_category__"});
  EXPECT_EQ(d.focusedIndex(), 1);
  EXPECT_FALSE(answerOf(d, [&] { press(d, Qt::Key_Escape); }).isValid());
}

// Keys that arrive in one turn, before the list is read again from what was saved: each
// move starts from the order the one before it made.
TEST_F(TvListDialogsTest, GroupMovesInOneTurnEachActOnTheCurrentOrder) {
  TvGroupManagerDialogState d;
  d.setServices(services.get());
  ASSERT_EQ(d.keys(), (QStringList{"Alpha", "Beta", "Gamma", "__no_category__"}));
  press(d, Qt::Key_Right);
  press(d, Qt::Key_Right, KeyKind::repeat);
  EXPECT_EQ(d.focusedIndex(), 2);
  EXPECT_EQ(d.keys(), (QStringList{"Beta", "Gamma", "Alpha", "__no_category__"}));
  press(d, Qt::Key_Up);
  press(d, Qt::Key_Left);
  EXPECT_EQ(d.focusedIndex(), 0);
  const QStringList expected{"Gamma", "Beta", "Alpha", "__no_category__"};
  EXPECT_EQ(d.keys(), expected);
  ASSERT_TRUE(waitUntil([&] { return savedOrder() == expected; }));
  ASSERT_TRUE(waitUntil([&] {
    return ref().read(state::preferencesProvider)->getStringList("group_order_p") == expected;
  }));
  QCoreApplication::processEvents();
  EXPECT_EQ(d.keys(), expected) << "read again from what was saved";
}

TEST_F(TvListDialogsTest, FavouriteOrderSavesOnDropOnly) {
  for (const char* id : {"a", "b", "c"}) ref().notifier(channelsProvider).toggleFavorite(QString::fromLatin1(id));
  QCoreApplication::processEvents();
  TvFavoriteOrderState d;
  d.setServices(services.get());
  ASSERT_EQ(d.ids(), (QStringList{"a", "b", "c"}));
  // OK twice without a move saves the unchanged order.
  pressAndSettle(d, Qt::Key_Return);
  EXPECT_EQ(d.pickedUpId(), "a");
  pressAndSettle(d, Qt::Key_Up);  // the first row does not move up
  pressAndSettle(d, Qt::Key_Return);
  EXPECT_TRUE(d.pickedUpId().isEmpty());
  EXPECT_EQ(ref().read(favoriteOrderProvider), (QStringList{"a", "b", "c"}));
  // Pick up, move down twice (the row keeps the focus), nothing saved until the drop.
  pressAndSettle(d, Qt::Key_Return);
  pressAndSettle(d, Qt::Key_Down);
  pressAndSettle(d, Qt::Key_Down);
  EXPECT_EQ(d.focusedIndex(), 2);
  EXPECT_EQ(d.ids(), (QStringList{"b", "c", "a"}));
  EXPECT_EQ(ref().read(favoriteOrderProvider), (QStringList{"a", "b", "c"}));
  pressAndSettle(d, Qt::Key_Return);
  EXPECT_EQ(ref().read(favoriteOrderProvider), (QStringList{"b", "c", "a"}));
  // Arrows on a row not picked up only move the focus.
  pressAndSettle(d, Qt::Key_Up);
  EXPECT_EQ(d.focusedIndex(), 1);
  EXPECT_EQ(d.ids(), (QStringList{"b", "c", "a"}));
  // Back while holding a row loses its moves.
  pressAndSettle(d, Qt::Key_Return);
  pressAndSettle(d, Qt::Key_Up);
  EXPECT_FALSE(answerOf(d, [&] { press(d, Qt::Key_Back); }).isValid());
  EXPECT_EQ(ref().read(favoriteOrderProvider), (QStringList{"b", "c", "a"}));
}

TEST_F(TvListDialogsTest, FavouriteOrderWithoutFavouritesOnlyCloses) {
  TvFavoriteOrderState d;
  d.setServices(services.get());
  EXPECT_TRUE(d.rows().isEmpty());
  pressAndSettle(d, Qt::Key_Return);
  EXPECT_TRUE(d.pickedUpId().isEmpty());
  EXPECT_FALSE(answerOf(d, [&] { press(d, Qt::Key_Escape); }).isValid());
}

TEST_F(TvListDialogsTest, SortDialogStoresTheOrderAndCustomOpensTheFavouriteOrder) {
  showTvSortDialog(services.get());
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "TvSortDialog"; }));
  EXPECT_EQ(services->dialogs().lastProps().value("current").toInt(), 0);
  ASSERT_TRUE(answer("TvSortDialog", int(ChannelSortOrder::custom)));
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "TvFavoriteOrderDialog"; }));
  EXPECT_EQ(ref().read(channelSortProvider), ChannelSortOrder::custom);
  services->dialogs().dismissAll();
  // Back changes nothing.
  showTvSortDialog(services.get());
  ASSERT_TRUE(answer("TvSortDialog", QVariant()));
  QCoreApplication::processEvents();
  EXPECT_EQ(ref().read(channelSortProvider), ChannelSortOrder::custom);
  EXPECT_EQ(services->dialogs().openCount(), 0);
}

TEST(TvPlaylistSwitch, FocusesTheActiveListOrTheFirst) {
  const QVariantList lists{QVariantMap{{"id", "a"}, {"name", "A"}}, QVariantMap{{"id", "b"}, {"name", "B"}}};
  TvPlaylistSwitchState d;
  d.setPlaylists(lists);
  d.setActiveId("b");
  EXPECT_EQ(d.focusedIndex(), 1);
  press(d, Qt::Key_Down);
  EXPECT_EQ(d.focusedIndex(), 1);
  // OK on the active list answers it again.
  EXPECT_EQ(answerOf(d, [&] { press(d, Qt::Key_Return); }).toString(), "b");

  TvPlaylistSwitchState unknown;
  unknown.setPlaylists(lists);
  unknown.setActiveId("gone");
  EXPECT_EQ(unknown.focusedIndex(), 0);
  press(unknown, Qt::Key_Up);
  EXPECT_EQ(unknown.focusedIndex(), 0);
  EXPECT_TRUE(unknown.key(int(KeyKind::up), Qt::Key_Down));
  EXPECT_EQ(unknown.focusedIndex(), 0);
  EXPECT_FALSE(answerOf(unknown, [&] { press(unknown, Qt::Key_Back); }).isValid());
}

}  // namespace
}  // namespace oskelu::tv
