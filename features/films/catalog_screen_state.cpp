/*
 * Turns the active playlist's films or series into the rows of a grid. setServices() creates the
 * watcher, whose signal runs refresh(); that passes the list to take(), which rebuilds entries_
 * only for a new list or language. applyFilter() then picks the indexes that match and hands them
 * to the model. The model reads entries_ through a pointer, so a change to entries_ must be
 * followed by a model reset.
 */
#include "features/films/catalog_screen_state.h"

#include <algorithm>
#include <set>

#include "core/providers/content_lists.h"
#include "core/providers/locale_notifier.h"
#include "core/providers/playlist_notifier.h"
#include "features/films/on_demand.h"
#include "features/films/search_fold.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;

QVariant CatalogModel::data(const QModelIndex& index, int role) const {
  // at() checks no bounds itself, so a stale row is stopped here.
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const CatalogEntry& e = at(index.row());
  switch (role) {
    case ItemIdRole: return e.id;
    case NameRole: return e.name;
    case CoverRole: return e.cover;
    case RatingRole: return e.rating;
    case CategoryRole: return e.key;
    default: return {};
  }
}

QHash<int, QByteArray> CatalogModel::roleNames() const {
  return {{ItemIdRole, "itemId"}, {NameRole, "name"}, {CoverRole, "cover"}, {RatingRole, "rating"},
          {CategoryRole, "category"}};
}

// The entries stay owned by the caller and must outlive their use here. Rows are indexes into
// them, so both change inside one reset.
void CatalogModel::reset(const std::vector<CatalogEntry>* entries, std::vector<int> rows) {
  beginResetModel();
  entries_ = entries;
  rows_ = std::move(rows);
  endResetModel();
}

CatalogScreenState::CatalogScreenState(Kind kind, QObject* parent) : QObject(parent), kind_(kind) {}

CatalogScreenState::~CatalogScreenState() = default;

QObject* CatalogScreenState::servicesObject() const { return services_; }

void CatalogScreenState::setServicesObject(QObject* services) {
  setServices(qobject_cast<ui::ScreenServices*>(services));
}

void CatalogScreenState::setServices(ui::ScreenServices* services) {
  // Null is ignored, also when it comes from a failed cast in setServicesObject(); it does not end
  // a running watch.
  if (services_ == services || !services) return;
  services_ = services;
  watcher_ = std::make_unique<state::StateWatcher>(services->ref(), this);
  connect(watcher_.get(), &state::StateWatcher::changed, this, &CatalogScreenState::refresh);
  Q_EMIT servicesChanged();
  refresh();
}

void CatalogScreenState::refresh() {
  if (!watcher_) return;
  if (kind_ == Kind::Films)
    take(watcher_->watch(vodItemsProvider));
  else
    take(watcher_->watch(seriesItemsProvider));
}

template <class T>
void CatalogScreenState::take(const T& value) {
  const auto* list = activeList(value, watcher_->watch(activePlaylistIdProvider));
  watcher_->watch(localeProvider);  // the chip of films without a category is named in it
  // Loading and errors count only while there is no list, so a list on hand stays shown when a
  // newer load runs or fails.
  loading_ = !list && value.isLoading();
  errorText_ = !list && value.hasError() ? failureText(value.error()) : QString();
  const QString none = services_ ? services_->texts()->noCategory() : QStringLiteral("No category");
  if (list != shownList_ || none != noneKey_) {
    // A new list (another playlist, or the server's after the cache), or another language:
    // fold once here. A chosen "no category" chip stays chosen under its new name.
    if (!category_.isEmpty() && category_ == noneKey_) category_ = none;
    // Must follow the line above, which still needs the old name to recognise the chosen chip.
    noneKey_ = none;
    shownList_ = list;
    entries_.clear();
    std::set<QString> keys;
    if (list) {
      entries_.reserve(list->size());
      for (const auto& item : *list) {
        CatalogEntry e;
        e.id = item.id;
        e.name = item.name;
        e.cover = item.cover.value_or(QString());
        // The template also serves item types without a rating field; their rating stays empty.
        if constexpr (requires { item.rating; }) e.rating = item.rating.value_or(QString());
        e.key = item.category ? *item.category : none;
        e.folded = foldForSearch(item.name);
        // Has to come before the move below, which empties the key.
        keys.insert(e.key);
        entries_.push_back(std::move(e));
      }
    }
    // std::set<QString> orders by UTF-16 code units, case-sensitive.
    categories_ = QStringList(keys.begin(), keys.end());
    // This emits changed() itself, so the signal at the end is skipped.
    applyFilter();
    return;
  }
  Q_EMIT changed();
}

void CatalogScreenState::setCategory(const QString& key) {
  if (key == category_) return;
  category_ = key;
  applyFilter();
}

void CatalogScreenState::setSearchText(const QString& text) {
  if (text == searchText_) return;
  searchText_ = text;
  applyFilter();
}

void CatalogScreenState::applyFilter() {
  // The query is folded like the names were, so "AMEL" finds "Amélie". An item must pass both
  // filters, and an empty filter lets everything through.
  const QString query = foldForSearch(searchText_);
  std::vector<int> rows;
  for (int i = 0; i < int(entries_.size()); ++i) {
    const CatalogEntry& e = entries_[i];
    if (!category_.isEmpty() && e.key != category_) continue;
    if (!query.isEmpty() && !e.folded.contains(query)) continue;
    rows.push_back(i);
  }
  model_.reset(&entries_, std::move(rows));
  Q_EMIT changed();
}

}  // namespace oskelu::features

#include "moc_catalog_screen_state.cpp"
