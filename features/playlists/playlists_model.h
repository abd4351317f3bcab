/*
 * Holds the playlists as a flat list that is only ever replaced whole, through set(). A row number
 * is therefore good only until the next set(), and code that waits in between should keep the id.
 */
#pragma once
// The stored playlists for QML (drop-downs and the manager), following the holder.
#include <QAbstractListModel>

#include "core/providers/playlist_notifier.h"

namespace oskelu::features {

class PlaylistsModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { IdRole = Qt::UserRole + 1, NameRole, TypeRole, UrlRole };
  explicit PlaylistsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  // A valid parent means a row of this flat list, and rows have no children.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return int(list_.size()); }

  void set(core::PlaylistList list);
  const core::PlaylistList& list() const { return list_; }
  Q_INVOKABLE int indexOf(const QString& id) const;

 Q_SIGNALS:
  void countChanged();

 private:
  core::PlaylistList list_;
};

}  // namespace oskelu::features
