#pragma once
// The home screen's tabs. Tabs come and go by row inserts and removes, so a tab bar
// bound to the model keeps its selection (a replaced list would reset it to 0).
#include <QAbstractListModel>
#include <QStringList>

namespace oskelu::features {

class HomeTabsModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { IdRole = Qt::UserRole + 1 };
  explicit HomeTabsModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(ids_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override { return {{IdRole, "tabId"}}; }

  // Favourites, Channels, [Movies], [Series], Recordings.
  void setContent(bool movies, bool series);
  const QStringList& ids() const { return ids_; }

 private:
  void setPresent(const QString& id, int at, bool present);
  QStringList ids_;
};

}  // namespace oskelu::features
