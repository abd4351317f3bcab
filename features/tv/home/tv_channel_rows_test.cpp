// The channel column's rows: the order given, and a new playing channel touching only the two
// rows that change, however long the list.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "features/tv/home/tv_channel_rows.h"
#include "features/ui/screen_test_support.h"

namespace oskelu::features {
namespace {

using ui::test::channel;

core::ChannelList manyChannels(int n) {
  core::ChannelList list;
  for (int i = 0; i < n; ++i)
    list.push_back(channel(QString("c%1").arg(i, 6, 10, QChar('0')), QString("Channel %1").arg(i), "p",
                           QString(i % 10 == 0 ? "XXX" : "News"), n - i));
  return list;
}

TEST(TvChannelRows, KeepsTheOrderGivenAndReadsEachRowWhenDrawn) {
  TvChannelRows rows;
  rows.setChannels(manyChannels(3));
  ASSERT_EQ(rows.count(), 3);
  EXPECT_EQ(rows.data(rows.index(0), TvChannelRows::TitleRole), "Channel 0");
  EXPECT_EQ(rows.data(rows.index(0), TvChannelRows::IdRole), "c000000");
  EXPECT_TRUE(rows.data(rows.index(0), TvChannelRows::AdultRole).toBool());
  EXPECT_FALSE(rows.data(rows.index(1), TvChannelRows::AdultRole).toBool());
}

TEST(TvChannelRows, APlayerChangeTouchesTwoRowsOfAHundredThousand) {
  TvChannelRows rows;
  const core::ChannelList channels = manyChannels(100'000);
  rows.setChannels(channels);
  QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
  QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
  rows.setChannels(channels);
  EXPECT_EQ(resets.size(), 0) << "the same channels again change nothing";

  rows.setPlaying("c000010");
  rows.setPlaying("c099990");
  ASSERT_EQ(changed.size(), 3);  // the first row once, then the old and the new one
  for (const auto& args : changed) EXPECT_EQ(args[0].toModelIndex(), args[1].toModelIndex()) << "one row each";
  EXPECT_FALSE(rows.data(rows.index(rows.rowOf("c000010")), TvChannelRows::PlayingRole).toBool());
  EXPECT_TRUE(rows.data(rows.index(rows.rowOf("c099990")), TvChannelRows::PlayingRole).toBool());
  EXPECT_EQ(resets.size(), 0);
}

}  // namespace
}  // namespace oskelu::features
