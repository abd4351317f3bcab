/*
 * Turns the typed text and the watched lists into the rows of the search page. Setting the
 * services creates the watcher; from then on its change notices run refresh(), which gives the
 * index new names only for lists that changed and then repeats the query, while setText() repeats
 * the query alone. Rows carry just a kind and a number, and the model looks the values up in the
 * owner's lists when the view asks. An index is therefore valid only against the list it was
 * searched in, and lists and rows are replaced in the same pass.
 */
#include "features/search/search_state.h"

#include "core/providers/channel_notifier.h"
#include "core/providers/content_lists.h"
#include "core/providers/playlist_notifier.h"
#include "features/films/on_demand.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;

namespace {

// What a role gives on a row that has no such value, so every delegate property binds.
QVariant fallback(int role) {
  if (role == SearchResultsModel::FavoriteRole) return false;
  if (role == SearchResultsModel::CountRole) return 0;
  return QString();
}

// films() and series() return references, so "no list" needs an empty object that outlives the
// call.
const std::vector<VodItem> kNoFilms;
const std::vector<SeriesItem> kNoSeries;

// Keeps the order of the items, since a hit's position in the names is used as the index into the
// list.
template <class T>
std::vector<QString> namesOf(const std::vector<T>& items) {
  std::vector<QString> names;
  names.reserve(items.size());
  for (const T& i : items) names.push_back(i.name);
  return names;
}

}  // namespace

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const Row& r = rows_[index.row()];
  if (role == KindRole) return r.kind;
  // A header's item is a hit count, not an index, so it must be answered before the list lookups
  // below.
  if (r.kind.endsWith(QLatin1String("Header"))) return role == CountRole ? QVariant(r.item) : fallback(role);
  if (r.kind == QLatin1String("channel")) {
    const Channel& c = *owner_.channels()[r.item];
    switch (role) {
      case ItemIdRole: return c.id();
      case TitleRole: return c.title();
      case SubtitleRole: return c.group().value_or(QString());
      case PictureRole: return c.logo().value_or(QString());
      case FavoriteRole: return c.isFavorite();
      default: return fallback(role);
    }
  }
  if (r.kind == QLatin1String("film")) {
    const VodItem& f = owner_.films()[r.item];
    switch (role) {
      case ItemIdRole: return f.id;
      case TitleRole: return f.name;
      case SubtitleRole: return f.category.value_or(QString());
      case PictureRole: return f.cover.value_or(QString());
      default: return fallback(role);
    }
  }
  if (r.kind == QLatin1String("series")) {
    const SeriesItem& s = owner_.series()[r.item];
    switch (role) {
      case ItemIdRole: return s.id;
      case TitleRole: return s.name;
      case SubtitleRole: return s.category.value_or(QString());
      case PictureRole: return s.cover.value_or(QString());
      default: return fallback(role);
    }
  }
  // The "end" row lands here and has nothing but its kind.
  return fallback(role);
}

QHash<int, QByteArray> SearchResultsModel::roleNames() const {
  return {{KindRole, "kind"},       {ItemIdRole, "itemId"},     {TitleRole, "title"}, {SubtitleRole, "subtitle"},
          {PictureRole, "picture"}, {FavoriteRole, "favorite"}, {CountRole, "count"}};
}

void SearchResultsModel::reset(std::vector<Row> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void SearchResultsModel::favoritesChanged() {
  // An empty model has no last row to name. The whole range is announced, and rows that are not
  // channels simply answer false again.
  if (!rows_.empty()) Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1), {FavoriteRole});
}

SearchState::SearchState(QObject* parent) : QObject(parent), results_(*this) {}

SearchState::~SearchState() = default;

QObject* SearchState::servicesObject() const { return services_; }

// An object of another type casts to null, which setServices() ignores.
void SearchState::setServicesObject(QObject* services) { setServices(qobject_cast<ui::ScreenServices*>(services)); }

void SearchState::setServices(ui::ScreenServices* services) {
  // The first services stay for the life of the page; later ones are ignored.
  if (watcher_ || !services) return;
  services_ = services;
  watcher_ = std::make_unique<state::StateWatcher>(services->ref(), this);
  connect(watcher_.get(), &state::StateWatcher::changed, this, &SearchState::refresh);
  refresh();
}

const std::vector<VodItem>& SearchState::films() const {
  const auto* f = films_.valueOrNull();
  return f ? *f : kNoFilms;
}

const std::vector<SeriesItem>& SearchState::series() const {
  const auto* s = series_.valueOrNull();
  return s ? *s : kNoSeries;
}

void SearchState::refresh() {
  if (!watcher_) return;
  const std::optional<QString>& active = watcher_->watch(activePlaylistIdProvider);
  // Stays empty without an active playlist, which clears the channel section.
  ChannelList channels;
  if (active)
    for (const auto& c : watcher_->watch(channelsProvider))
      if (c->playlistId() == *active) channels.push_back(c);
  // A favourite changes the list but not its channels: keep the folded names then.
  if (channels != channels_) {
    std::vector<QString> names;
    names.reserve(channels.size());
    for (const auto& c : channels) names.push_back(c->title());
    index_.setNames(SearchIndex::Channels, names);
    channels_ = std::move(channels);
  }
  // Another playlist's list, kept while the active one's loads, is no answer.
  const auto& films = watcher_->watch(vodItemsProvider);
  // Compares pointers, not contents, so the check costs the same for long lists. Two nulls count
  // as unchanged.
  if (activeList(films, active) != films_.valueOrNull()) {
    films_ = activeList(films, active) ? films : state::AsyncValue<std::vector<VodItem>>();
    // Must follow the assignment, because films() reads the member just replaced.
    index_.setNames(SearchIndex::Films, namesOf(this->films()));
  }
  const auto& series = watcher_->watch(seriesItemsProvider);
  if (activeList(series, active) != series_.valueOrNull()) {
    series_ = activeList(series, active) ? series : state::AsyncValue<std::vector<SeriesItem>>();
    index_.setNames(SearchIndex::Series, namesOf(this->series()));
  }
  // Needed after every change: setNames() cleared the hits of its section, and the rows still hold
  // old indexes.
  runQuery();
}

void SearchState::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  runQuery();
}

void SearchState::runQuery() {
  // Spaces around the text do not count as letters: "  b  " is one letter and stays "short".
  const QString query = text_.trimmed().toLower();
  std::vector<SearchResultsModel::Row> rows;
  // The index is not searched here and keeps its last query, so after "br" and "b", typing "bre"
  // still narrows the hits of "br".
  if (query.size() < kMinLetters) {
    phase_ = QStringLiteral("short");
  } else {
    index_.search(query);
    // Both arrays follow the order of SearchIndex::Section, as `s` indexes all three.
    const char* headers[] = {"channelsHeader", "filmsHeader", "seriesHeader"};
    const char* kinds[] = {"channel", "film", "series"};
    for (int s = 0; s < SearchIndex::kSections; ++s) {
      const auto& hits = index_.hits(SearchIndex::Section(s));
      if (hits.empty()) continue;
      // Takes the count before the cut at kMaxRows: 120 hits give a header saying 120 and 50 rows
      // under it.
      rows.push_back({QLatin1String(headers[s]), int(hits.size())});
      for (int i = 0; i < int(hits.size()) && i < kMaxRows; ++i) rows.push_back({QLatin1String(kinds[s]), hits[i]});
    }
    phase_ = rows.empty() ? QStringLiteral("none") : QStringLiteral("results");
    if (!rows.empty()) rows.push_back({QStringLiteral("end"), 0});
  }
  // The rows are replaced before changed(), so whoever reacts to the new phase already finds them.
  results_.reset(std::move(rows));
  Q_EMIT changed();
}

void SearchState::toggleFavorite(const QString& channelId) {
  if (!watcher_) return;
  // A failure is shown as a message and not thrown on to the QML caller.
  try {
    watcher_->ref().notifier(channelsProvider).toggleFavorite(channelId);
  } catch (const std::exception& e) {
    if (services_) services_->snackBar().show(QString::fromUtf8(e.what()), ui::SnackBarQueue::Failure);
  }
  // Channels change in place: the stars follow at once.
  results_.favoritesChanged();
}

void SearchState::playChannel(const QString& channelId) {
  // Searches only the active playlist's channels; an unknown id does nothing.
  const auto c = services_ ? channelWithId(channels_, channelId) : nullptr;
  if (!c) return;
  QPointer<ui::ScreenServices> services = services_;
  // The action keeps its own copy of the channel and a pointer that turns null with the services,
  // so it can run after the guard's question even if the list has changed.
  std::function<void()> action = [services, ch = *c] {
    if (services) openPlayer(*services, ch, true);
  };
  services_->guardAdultContent(c->group(), std::move(action));
}

}  // namespace oskelu::features

#include "moc_search_state.cpp"
