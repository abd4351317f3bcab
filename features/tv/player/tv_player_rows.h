#pragma once
// The channels column of the player's channel list: rows read when the list draws them,
// so a group of 100,000 channels costs only the rows on screen. Each row carries the
// programme on the air now, looked up in the guide when the row is read.
#include <QAbstractListModel>
#include <QDateTime>

#include <functional>

#include "core/providers/group_keys.h"
#include "core/services/epg_parser.h"

namespace oskelu::tv {

class TvPlayerRows : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { IdRole = Qt::UserRole + 1, TitleRole, LogoRole, FavoriteRole, PlayingRole, ProgramRole, ProgressRole };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return int(source_.size()); }

  // A new list resets the view; the same list with other marks only updates the rows.
  void setChannels(const core::ChannelList& channels);
  void setPlaying(const QString& channelId);
  // Where the rows find the guide and the time.
  void setGuide(std::function<const core::EpgData*()> guide, std::function<QDateTime()> now);
  // The favourite marks changed.
  void refreshMarks();

 Q_SIGNALS:
  void countChanged();

 private:
  core::ChannelList source_;
  QString playing_;
  std::function<const core::EpgData*()> guide_;
  std::function<QDateTime()> now_;
};

}  // namespace oskelu::tv
