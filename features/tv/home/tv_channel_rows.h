#pragma once
// The channel column of the TV home: the channels of one group in the order given (the
// chosen sort order), each row read when the list draws it. A change of the playing channel touches its two rows only,
// so a list of 100,000 channels stays smooth while the player reports.
#include <QAbstractListModel>

#include "core/providers/group_keys.h"

namespace oskelu::features {

class TvChannelRows : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { IdRole = Qt::UserRole + 1, TitleRole, GroupRole, AdultRole, PlayingRole, LogoRole };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return int(source_.size()); }

  // Nothing happens when the channels are the same ones.
  void setChannels(const core::ChannelList& channels);
  void setPlaying(const QString& channelId);
  const std::shared_ptr<core::Channel>& at(int row) const { return source_[size_t(row)]; }
  int rowOf(const QString& channelId) const;

 Q_SIGNALS:
  void countChanged();

 private:
  core::ChannelList source_;
  QString playing_;
};

}  // namespace oskelu::features
