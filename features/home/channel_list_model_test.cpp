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
}

}  // namespace
}  // namespace oskelu::features
