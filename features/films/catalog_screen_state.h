#pragma once
// The films and series tabs: the active Xtream-Codes playlist's list as a poster grid,
// filtered by a search text and a category chip. Both tabs work the same; only the
// list they read differs.
#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "core/state/state_watcher.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::features {

// One film or series as the grid shows it, its name folded once per load.
struct CatalogEntry {
  QString id;
  QString name;
  QString cover;
  QString rating;  // empty: no rating line
  QString key;     // category, or the "No category" text
  QString folded;
};

class CatalogModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Roles { ItemIdRole = Qt::UserRole + 1, NameRole, CoverRole, RatingRole, CategoryRole };
  explicit CatalogModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  void reset(const std::vector<CatalogEntry>* entries, std::vector<int> rows);
  const CatalogEntry& at(int row) const { return (*entries_)[rows_[row]]; }

 private:
  const std::vector<CatalogEntry>* entries_ = nullptr;
  std::vector<int> rows_;
};

class CatalogScreenState : public QObject {
  Q_OBJECT
  // The window's services; setting them starts the watch of the list.
  Q_PROPERTY(QObject* services READ servicesObject WRITE setServicesObject NOTIFY servicesChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  // The category chips after "All": the distinct keys of every item, in code-unit order.
  Q_PROPERTY(QStringList categories READ categories NOTIFY changed)
  // The chosen chip's key; empty for "All".
  Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY changed)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
  Q_PROPERTY(QObject* items READ itemsObject CONSTANT)
  Q_PROPERTY(int count READ count NOTIFY changed)

 public:
  enum class Kind { Films, Series };
  CatalogScreenState(Kind kind, QObject* parent);
  ~CatalogScreenState() override;

  QObject* servicesObject() const;
  void setServicesObject(QObject* services);
  void setServices(ui::ScreenServices* services);
  bool loading() const { return loading_; }
  QString errorText() const { return errorText_; }
  QStringList categories() const { return categories_; }
  QString category() const { return category_; }
  void setCategory(const QString& key);
  QString searchText() const { return searchText_; }
  void setSearchText(const QString& text);
  QObject* itemsObject() { return &model_; }
  CatalogModel& items() { return model_; }
  int count() const { return model_.rowCount(); }

 Q_SIGNALS:
  void changed();
  void servicesChanged();

 private:
  void refresh();
  template <class T>
  void take(const T& value);
  void applyFilter();

  const Kind kind_;
  QPointer<ui::ScreenServices> services_;
  std::unique_ptr<state::StateWatcher> watcher_;
  const void* shownList_ = nullptr;
  QString noneKey_;  // the key of items without a category, in the language of the fold
  std::vector<CatalogEntry> entries_;
  CatalogModel model_;
  QStringList categories_;
  QString category_;
  QString searchText_;
  bool loading_ = true;
  QString errorText_;
};

class FilmsScreenState : public CatalogScreenState {
  Q_OBJECT
 public:
  explicit FilmsScreenState(QObject* parent = nullptr) : CatalogScreenState(Kind::Films, parent) {}
};

}  // namespace oskelu::features
