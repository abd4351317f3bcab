#pragma once
// The route stack every page of an interface lives on. Each route has a name, its
// arguments and an opaque flag; a route stays laid out while no opaque route is above
// it, so a player pushed non-opaque keeps the page beneath it visible.
#include <QAbstractListModel>
#include <QString>
#include <QVariantMap>

#include <vector>

namespace oskelu::ui {

class Navigator : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int depth READ depth NOTIFY changed)
  Q_PROPERTY(QString top READ top NOTIFY changed)

 public:
  enum Role { NameRole = Qt::UserRole + 1, PropsRole, OpaqueRole, VisibleRole, KeyRole, TopRole };

  explicit Navigator(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int depth() const { return int(routes_.size()); }
  QString top() const { return routes_.empty() ? QString() : routes_.back().name; }

  // Pushes a route and returns its key (unique for the navigator's life).
  Q_INVOKABLE int push(const QString& name, const QVariantMap& props = {}, bool opaque = true);
  // Pops the top route; the first route (the root) is never popped.
  Q_INVOKABLE bool pop();
  // Removes the route with that key wherever it is; the root stays.
  Q_INVOKABLE bool remove(int key);
  Q_INVOKABLE bool isOpen(const QString& name) const;
  // True when no opaque route lies above the route at `row`.
  Q_INVOKABLE bool isShown(int row) const;

 Q_SIGNALS:
  void changed();
  void popped(int key, const QString& name);

 private:
  struct Route {
    int key;
    QString name;
    QVariantMap props;
    bool opaque;
  };
  void visibilityChanged();

  std::vector<Route> routes_;
  int nextKey_ = 1;
};

}  // namespace oskelu::ui
