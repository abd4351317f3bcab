/*
 * Keeps a stack of routes and exposes it as a list model, bottom route first. Pushing and removing
 * bracket the change with the model's row signals and then announce visibility again, since one
 * route can hide or uncover those beneath it. pop() goes through remove(), so both end with the
 * same signals.
 */
#include "features/ui/navigator.h"

namespace oskelu::ui {

Navigator::Navigator(QObject* parent) : QAbstractListModel(parent) {}

int Navigator::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : depth(); }

QVariant Navigator::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= depth()) return {};
  const Route& r = routes_[size_t(index.row())];
  switch (role) {
    case NameRole: return r.name;
    case PropsRole: return r.props;
    case OpaqueRole: return r.opaque;
    case VisibleRole: return isShown(index.row());
    case KeyRole: return r.key;
    case TopRole: return index.row() == depth() - 1;
    default: return {};
  }
}

QHash<int, QByteArray> Navigator::roleNames() const {
  return {{NameRole, "name"}, {PropsRole, "props"}, {OpaqueRole, "opaque"},
          {VisibleRole, "shown"}, {KeyRole, "routeKey"}, {TopRole, "isTop"}};
}

int Navigator::push(const QString& name, const QVariantMap& props, bool opaque) {
  const int row = depth();
  beginInsertRows({}, row, row);
  routes_.push_back({nextKey_++, name, props, opaque});
  endInsertRows();
  visibilityChanged();
  return routes_.back().key;
}

bool Navigator::pop() {
  if (routes_.size() <= 1) return false;
  return remove(routes_.back().key);
}

bool Navigator::remove(int key) {
  // Starts at 1, so the root's key is never matched.
  for (size_t i = 1; i < routes_.size(); ++i) {
    if (routes_[i].key != key) continue;
    // Copied because the erase destroys the route, while popped() still needs its name afterwards.
    const QString name = routes_[i].name;
    beginRemoveRows({}, int(i), int(i));
    routes_.erase(routes_.begin() + std::ptrdiff_t(i));
    endRemoveRows();
    visibilityChanged();
    Q_EMIT popped(key, name);
    return true;
  }
  return false;
}

bool Navigator::isOpen(const QString& name) const {
  for (const Route& r : routes_)
    if (r.name == name) return true;
  return false;
}

bool Navigator::isShown(int row) const {
  // Only routes above count: with home, a non-opaque player and opaque settings, rows 0 and 1 are
  // hidden and row 2 is shown.
  for (size_t i = size_t(row) + 1; i < routes_.size(); ++i)
    if (routes_[i].opaque) return false;
  return row >= 0 && row < depth();
}

void Navigator::visibilityChanged() {
  if (!routes_.empty()) Q_EMIT dataChanged(index(0), index(depth() - 1), {VisibleRole, TopRole});
  Q_EMIT changed();
}

}  // namespace oskelu::ui

#include "moc_navigator.cpp"
