/*
 * Shows the films or series of one category as rows and acts on the focused one. Each refresh
 * filters the watched list into rows_ and, in step with it, shown_, which maps a row back to its
 * item in the held list; confirm follows that map to play a film or open the episodes overlay.
 * While an overlay exists the list takes no keys, and closing it asks for the focus back if the
 * content panel still has it.
 */
#include "features/tv/vod/tv_vod_browser_state.h"

#include <algorithm>
#include <type_traits>

#include "core/providers/content_lists.h"
#include "core/providers/group_keys.h"
#include "core/providers/playlist_notifier.h"
#include "features/films/on_demand.h"
#include "features/ui/screen_services.h"

namespace oskelu::tv {

using namespace oskelu::core;

namespace {

// Pushes to both outputs together, so shown[r] is the item behind rows[r]: if only items 0 and 3
// of four match, shown is {0, 3}. An empty key lets everything through; an item without a category
// matches the no-category key.
template <class T>
void filterInto(const std::vector<T>& items, const QString& key, std::vector<int>& shown,
                std::vector<TvVodRows::Row>& rows) {
  const QString none = kNoCategoryGroupKey.toString();
  for (size_t i = 0; i < items.size(); ++i) {
    const T& item = items[i];
    if (!key.isEmpty() && item.category.value_or(none) != key) continue;
    shown.push_back(int(i));
    TvVodRows::Row row{item.name, item.cover.value_or(QString()), QString()};
    if constexpr (std::is_same_v<T, VodItem>) row.rating = item.rating.value_or(QString());
    rows.push_back(std::move(row));
  }
}

}  // namespace

TvVodBrowserState::TvVodBrowserState(QObject* parent) : QObject(parent) {}

TvVodBrowserState::~TvVodBrowserState() = default;

QObject* TvVodBrowserState::servicesObject() const { return services_; }

void TvVodBrowserState::setServicesObject(QObject* services) {
  setServices(qobject_cast<ui::ScreenServices*>(services));
}

void TvVodBrowserState::setServices(ui::ScreenServices* services) {
  // The watcher doubles as the mark that services are set: a second call does nothing, and the
  // setters only refresh once it exists.
  if (watcher_ || !services) return;
  services_ = services;
  watcher_ = std::make_unique<state::StateWatcher>(services_->ref(), this);
  connect(watcher_.get(), &state::StateWatcher::changed, this, &TvVodBrowserState::refresh);
  refresh();
}

void TvVodBrowserState::setSeries(bool series) {
  if (series == series_) return;
  series_ = series;
  focusedIndex_ = 0;
  if (watcher_) {
    // Drops the watches on the other kind's providers, so their changes no longer rebuild this
    // list; refresh then watches the ones it needs.
    watcher_->unwatchAll();
    refresh();
  }
  Q_EMIT changed();
}

void TvVodBrowserState::setCategoryIndex(int index) {
  if (index == categoryIndex_) return;
  categoryIndex_ = index;
  // A new category starts at its first row; an open series stays open.
  focusedIndex_ = 0;
  if (watcher_) refresh();
  Q_EMIT focusedIndexChanged();
}

void TvVodBrowserState::setFocused(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  Q_EMIT changed();
  if (focused_ && !episodes_) Q_EMIT focusWanted();
}

// The stored index is left as it is and clamped only on reading: 40 over four rows reads as 3. A
// row restored before the items arrive is thus still there once they do.
int TvVodBrowserState::focusedIndex() const {
  return rows_.count() == 0 ? 0 : std::clamp(focusedIndex_, 0, rows_.count() - 1);
}

void TvVodBrowserState::setFocusedIndex(int index) {
  if (index == focusedIndex_) return;
  focusedIndex_ = index;
  Q_EMIT focusedIndexChanged();
}

void TvVodBrowserState::refresh() {
  state::StateWatcher& w = *watcher_;
  const auto& active = w.watch(activePlaylistIdProvider);
  const QStringList& categories = w.watch(series_ ? seriesCategoriesProvider : vodCategoriesProvider);
  // Index 0 and an index outside the categories both leave the key empty, which shows every item.
  const QString key = categoryIndex_ > 0 && categoryIndex_ < categories.size()
                          ? categories[categoryIndex_]
                          : QString();
  std::vector<int> shown;
  std::vector<TvVodRows::Row> rows;
  bool loading = false;
  QString error;
  // Runs for whichever kind is shown. No list and no error means still loading. The held value is
  // replaced in the same pass as the indices into it, so the two stay in step.
  auto take = [&](const auto& value, auto& held) {
    const auto* list = features::activeList(value, active);
    loading = !list && !value.hasError();
    if (!list && value.hasError()) error = features::failureText(value.error());
    held = value;
    if (list) filterInto(*list, key, shown, rows);
  };
  if (series_)
    take(w.watch(seriesItemsProvider), heldSeries_);
  else
    take(w.watch(vodItemsProvider), heldFilms_);
  loading_ = loading;
  errorText_ = error;
  shown_ = std::move(shown);
  rows_.setRows(std::move(rows));
  Q_EMIT changed();
  Q_EMIT focusedIndexChanged();
}

bool TvVodBrowserState::key(int qtKey, bool isPress, bool isAutoRepeat) {
  return key(classify(qtKey, isPress, isAutoRepeat));
}

bool TvVodBrowserState::key(const TvKey& k) {
  if (!k.isPress() || episodes_) return false;
  if (k.isDown() && (k.is(KeyRole::left) || k.is(KeyRole::back))) {
    Q_EMIT backRequested();
    return true;
  }
  if (k.is(KeyRole::up) || k.is(KeyRole::down)) {
    // Steps from the clamped index: with 40 stored over four rows, Up goes from 3 to 2.
    const int next = focusedIndex() + (k.is(KeyRole::down) ? 1 : -1);
    // At either end the key goes on to the home.
    if (rows_.count() == 0 || next < 0 || next >= rows_.count()) return false;
    setFocusedIndex(next);
    return true;
  }
  // A held OK or Right does not confirm again, as only the first press counts.
  if (k.isDown() && (k.is(KeyRole::ok) || k.is(KeyRole::right)) && rows_.count() > 0) {
    confirm();
    return true;
  }
  return false;
}

void TvVodBrowserState::restoreRow(int row) {
  if (row >= 0) setFocusedIndex(row);
}

void TvVodBrowserState::activate(int row) {
  if (episodes_ || row < 0 || row >= rows_.count()) return;
  setFocusedIndex(row);
  confirm();
}

void TvVodBrowserState::confirm() {
  const int row = focusedIndex();
  // An empty list also reports focus 0, so this bound is what stops a confirm without rows.
  if (row >= int(shown_.size()) || !services_) return;
  // Sent before the guard has its say, so it also comes for a film that then does not play.
  Q_EMIT rowConfirmed(row);
  const size_t at = size_t(shown_[size_t(row)]);
  if (series_) {
    const auto* list = heldSeries_.valueOrNull();
    if (!list || at >= list->size()) return;
    episodes_ = std::make_unique<TvEpisodesState>(services_, (*list)[at]);
    // On the next turn: the key that closes it is still being delivered to it. Only this
    // overlay: a late request of an earlier one closes nothing.
    TvEpisodesState* opened = episodes_.get();
    connect(opened, &TvEpisodesState::closeRequested, this, [this, opened] {
      QMetaObject::invokeMethod(this, [this, guard = QPointer<TvEpisodesState>(opened)] {
        if (guard && guard == episodes_.get()) closeSeries();
      }, Qt::QueuedConnection);
    });
    Q_EMIT episodesChanged();
    return;
  }
  const auto* list = heldFilms_.valueOrNull();
  if (!list || at >= list->size()) return;
  const VodItem& film = (*list)[at];
  // Not live: the player resumes from the saved position.
  guardAndPlay(services_, film.category, Channel(film.id, film.name, film.streamUrl, film.playlistId, film.cover,
                                                  film.category),
               TvPlayOptions{.isLive = false});
}

void TvVodBrowserState::closeSeries() {
  // Makes a second close harmless: no signal is sent twice.
  if (!episodes_) return;
  // The view still draws from it until the change is handled.
  episodes_.release()->deleteLater();
  Q_EMIT episodesChanged();
  if (focused_) Q_EMIT focusWanted();
}

}  // namespace oskelu::tv

#include "moc_tv_vod_browser_state.cpp"
