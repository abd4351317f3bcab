/*
 * Shows a series' episodes as one flat list, with a row per season and the episodes of open
 * seasons beneath, and plays a chosen one. The services and the series id may come in either
 * order: both setters call start(), which does nothing until it has the two, and once it has
 * created the watcher neither can change. From then on refresh() hands each new list to the model.
 * The model keeps a pointer to that list and indexes into it, so the list has to outlive its rows.
 */
#include "features/series/episodes_state.h"

#include <algorithm>

#include "core/providers/content_lists.h"
#include "features/films/on_demand.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;

QVariant EpisodesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const Row& r = rows_[index.row()];
  switch (role) {
    case IsSeasonRole: return r.isSeason;
    case SeasonRole: return r.season;
    case CountRole:
      // Counted over the whole list, so a closed season shows its number too.
      return qint64(std::count_if(episodes_->begin(), episodes_->end(),
                                  [&](const SeriesEpisode& e) { return e.season == r.season; }));
    case ExpandedRole: return open_.count(r.season) > 0;
    case EpisodeRole: return r.isSeason ? QVariant() : QVariant((*episodes_)[r.episode].episode);
    case TitleRole: return r.isSeason ? QString() : (*episodes_)[r.episode].title;
    case EpisodeIdRole: return r.isSeason ? QString() : (*episodes_)[r.episode].id;
    default: return {};
  }
}

QHash<int, QByteArray> EpisodesModel::roleNames() const {
  return {{IsSeasonRole, "isSeason"}, {SeasonRole, "season"},   {CountRole, "episodeCount"}, {ExpandedRole, "expanded"},
          {EpisodeRole, "episode"},   {TitleRole, "title"},     {EpisodeIdRole, "episodeId"}};
}

void EpisodesModel::setEpisodes(const std::vector<SeriesEpisode>* episodes) {
  episodes_ = episodes;
  // The set sorts the seasons and drops duplicates: episodes of seasons 2, 1, 2 give 1, 2.
  std::set<qint64> seasons;
  if (episodes)
    for (const SeriesEpisode& e : *episodes) seasons.insert(e.season);
  seasons_.assign(seasons.begin(), seasons.end());
  // A new list forgets what the user had opened and starts with the lowest season open.
  open_.clear();
  if (!seasons_.empty()) open_.insert(seasons_.front());
  rebuild();
}

void EpisodesModel::toggleSeason(qint64 season) {
  // erase() returns how many it removed: 1 means the season was open and is now closed, 0 means it
  // was closed and gets opened.
  if (!open_.erase(season)) open_.insert(season);
  rebuild();
}

void EpisodesModel::rebuild() {
  beginResetModel();
  rows_.clear();
  // Without a list there are no seasons, so episodes_ is not touched while null.
  for (qint64 season : seasons_) {
    // A season row has no episode, hence -1; data() checks isSeason before using the index.
    rows_.push_back({true, season, -1});
    if (!open_.count(season)) continue;
    // In the order the list gives them (sorted by season, then episode).
    for (int i = 0; i < int(episodes_->size()); ++i)
      if ((*episodes_)[i].season == season) rows_.push_back({false, season, i});
  }
  endResetModel();
}

// The result points into the current list and must not be kept across a change of list.
const SeriesEpisode* EpisodesModel::episode(const QString& id) const {
  if (!episodes_) return nullptr;
  for (const SeriesEpisode& e : *episodes_)
    if (e.id == id) return &e;
  return nullptr;
}

EpisodesState::EpisodesState(QObject* parent) : QObject(parent) {}

EpisodesState::~EpisodesState() = default;

void EpisodesState::setSeriesId(const QString& id) {
  if (watcher_ || id == seriesId_) return;
  seriesId_ = id;
  start();
}

QObject* EpisodesState::servicesObject() const { return services_; }

void EpisodesState::setServicesObject(QObject* services) {
  setServices(qobject_cast<ui::ScreenServices*>(services));
}

void EpisodesState::setServices(ui::ScreenServices* services) {
  if (watcher_ || !services) return;
  services_ = services;
  start();
}

// Unlike the id and the services, the key may change after the start; it is read only when an
// episode plays.
void EpisodesState::setRouteKey(int key) {
  if (key == routeKey_) return;
  routeKey_ = key;
  Q_EMIT changed();
}

void EpisodesState::start() {
  if (watcher_ || !services_ || seriesId_.isEmpty()) return;
  // Read once and not watched. If the series is not listed at this moment, series_ stays unset and
  // _play() returns early.
  if (const auto* all = services_->ref().read(seriesItemsProvider).valueOrNull())
    for (const SeriesItem& s : *all)
      if (s.id == seriesId_) series_ = s;
  // Watched while the sheet is open; the family drops the list once it closes.
  watcher_ = std::make_unique<state::StateWatcher>(services_->ref(), this);
  connect(watcher_.get(), &state::StateWatcher::changed, this, &EpisodesState::refresh);
  // The watch on the episodes is set up inside refresh(), so the first call has to be made here.
  refresh();
}

void EpisodesState::refresh() {
  const auto& value = watcher_->watch(seriesEpisodesProvider(seriesId_));
  const auto* list = value.valueOrNull();
  // Loading and failure count only while there is no list; a reload keeps the episodes on show.
  loading_ = !list && value.isLoading();
  errorText_ = !list && value.hasError() ? failureText(value.error()) : QString();
  // The same list again must not reach the model, which would close the seasons the user opened.
  if (list != held_.valueOrNull()) {
    held_ = value;
    model_.setEpisodes(list);
  }
  Q_EMIT changed();
}

// The id is taken by value, as a reference could dangle once the coroutine is suspended.
QCoro::Task<void> EpisodesState::_play(QString episodeId) {
  const SeriesEpisode* found = model_.episode(episodeId);
  if (!found || !series_ || !services_) co_return;
  QPointer<EpisodesState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  // Copied, like all the action needs, because series_ and the found episode may be gone by the
  // time the guard lets it run.
  const SeriesItem series = *series_;
  Channel channel(found->id, series.name + QLatin1Char(' ') + services->texts()->episodeCode(found->season, found->episode),
                  found->streamUrl, series.playlistId, series.cover, series.category);
  // Built before the await: GCC 12 destroys temporaries of a co_await expression twice.
  std::function<void()> action = [self, services, channel] {
    // A wrong or cancelled PIN never gets here, and the sheet stays.
    if (!self || !services) return;
    // A negative key means there is no sheet to close. Removing the sheet may destroy this state,
    // so nothing after it uses self.
    const int sheet = self->routeKey_;
    if (sheet >= 0) services->navigator().remove(sheet);
    openPlayer(*services, channel, false);
  };
  std::optional<QString> group = series.category;
  co_await services->guardAdultContent(std::move(group), std::move(action));
}

}  // namespace oskelu::features

#include "moc_episodes_state.cpp"
