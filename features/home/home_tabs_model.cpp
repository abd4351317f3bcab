/*
 * Keeps the tab ids in display order and adds or removes the two optional tabs one row at a time.
 * Each change is announced around the edit, so attached views can keep their selection.
 */
#include "features/home/home_tabs_model.h"

namespace oskelu::features {

HomeTabsModel::HomeTabsModel(QObject* parent)
    : QAbstractListModel(parent), ids_{QStringLiteral("favorites"), QStringLiteral("channels"), QStringLiteral("recordings")} {}

QVariant HomeTabsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= ids_.size() || role != IdRole) return {};
  return ids_[index.row()];
}

void HomeTabsModel::setContent(bool movies, bool series) {
  setPresent(QStringLiteral("movies"), 2, movies);
  // Series follows Movies when that tab exists: index 3 with it, 2 without. Movies must therefore
  // be settled first.
  setPresent(QStringLiteral("series"), ids_.contains(QStringLiteral("movies")) ? 3 : 2, series);
}

void HomeTabsModel::setPresent(const QString& id, int at, bool present) {
  const int row = int(ids_.indexOf(id));
  if (present && row < 0) {
    beginInsertRows({}, at, at);
    ids_.insert(at, id);
    endInsertRows();
  } else if (!present && row >= 0) {
    beginRemoveRows({}, row, row);
    ids_.removeAt(row);
    endRemoveRows();
  }
}

}  // namespace oskelu::features

#include "moc_home_tabs_model.cpp"
