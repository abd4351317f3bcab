// The grouped channel list: which channel lands under which group row.
#include <gtest/gtest.h>

#include "core/providers/group_keys.h"
#include "features/home/channel_list_model.h"
#include "features/ui/screen_test_support.h"

namespace oskelu::features {
namespace {

using ui::test::channel;

TEST(ChannelListModelTest, ChannelsFallUnderTheirGroupsInOrderWhereverTheyStand) {
  auto fav = channel("f", "Starred", "p");  // no group, and a favourite
  fav->setFavorite(true);
  const core::ChannelList channels{
      channel("a1", "A one", "p", QString("A")), channel("n1", "Loose", "p"),
      channel("b1", "B one", "p", QString("B")), channel("a2", "A two", "p", QString("A")),
      fav,
      // A source group named like the favourites key is not the favourites group.
      channel("x", "Odd", "p", core::kFavoritesGroupKey.toString()),
      channel("c1", "Unlisted group", "p", QString("C")),
  };
  const QStringList keys{core::kFavoritesGroupKey.toString(), "A", "B", core::kNoCategoryGroupKey.toString()};
  ChannelListModel model;
  model.setGroups(keys, channels);
  for (const QString& k : keys) model.setExpanded(k, true);
  QStringList rows;
  for (int i = 0; i < model.count(); ++i)
    rows << model.data(model.index(i), ChannelListModel::KeyRole).toString();
  EXPECT_EQ(rows, (QStringList{"__favorites__", "f", "A", "a1", "a2", "B", "b1", "__no_category__", "n1", "f"}));

  // A group row counts its channels and says when it holds the one playing; closing it
  // takes exactly its channels away.
  const auto groupRow = [&](const QString& key, int role) { return model.data(model.index(model.rowOfKey(key)), role); };
  model.setPlayingId("a2");
  EXPECT_EQ(groupRow("A", ChannelListModel::SubtitleRole).toString(), "2");
  EXPECT_EQ(groupRow("A", ChannelListModel::GroupIconRole).toString(), "play");
  EXPECT_EQ(groupRow("B", ChannelListModel::GroupIconRole).toString(), "");
  model.setExpanded("A", false);
  ASSERT_EQ(model.count(), 8);
  EXPECT_EQ(model.data(model.index(3), ChannelListModel::KeyRole).toString(), "B");
  EXPECT_EQ(model.channelAt(4)->id(), "b1");
}

// The favourites come from every playlist; the guide is the active one's, whose keys
// another playlist may use for other channels.
TEST(ChannelListModelTest, OnlyTheGuidesOwnPlaylistShowsItsProgrammes) {
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
  const auto keyed = [](const QString& id, const QString& playlist) {
    return std::make_shared<core::Channel>(id, "Title " + id, "http://127.0.0.1:9/" + id, playlist, std::nullopt,
                                           std::nullopt, QString("one.tv"));
  };
  const core::EpgData guide{{"one.tv", {core::EpgProgram("one.tv", "Morning", std::nullopt, now.addSecs(-60),
                                                          now.addSecs(600))}}};
  ChannelListModel model;
  model.setNow([now] { return now; });
  model.setGuide(&guide);
  model.setFlat({keyed("mine", "p"), keyed("other", "q")});
  const auto programme = [&](int row) { return model.data(model.index(row), ChannelListModel::ProgramTitleRole); };
  EXPECT_EQ(programme(0).toString(), "Morning");
  EXPECT_EQ(programme(1).toString(), "Morning") << "no playlist named: every channel";
  model.setGuidePlaylist(QString("p"));
  EXPECT_EQ(programme(0).toString(), "Morning");
  EXPECT_TRUE(programme(1).toString().isEmpty());
  model.setGuidePlaylist(std::nullopt);
  EXPECT_TRUE(programme(0).toString().isEmpty()) << "no active playlist: no guide of it";
}

}  // namespace
}  // namespace oskelu::features
