/*
 * Gathers what a film's page shows and starts its playback. The id and the services may come in
 * either order; the second one lets start() run, once. It looks the film up in the loaded list and
 * calls _load() for the resume position and the server's details. The getters combine film_ and
 * info_, either of which may be missing. _play() goes through the adult-content guard before the
 * player opens.
 */
#include "features/films/film_details_state.h"

#include "core/providers/content_lists.h"
#include "core/providers/playlist_notifier.h"
#include "core/services/watch_progress.h"
#include "core/services/xtream_service.h"
#include "core/state/preferences.h"
#include "features/films/on_demand.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;

FilmDetailsState::FilmDetailsState(QObject* parent) : QObject(parent) {}

void FilmDetailsState::setFilmId(const QString& id) {
  // Once loading has started the id is fixed, so another film needs a new object.
  if (started_ || id == filmId_) return;
  filmId_ = id;
  Q_EMIT changed();
  start();
}

QObject* FilmDetailsState::servicesObject() const { return services_; }

void FilmDetailsState::setServicesObject(QObject* services) {
  setServices(qobject_cast<ui::ScreenServices*>(services));
}

void FilmDetailsState::setServices(ui::ScreenServices* services) {
  if (started_ || !services || services == services_) return;
  services_ = services;
  Q_EMIT changed();
  start();
}

void FilmDetailsState::start() {
  if (started_ || !services_ || filmId_.isEmpty()) return;
  started_ = true;
  // A single read, not a watch: a list that loads later does not reach this page, and found()
  // stays false.
  if (const auto* films = services_->ref().read(vodItemsProvider).valueOrNull())
    for (const VodItem& f : *films)
      if (f.id == filmId_) film_ = f;
  Q_EMIT changed();
  _load();
}

QCoro::Task<void> FilmDetailsState::_load() {
  QPointer<FilmDetailsState> self(this);
  state::Ref ref = services_->ref();
  resume_ = WatchProgress::get(*ref.read(state::preferencesProvider), filmId_);
  std::shared_ptr<IptvPlaylist> playlist;
  if (film_)
    for (const auto& p : ref.read(playlistsProvider))
      if (p->id == film_->playlistId) playlist = p;
  // Without a listed film there is no playlist here, so loading ends with no request sent.
  if (playlist && playlist->type == IptvPlaylistType::xtream && playlist->username && playlist->password) {
    // Skips the five characters of "_vod_": in "p_vod_12" the marker is at 1, so the text from 6
    // on, "12", is the server's id. The last marker counts, as a playlist id could contain one
    // too.
    const QString vodId = filmId_.mid(filmId_.lastIndexOf(QLatin1String("_vod_")) + 5);
    XtreamService xtream(ref.read(contentXtreamOptionsProvider));
    std::optional<VodInfo> info =
        co_await xtream.getVodInfo(playlist->url, *playlist->username, *playlist->password, vodId);
    if (!self) co_return;
    info_ = std::move(info);
  }
  loading_ = false;
  Q_EMIT changed();
}

QCoro::Task<void> FilmDetailsState::_play(bool fromStart) {
  if (!film_ || !services_) co_return;
  QPointer<FilmDetailsState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  const VodItem film = *film_;
  if (fromStart) {
    // Awaited, so that the position is gone before the player page can look for it.
    co_await WatchProgress::clear(services->ref().read(state::preferencesProvider), film.id);
    if (!self || !services) co_return;
  }
  Channel channel(film.id, film.name, film.streamUrl, film.playlistId, film.cover, film.category);
  // The player page offers the stored position itself.
  // Built before the await: GCC 12 destroys temporaries of a co_await expression twice.
  std::function<void()> action = [self, services, channel] {
    // The guard may wait for a PIN, and the page or window can close meanwhile.
    if (!self || !services) return;
    openPlayer(*services, channel, false);
  };
  std::optional<QString> group = film.category;
  co_await services->guardAdultContent(std::move(group), std::move(action));
}

// Missing details and a missing field both come out as an empty text.
QString FilmDetailsState::detail(std::optional<QString> VodInfo::* field) const {
  return info_ ? ((*info_).*field).value_or(QString()) : QString();
}

QString FilmDetailsState::backdrop() const {
  const QString b = detail(&VodInfo::backdrop);
  return b.isEmpty() ? cover() : b;
}

// The film's own rating wins, even an empty one.
bool FilmDetailsState::hasRating() const { return (film_ && film_->rating) || (info_ && info_->rating); }

QString FilmDetailsState::rating() const {
  // Same order as in hasRating(): a listed but empty rating hides the server's.
  if (film_ && film_->rating) return *film_->rating;
  return detail(&VodInfo::rating);
}

QString FilmDetailsState::year() const { return yearOf(detail(&VodInfo::releasedate)); }

QString FilmDetailsState::yearOf(const QString& releaseDate) {
  return releaseDate.size() >= 4 ? releaseDate.left(4) : releaseDate;
}

QString FilmDetailsState::formatPosition(std::chrono::milliseconds position) {
  // Whole minutes, rounded down: 61min 59s is 61, so 1 hour and 61 - 60 = 1 minute, written
  // "1h01".
  const qint64 minutesTotal = position.count() / 60000;
  const qint64 hours = minutesTotal / 60;
  const qint64 minutes = minutesTotal - 60 * hours;
  if (hours < 1) return QStringLiteral("%1min").arg(minutes);
  return QStringLiteral("%1h%2").arg(hours).arg(minutes, 2, 10, QLatin1Char('0'));
}

}  // namespace oskelu::features

#include "moc_film_details_state.cpp"
