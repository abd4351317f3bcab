#pragma once
// What the film, series, favourites and search panels of the ten-foot home share: playing
// through the adult guard, the favourite toggle with its notice, and the rows of a list of
// films or series.
#include <QAbstractListModel>
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <vector>

#include "core/models/channel.h"
#include "core/providers/tv_player.h"
#include "features/tv/home/tv_channel_rows.h"
#include "features/tv/player/tv_guarded_play.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::tv {

inline constexpr qint64 kFavoriteNoticeMs = 2000;

// Flips the channel's favourite flag and says which way it went.
void toggleFavorite(ui::ScreenServices& services, const QString& channelId);

// One row per film or series: its name, cover address and rating ("" when absent).
class TvVodRows : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  struct Row {
    QString name, cover, rating;
  };
  enum Role { NameRole = Qt::UserRole + 1, CoverRole, RatingRole };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return int(rows_.size()); }
  const Row& at(int row) const { return rows_[size_t(row)]; }
  void setRows(std::vector<Row> rows);

 Q_SIGNALS:
  void countChanged();

 private:
  std::vector<Row> rows_;
};

// Channel rows that also tell whether each channel is a favourite.
class TvChannelResultRows : public features::TvChannelRows {
  Q_OBJECT

 public:
  enum { FavoriteRole = PlayingRole + 1 };
  using features::TvChannelRows::TvChannelRows;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
};

}  // namespace oskelu::tv
