#pragma once
// A list model of plain rows (role name to value) for screens whose rows are small and
// rebuilt from the providers: a rebuild of the same length changes the rows in place,
// so a list keeps its scroll position and focus through a reorder or a toggle.
#include <QAbstractListModel>
#include <QByteArrayList>
#include <QVariantMap>

#include <vector>

namespace oskelu::ui {

class RowListModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  explicit RowListModel(QByteArrayList roles, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return int(rows_.size()); }

  void set(std::vector<QVariantMap> rows);
  const QVariantMap& row(int i) const { return rows_[size_t(i)]; }
  Q_INVOKABLE QVariantMap get(int i) const;

 Q_SIGNALS:
  void countChanged();

 private:
  QByteArrayList roles_;
  std::vector<QVariantMap> rows_;
};

}  // namespace oskelu::ui
