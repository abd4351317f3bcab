#pragma once
// The rows of the player's channel sheet: the zap list as it was when the sheet opened,
// each with the programme on air at that moment.
#include <QAbstractListModel>
#include <QDateTime>

#include <vector>

#include "core/models/channel.h"
#include "core/providers/group_keys.h"
#include "core/services/epg_parser.h"

namespace oskelu::features {

class ZapListModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count CONSTANT)
  Q_PROPERTY(int currentIndex READ currentIndex CONSTANT)
 public:
  enum Role { IdRole = Qt::UserRole + 1, TitleRole, ProgramRole, CurrentRole };
  ZapListModel(const core::ChannelList& channels, const QString& currentId, const core::EpgData& guide,
               const QDateTime& now, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return int(rows_.size()); }
  int currentIndex() const { return current_; }

 private:
  struct Row {
    QString id;
    QString title;
    QString program;
  };
  std::vector<Row> rows_;
  int current_ = -1;
};

}  // namespace oskelu::features
