// The channel column's rows: the order given, a new playing channel touching only the two
// rows that change, however long the list, and another group's channels in place.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "features/tv/home/tv_channel_rows.h"
#include "features/ui/screen_test_support.h"

namespace oskelu::features {
namespace {

using ui::test::channel;

// The ids are padded to six digits, so channel 10 is "c000010". Channels 0, 10, 20 and so on get
// the group that the tests expect to count as adult.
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
  // Kept in a variable so that the second setChannels gets the very same pointers, which is what
  // it compares.
  const core::ChannelList channels = manyChannels(100'000);
  rows.setChannels(channels);
  // The spies start after the first fill, whose reset would otherwise be counted.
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

// Another group changes the rows in place, so that the lists keep their delegates while an
// arrow is held; only an empty list on either side resets the model.
TEST(TvChannelRows, AnotherGroupChangesTheRowsInPlace) {
  // The resets are counted as signals, the other three as rows: 500 rows changed in place are
  // expected as 500, even though one signal covers them.
  struct Case {
    int before, after;
    int resets, changed, inserted, removed;
  };
  const Case cases[] = {
      {500, 500, 0, 500, 0, 0}, {3, 5, 0, 3, 2, 0}, {5, 2, 0, 2, 0, 3}, {0, 4, 1, 0, 0, 0}, {4, 0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " rows, then " << c.after);
    core::ChannelList other;
    for (int i = 0; i < c.after; ++i)
      other.push_back(channel(QString("o%1").arg(i), QString("Other %1").arg(i), "p", QString("Other")));
    TvChannelRows rows;
    // Filled before the spies exist, so only the second call is measured. For 0 rows this call
    // changes nothing, as both lists are empty.
    rows.setChannels(manyChannels(c.before));
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy counts(&rows, &TvChannelRows::countChanged);
    rows.setChannels(other);

    EXPECT_EQ(resets.size(), c.resets);
    // Adds up the rows covered by the signals. dataChanged carries its first and last index, while
    // inserted and removed rows carry a parent followed by two numbers. The parent is invalid for
    // a flat list, which selects the second branch: rows 3 to 4 inserted give 4 - 3 + 1 = 2.
    auto span = [](const QSignalSpy& spy) {
      int n = 0;
      for (const auto& args : spy) {
        const bool byIndex = args[0].canConvert<QModelIndex>() && args[0].toModelIndex().isValid();
        n += byIndex ? args[1].toModelIndex().row() - args[0].toModelIndex().row() + 1
                     : args[2].toInt() - args[1].toInt() + 1;
      }
      return n;
    };
    EXPECT_EQ(span(changed), c.changed);
    EXPECT_EQ(span(inserted), c.inserted);
    EXPECT_EQ(span(removed), c.removed);
    // The count is signalled once, whether the model was reset or changed in place, and not at all
    // when the number of rows stays the same.
    EXPECT_EQ(counts.size(), c.before == c.after ? 0 : 1);
    ASSERT_EQ(rows.count(), c.after);
    // Every row is read back, the overwritten ones included, so that a signal sent without the new
    // channel in place would show.
    for (int i = 0; i < c.after; ++i) {
      EXPECT_EQ(rows.data(rows.index(i), TvChannelRows::IdRole), QString("o%1").arg(i));
      EXPECT_EQ(rows.at(i)->id(), QString("o%1").arg(i));
    }
  }
}

}  // namespace
}  // namespace oskelu::features
