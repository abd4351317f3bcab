/*
 * Runs the episodes overlay of one series. A watcher delivers the episode list, refresh() stores
 * it, and derive() rebuilds the seasons and the chosen season's episodes from it. Keys and taps
 * change the stored indices or the active column, and changed() tells the view to read again.
 * Playing hands a channel built from the episode to guardAndPlay, whose callback asks for the
 * overlay to close.
 */
#include "features/tv/vod/tv_episodes_state.h"

#include <algorithm>

#include "core/providers/content_lists.h"
#include "features/films/on_demand.h"
#include "features/tv/vod/tv_vod_play.h"
#include "features/ui/screen_services.h"

namespace oskelu::tv {

using namespace oskelu::core;

namespace {
// The empty case comes first because std::clamp is undefined when its upper bound, here -1, lies
// below the lower.
int clampIndex(int index, size_t length) { return length == 0 ? 0 : std::clamp(index, 0, int(length) - 1); }
}  // namespace

TvEpisodesState::TvEpisodesState(ui::ScreenServices* services, SeriesItem series, QObject* parent)
    : QObject(parent), services_(services), series_(std::move(series)) {
  // Without services nothing is watched: loading_ keeps its initial true and the lists stay empty.
  if (!services_) return;
  watcher_ = std::make_unique<state::StateWatcher>(services_->ref(), this);
  connect(watcher_.get(), &state::StateWatcher::changed, this, &TvEpisodesState::refresh);
  refresh();
}

TvEpisodesState::~TvEpisodesState() = default;

void TvEpisodesState::refresh() {
  const auto& value = watcher_->watch(seriesEpisodesProvider(series_.id));
  const auto* list = value.valueOrNull();
  // A list at hand wins over both states, so a reload or a failure that still carries one shows
  // neither.
  loading_ = !list && value.isLoading();
  errorText_ = !list && value.hasError() ? features::failureText(value.error()) : QString();
  // derive() must follow at once: seasonEpisodes_ holds pointers into the list of held_, and the
  // old ones do not survive its replacement.
  held_ = value;
  derive();
}

void TvEpisodesState::derive() {
  seasons_.clear();
  seasonEpisodes_.clear();
  if (const auto* list = held_.valueOrNull()) {
    for (const SeriesEpisode& e : *list) seasons_.push_back(e.season);
    // unique() drops only neighbouring duplicates, hence the sort: seasons 2, 1, 2 become 1, 2.
    std::sort(seasons_.begin(), seasons_.end());
    seasons_.erase(std::unique(seasons_.begin(), seasons_.end()), seasons_.end());
    if (!seasons_.empty()) {
      // seasonIndex() clamps against seasons_, so this works only once that is filled.
      const qint64 season = seasons_[size_t(seasonIndex())];
      for (const SeriesEpisode& e : *list)
        if (e.season == season) seasonEpisodes_.push_back(&e);
    }
  }
  Q_EMIT changed();
}

// The stored index is left as it is: 4 with three seasons reads as 2. An empty list also gives 0,
// so check for emptiness before indexing.
int TvEpisodesState::seasonIndex() const { return clampIndex(seasonIndex_, seasons_.size()); }
int TvEpisodesState::episodeIndex() const { return clampIndex(episodeIndex_, seasonEpisodes_.size()); }

QVariantList TvEpisodesState::seasonsList() const {
  QVariantList out;
  for (qint64 s : seasons_) out << s;
  return out;
}

QVariantList TvEpisodesState::episodesList() const {
  QVariantList out;
  for (const SeriesEpisode* e : seasonEpisodes_)
    out << QVariantMap{{QStringLiteral("number"), e->episode}, {QStringLiteral("title"), e->title}};
  return out;
}

bool TvEpisodesState::key(int qtKey, bool isPress, bool isAutoRepeat) {
  return key(classify(qtKey, isPress, isAutoRepeat));
}

bool TvEpisodesState::key(const TvKey& k) {
  if (!k.isPress()) return false;
  // While loading or after a failure only Back is the overlay's (so it never stays open
  // with the focus gone elsewhere); the home's own keys apply to the rest.
  if (!held_.hasValue()) {
    if (!k.is(KeyRole::back)) return false;
    // Only a press that counts as isDown() closes; other presses of Back are still consumed here.
    if (k.isDown()) Q_EMIT closeRequested();
    return true;
  }
  return seasonsActive_ ? seasonsKey(k) : episodesKey(k);
}

bool TvEpisodesState::seasonsKey(const TvKey& k) {
  if (k.is(KeyRole::up) || k.is(KeyRole::down)) {
    const int next = seasonIndex() + (k.is(KeyRole::down) ? 1 : -1);
    // At either end the key is consumed but nothing moves.
    if (next >= 0 && next < int(seasons_.size())) chooseSeason(next);
    return true;
  }
  if (k.is(KeyRole::right)) {
    if (!k.isDown()) return false;
    // With no episodes the focus stays on the seasons, as the other column has no row to take it.
    if (!seasonEpisodes_.empty()) {
      seasonsActive_ = false;
      Q_EMIT changed();
    }
    return true;
  }
  if (k.is(KeyRole::back)) {
    if (k.isDown()) Q_EMIT closeRequested();
    return k.isDown();
  }
  return k.is(KeyRole::left);
}

bool TvEpisodesState::episodesKey(const TvKey& k) {
  if (k.is(KeyRole::left)) {
    if (!k.isDown()) return false;
    seasonsActive_ = true;
    Q_EMIT changed();
    return true;
  }
  if (k.is(KeyRole::up) || k.is(KeyRole::down)) {
    const int next = episodeIndex() + (k.is(KeyRole::down) ? 1 : -1);
    if (next >= 0 && next < int(seasonEpisodes_.size())) {
      // Stepping from the clamped index brings a stored one that was out of range back into it.
      episodeIndex_ = next;
      Q_EMIT changed();
    }
    return true;
  }
  if (k.is(KeyRole::right)) return true;
  if (k.is(KeyRole::ok)) {
    if (seasonEpisodes_.empty()) return false;
    play();
    return true;
  }
  if (k.is(KeyRole::back)) {
    if (k.isDown()) Q_EMIT closeRequested();
    return true;
  }
  return false;
}

void TvEpisodesState::chooseSeason(int index) {
  if (index < 0 || index >= int(seasons_.size())) return;
  seasonIndex_ = index;
  // Another season's list starts at its first row. derive() then emits changed(), so no second
  // signal is needed.
  episodeIndex_ = 0;
  derive();
}

void TvEpisodesState::activate(int row) {
  if (row < 0 || row >= int(seasonEpisodes_.size())) return;
  // Set before play(), which takes its episode from episodeIndex().
  episodeIndex_ = row;
  seasonsActive_ = false;
  Q_EMIT changed();
  play();
}

QString TvEpisodesState::titleOf(const SeriesEpisode& e) const {
  return series_.name + QLatin1Char(' ') + (services_ ? services_->texts()->episodeCode(e.season, e.episode) : QString());
}

void TvEpisodesState::play() {
  if (seasonEpisodes_.empty() || !services_) return;
  const SeriesEpisode& e = *seasonEpisodes_[size_t(episodeIndex())];
  Channel channel(e.id, titleOf(e), e.streamUrl, series_.playlistId, series_.cover, series_.category);
  // The callback may run after the overlay is gone, so it holds a guarded pointer and not `this`.
  QPointer<TvEpisodesState> self(this);
  guardAndPlay(services_, series_.category, std::move(channel), TvPlayOptions{.isLive = false}, [self] {
    if (self) Q_EMIT self->closeRequested();
  });
}

}  // namespace oskelu::tv

#include "moc_tv_episodes_state.cpp"
