/*
 * Serves one group's channels to the list views, working out each value from the stored channel
 * when it is asked for. setChannels replaces the rows and tells the views which ones changed, came
 * or went, while setPlaying only marks rows. The playing id is kept apart from the channels, so it
 * still applies after another group is set.
 */
#include "features/tv/home/tv_channel_rows.h"

#include <algorithm>

#include "core/providers/channel_grouping.h"

namespace oskelu::features {

QVariant TvChannelRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  const core::Channel& c = *source_[size_t(index.row())];
  switch (role) {
    case IdRole: return c.id();
    case TitleRole: return c.title();
    case GroupRole: return c.group().value_or(QString());
    case AdultRole: return core::isAdultContent(c.group());
    // The first test keeps a channel from matching when nothing plays.
    case PlayingRole: return !playing_.isEmpty() && c.id() == playing_;
    case LogoRole: return c.logo().value_or(QString());
    default: return {};
  }
}

QHash<int, QByteArray> TvChannelRows::roleNames() const {
  return {{IdRole, "channelId"}, {TitleRole, "title"}, {GroupRole, "group"}, {AdultRole, "adult"},
          {PlayingRole, "playing"}, {LogoRole, "logo"}};
}

void TvChannelRows::setChannels(const core::ChannelList& channels) {
  // Compares the pointers, not the fields: a new object with the same id counts as a change.
  if (channels.size() == source_.size() && std::equal(channels.begin(), channels.end(), source_.begin())) return;
  const int before = count();
  const int after = int(channels.size());
  // With one side empty there is no common row, and the range signalled below would have no valid
  // last index.
  if (before == 0 || after == 0) {
    beginResetModel();
    source_ = channels;
    endResetModel();
    Q_EMIT countChanged();
    return;
  }
  // Another group while an arrow is held: the rows change in place, so that the lists keep
  // their delegates and only the rows past the shorter of the two come and go.
  const int common = std::min(before, after);
  std::copy(channels.begin(), channels.begin() + common, source_.begin());
  Q_EMIT dataChanged(index(0), index(common - 1));
  // The begin calls must come before source_ changes size. From 3 to 5 channels, rows 0 to 2 are
  // overwritten and 3 to 4 inserted; from 5 to 2, rows 2 to 4 are removed.
  if (after > before) {
    beginInsertRows({}, before, after - 1);
    source_.insert(source_.end(), channels.begin() + before, channels.end());
    endInsertRows();
  } else if (after < before) {
    beginRemoveRows({}, after, before - 1);
    source_.erase(source_.begin() + after, source_.end());
    endRemoveRows();
  }
  if (after != before) Q_EMIT countChanged();
}

int TvChannelRows::rowOf(const QString& channelId) const {
  if (channelId.isEmpty()) return -1;
  return int(channelIndex(source_, channelId));
}

// The old row is looked up before the id is overwritten, and the signals follow after, so a view
// that reads back at once gets the new state. A channel outside this group has no row and is
// skipped.
void TvChannelRows::setPlaying(const QString& channelId) {
  if (channelId == playing_) return;
  const int before = rowOf(playing_);
  playing_ = channelId;
  const int after = rowOf(playing_);
  for (int row : {before, after})
    if (row >= 0) Q_EMIT dataChanged(index(row), index(row), {PlayingRole});
}

}  // namespace oskelu::features

#include "moc_tv_channel_rows.cpp"
