#pragma once
// A channel list for QML: either flat, or grouped as one list of group rows and the
// channel rows of the open groups. Expansion is kept by group key, so an open group stays
// open when groups are reordered or the channels reload. Everything a row shows is
// worked out in data(), so only the rows on screen cost anything.
#include <QAbstractListModel>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/models/channel.h"
#include "core/providers/group_keys.h"
#include "core/services/epg_parser.h"

namespace oskelu::features {

class ChannelListModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role {
    IsGroupRole = Qt::UserRole + 1,
    KeyRole,        // group key, or channel id
    TitleRole,      // group label, or channel title
    SubtitleRole,   // count label, or the stored group text
    LogoRole,
    FavoriteRole,
    PlayingRole,    // the channel is playing / the group holds it
    ExpandedRole,
    GroupIconRole,  // "play", "star", "lock" or ""
    ProgramTitleRole,
    ProgramDurationRole,
    ProgramProgressRole,  // -1 without a programme on air
  };
  struct Texts {
    std::function<QString(const QString&)> groupLabel;
    std::function<QString(qint64)> channelCount;
  };

  explicit ChannelListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return int(rows_.size()); }

  void setTexts(Texts texts) { texts_ = std::move(texts); }
  void setNow(std::function<QDateTime()> now) { now_ = std::move(now); }
  // Flat: one row per channel, in the given order.
  void setFlat(core::ChannelList channels);
  // Grouped: the group keys in order and the (sorted) channels they are made from.
  void setGroups(QStringList keys, core::ChannelList channels);
  void setGuide(const core::EpgData* guide);
  // The guide is that playlist's: channels of other playlists show no programme from it.
  void setGuidePlaylist(std::optional<QString> playlistId) {
    guidePlaylist_ = std::move(playlistId);
    guidePlaylistKnown_ = true;
  }
  // The time moved on: the programme on air and its progress are asked again.
  void clockTicked();
  void setPlayingId(const QString& id);

  bool isExpanded(const QString& key) const { return expanded_.contains(key); }
  void setExpanded(const QString& key, bool expanded);
  Q_INVOKABLE int rowOfKey(const QString& key) const;
  // The channel shown on a row, or none on a group row.
  std::shared_ptr<core::Channel> channelAt(int row) const;

 Q_SIGNALS:
  void countChanged();

 private:
  struct Row {
    int group;  // index into groups_, or -1 for a flat channel row
    std::shared_ptr<core::Channel> channel;  // null on a group row
  };
  struct Group {
    QString key;
    std::vector<uint32_t> members;  // positions in channels_
  };
  std::vector<Row> buildRows() const;
  void apply(std::vector<Row> rows);
  const core::EpgProgram* onAir(const core::Channel& c) const;
  bool groupHoldsPlaying(const Group& g) const;

  std::vector<Group> groups_;
  // Every channel, flat or grouped: groups name theirs by position, so a group holds no
  // copy of a channel until it is open.
  core::ChannelList channels_;
  bool grouped_ = false;
  std::vector<Row> rows_;
  QSet<QString> expanded_;
  QString playingId_;
  const core::EpgData* guide_ = nullptr;
  std::optional<QString> guidePlaylist_;
  bool guidePlaylistKnown_ = false;
  Texts texts_;
  std::function<QDateTime()> now_ = [] { return QDateTime::currentDateTime(); };
};

}  // namespace oskelu::features
