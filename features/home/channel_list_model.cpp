/*
 * Feeds a list view with either a flat run of channels or group headers, each followed by its
 * channels while expanded. The setters store channels and groups, buildRows lays them out as one
 * vector of rows, and apply tells the views whether values or the list itself changed. Groups hold
 * their members as indices into channels_, so the two have to be replaced together. Expanding or
 * collapsing splices rows in place instead of rebuilding, while guide, clock and playing changes
 * only announce the roles they affect.
 */
#include "features/home/channel_list_model.h"

#include "core/providers/channel_grouping.h"
#include "core/services/epg_on_air.h"

namespace oskelu::features {

using namespace oskelu::core;

ChannelListModel::ChannelListModel(QObject* parent) : QAbstractListModel(parent) {}

int ChannelListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QHash<int, QByteArray> ChannelListModel::roleNames() const {
  return {{IsGroupRole, "isGroup"},         {KeyRole, "key"},
          {TitleRole, "title"},             {SubtitleRole, "subtitle"},
          {LogoRole, "logo"},               {FavoriteRole, "favorite"},
          {PlayingRole, "playing"},         {ExpandedRole, "expanded"},
          {GroupIconRole, "groupIcon"},     {ProgramTitleRole, "programTitle"},
          {ProgramDurationRole, "programDuration"}, {ProgramProgressRole, "programProgress"}};
}

// The result points into the guide and is null when no guide is set or nothing is on. The
// channel's key depends on the playlist when that is known, otherwise its own epgChannelId is
// used.
const EpgProgram* ChannelListModel::onAir(const Channel& c) const {
  if (!guide_) return nullptr;
  return programOnAir(*guide_, guidePlaylistKnown_ ? guideKeyOf(c, guidePlaylist_) : c.epgChannelId(), now_());
}

// Walks the members, not the rows, so a collapsed group still shows that it holds the playing
// channel.
bool ChannelListModel::groupHoldsPlaying(const Group& g) const {
  if (playingId_.isEmpty()) return false;
  for (const uint32_t m : g.members)
    if (channels_[m]->id() == playingId_) return true;
  return false;
}

QVariant ChannelListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  const Row& row = rows_[size_t(index.row())];
  // A row without a channel is a group header. Flat rows carry group -1 but have a channel, so
  // that -1 is not used as an index here.
  if (!row.channel) {
    const Group& g = groups_[size_t(row.group)];
    switch (role) {
      case IsGroupRole: return true;
      case KeyRole: return g.key;
      case TitleRole: return texts_.groupLabel ? texts_.groupLabel(g.key) : g.key;
      case SubtitleRole:
        return texts_.channelCount ? texts_.channelCount(qint64(g.members.size())) : QString::number(g.members.size());
      case ExpandedRole: return expanded_.contains(g.key);
      case PlayingRole: return groupHoldsPlaying(g);
      case GroupIconRole:
        // The order decides: a favourites or adult group that holds the playing channel shows
        // "play" instead of its own icon.
        if (groupHoldsPlaying(g)) return QStringLiteral("play");
        if (g.key == kFavoritesGroupKey) return QStringLiteral("star");
        if (isAdultContent(g.key)) return QStringLiteral("lock");
        return QString();
      default: return {};
    }
  }
  const Channel& c = *row.channel;
  switch (role) {
    case IsGroupRole: return false;
    case KeyRole: return c.id();
    case TitleRole: return c.title();
    case SubtitleRole: return c.group().value_or(QString());
    case LogoRole: return c.logo().value_or(QString());
    case FavoriteRole: return c.isFavorite();
    case PlayingRole: return !playingId_.isEmpty() && c.id() == playingId_;
    case ExpandedRole: return false;
    case GroupIconRole: return QString();
    case ProgramTitleRole: {
      const EpgProgram* p = onAir(c);
      return p ? p->title() : QString();
    }
    case ProgramDurationRole: {
      const EpgProgram* p = onAir(c);
      return p ? p->duration() : QString();
    }
    case ProgramProgressRole: {
      const EpgProgram* p = onAir(c);
      // -1 says that nothing is on air, which 0 could not tell apart from a programme just
      // starting.
      return p ? p->progress(now_()) : -1.0;
    }
    default: return {};
  }
}

void ChannelListModel::setFlat(ChannelList channels) {
  grouped_ = false;
  groups_.clear();
  channels_ = std::move(channels);
  apply(buildRows());
}

// Headers follow the order of keys, and a key without channels keeps its header. A channel whose
// group is not among the keys appears only under favourites, if it is one and that key is present.
void ChannelListModel::setGroups(QStringList keys, ChannelList channels) {
  grouped_ = true;
  std::vector<Group> groups;
  groups.reserve(size_t(keys.size()));
  QHash<QString, size_t> at;
  for (const QString& k : keys) {
    at.insert(k, groups.size());
    groups.push_back({k, {}});
  }
  constexpr size_t kNone = size_t(-1);
  const auto favAt = at.find(kFavoritesGroupKey.toString());
  const size_t fav = favAt == at.end() ? kNone : *favAt;
  // Channels of one group share a record: a key is looked up once per record.
  const QString noCategory = kNoCategoryGroupKey.toString();
  GroupRecordSlots<size_t> records;
  for (size_t i = 0; i < channels.size(); ++i) {
    const Channel& c = *channels[i];
    // A favourite is listed twice: with the keys favourites, News and Sport, a favourite News
    // channel joins groups 0 and 1, any other News channel only group 1.
    if (fav != kNone && c.isFavorite()) groups[fav].members.push_back(uint32_t(i));
    const size_t runGroup = records.find(&c.group(), [&] {
      auto g = at.constFind(c.group() ? *c.group() : noCategory);
      // A channel whose own group is named like the favourites key is not added through its group,
      // or a favourite would stand there twice.
      return g == at.cend() || *g == fav ? kNone : *g;
    });
    if (runGroup != kNone) groups[runGroup].members.push_back(uint32_t(i));
  }
  groups_ = std::move(groups);
  channels_ = std::move(channels);
  apply(buildRows());
}

std::vector<ChannelListModel::Row> ChannelListModel::buildRows() const {
  std::vector<Row> rows;
  if (!grouped_) {
    rows.reserve(channels_.size());
    for (const auto& c : channels_) rows.push_back({-1, c});
    return rows;
  }
  for (size_t i = 0; i < groups_.size(); ++i) {
    rows.push_back({int(i), nullptr});
    // expanded_ outlives a rebuild, so groups stay open when the channels are replaced.
    if (expanded_.contains(groups_[i].key))
      for (const uint32_t m : groups_[i].members) rows.push_back({int(i), channels_[m]});
  }
  return rows;
}

// The same rows in the same places only change their values: views keep their scroll
// position and delegates. Anything else is a new list.
void ChannelListModel::apply(std::vector<Row> rows) {
  bool same = rows.size() == rows_.size();
  for (size_t i = 0; same && i < rows.size(); ++i) {
    const Row& a = rows[i];
    const Row& b = rows_[i];
    // Channels are compared by id and headers by their group's position, so a new object for the
    // same channel still counts as the same row.
    same = bool(a.channel) == bool(b.channel) && (!a.channel || a.channel->id() == b.channel->id()) &&
           (a.channel || a.group == b.group);
  }
  if (same) {
    // The rows are swapped even when they match, because the new ones may point to newer channel
    // objects with other values.
    rows_ = std::move(rows);
    if (!rows_.empty()) Q_EMIT dataChanged(index(0), index(count() - 1));
    return;
  }
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
  Q_EMIT countChanged();
}

// Only the pointer is kept: the guide must stay alive until another one, or null, is set.
void ChannelListModel::setGuide(const EpgData* guide) {
  guide_ = guide;
  clockTicked();
}

// Title, duration and progress are worked out from now_() when a view asks, so a tick only has to
// make it ask again.
void ChannelListModel::clockTicked() {
  if (!rows_.empty())
    Q_EMIT dataChanged(index(0), index(count() - 1), {ProgramTitleRole, ProgramDurationRole, ProgramProgressRole});
}

void ChannelListModel::setPlayingId(const QString& id) {
  if (id == playingId_) return;
  const QString old = playingId_;
  playingId_ = id;
  // Only rows whose answer changes are told.
  for (int i = 0; i < count(); ++i) {
    const Row& r = rows_[size_t(i)];
    // Headers are told every time, as finding out whether a group held the old or holds the new
    // channel would mean walking its members.
    const bool touched = r.channel ? (r.channel->id() == old || r.channel->id() == id) : true;
    if (touched) Q_EMIT dataChanged(index(i), index(i), {PlayingRole, GroupIconRole});
  }
}

// Gives the first match from the top, so a favourite may be found under favourites before its own
// group. Channels of collapsed groups have no row and give -1.
int ChannelListModel::rowOfKey(const QString& key) const {
  for (int i = 0; i < count(); ++i) {
    const Row& r = rows_[size_t(i)];
    if (r.channel ? r.channel->id() == key : groups_[size_t(r.group)].key == key) return i;
  }
  return -1;
}

// Null for a header as well as for a row out of range.
std::shared_ptr<Channel> ChannelListModel::channelAt(int row) const {
  if (row < 0 || row >= count()) return nullptr;
  return rows_[size_t(row)].channel;
}

void ChannelListModel::setExpanded(const QString& key, bool expanded) {
  if (!grouped_ || expanded == expanded_.contains(key)) return;
  int at = -1;
  for (int i = 0; i < count(); ++i)
    if (!rows_[size_t(i)].channel && groups_[size_t(rows_[size_t(i)].group)].key == key) at = i;
  // A key without a header leaves expanded_ untouched.
  if (at < 0) return;
  const int g = rows_[size_t(at)].group;
  const auto& children = groups_[size_t(g)].members;
  if (expanded) {
    expanded_.insert(key);
    if (!children.empty()) {
      // The range is inclusive and has to be announced before rows_ changes: a header at row 2
      // with three members inserts rows 3 to 5.
      beginInsertRows({}, at + 1, at + int(children.size()));
      std::vector<Row> add;
      add.reserve(children.size());
      for (const uint32_t m : children) add.push_back({g, channels_[m]});
      rows_.insert(rows_.begin() + at + 1, add.begin(), add.end());
      endInsertRows();
    }
  } else {
    expanded_.remove(key);
    if (!children.empty()) {
      beginRemoveRows({}, at + 1, at + int(children.size()));
      rows_.erase(rows_.begin() + at + 1, rows_.begin() + at + 1 + std::ptrdiff_t(children.size()));
      endRemoveRows();
    }
  }
  // The header's own index is still right here, since rows were added or removed only below it.
  Q_EMIT dataChanged(index(at), index(at), {ExpandedRole});
  Q_EMIT countChanged();
}

}  // namespace oskelu::features

#include "moc_channel_list_model.cpp"
