/*
 * Serves rows stored as maps from role name to value; role numbers follow the order of roles_, and
 * data() turns a number back into its name.
 */
#include "features/ui/row_list_model.h"

namespace oskelu::ui {

RowListModel::RowListModel(QByteArrayList roles, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles)) {}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
  // The second role, Qt::UserRole + 2, gives r = 1; built-in roles such as Qt::DisplayRole give a
  // negative r and an empty value.
  const int r = role - Qt::UserRole - 1;
  if (!index.isValid() || index.row() >= count() || r < 0 || r >= roles_.size()) return {};
  return rows_[size_t(index.row())].value(QString::fromLatin1(roles_[r]));
}

QHash<int, QByteArray> RowListModel::roleNames() const {
  QHash<int, QByteArray> names;
  for (int i = 0; i < roles_.size(); ++i) names.insert(Qt::UserRole + 1 + i, roles_[i]);
  return names;
}

void RowListModel::set(std::vector<QVariantMap> rows) {
  if (rows.size() == rows_.size()) {
    rows_ = std::move(rows);
    // Rows are not compared, so the whole range is reported.
    if (!rows_.empty()) Q_EMIT dataChanged(index(0), index(count() - 1));
    return;
  }
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
  Q_EMIT countChanged();
}

QVariantMap RowListModel::get(int i) const { return i >= 0 && i < count() ? rows_[size_t(i)] : QVariantMap(); }

}  // namespace oskelu::ui

#include "moc_row_list_model.cpp"
