/*
 * Keeps the favourites of one group as a row model with a single focused index, and turns keys
 * into moves, playback or favourite toggles. Nothing is shown until setServices has created the
 * watcher; from then on each change it reports rebuilds the rows in refresh. A toggle only writes
 * to the provider, so its effect on the rows comes back through the same watcher.
 */
#include "features/tv/vod/tv_favorites_browser_state.h"

#include <algorithm>

#include "core/providers/channel_sort.h"
#include "core/providers/favorite_order.h"
#include "core/providers/group_keys.h"
#include "core/providers/group_views.h"
#include "core/state/clock.h"
#include "features/ui/screen_services.h"

namespace oskelu::tv {

using namespace oskelu::core;

TvFavoritesBrowserState::TvFavoritesBrowserState(QObject* parent) : QObject(parent), rows_(this) {}

TvFavoritesBrowserState::~TvFavoritesBrowserState() = default;

QObject* TvFavoritesBrowserState::servicesObject() const { return services_; }

void TvFavoritesBrowserState::setServicesObject(QObject* services) {
  setServices(qobject_cast<ui::ScreenServices*>(services));
}

void TvFavoritesBrowserState::setServices(ui::ScreenServices* services) {
  // Services are taken once: a later call is ignored, so the watcher is connected a single time. A
  // null pointer, as from a failed cast, leaves the state waiting.
  if (watcher_ || !services) return;
  services_ = services;
  longOk_ = std::make_unique<LongOk>(services_->ref().read(state::clockProvider));
  watcher_ = std::make_unique<state::StateWatcher>(services_->ref(), this);
  connect(watcher_.get(), &state::StateWatcher::changed, this, &TvFavoritesBrowserState::refresh);
  refresh();
}

void TvFavoritesBrowserState::setGroupIndex(int index) {
  if (index == groupIndex_) return;
  groupIndex_ = index;
  if (watcher_) refresh();
}

void TvFavoritesBrowserState::refresh() {
  state::StateWatcher& w = *watcher_;
  const ChannelList sorted = applySortOrder(w.watch(favGroupChannelsProvider(groupIndex_)),
                                            w.watch(channelSortProvider), w.watch(favoriteOrderProvider));
  // The favourite marks change without a new list: the rows are drawn again.
  rows_.setChannels({});
  rows_.setChannels(sorted);
  // With the focus on 2 and three rows shrinking to two, min(2, 1) gives 1. An empty list gets 0,
  // as count() - 1 would be -1.
  focusedIndex_ = rows_.count() == 0 ? 0 : std::min(focusedIndex_, rows_.count() - 1);
  Q_EMIT changed();
}

bool TvFavoritesBrowserState::key(int qtKey, bool isPress, bool isAutoRepeat) {
  return key(classify(qtKey, isPress, isAutoRepeat));
}

bool TvFavoritesBrowserState::key(const TvKey& k) {
  if (k.is(KeyRole::ok)) {
    if (!longOk_ || k.kind == KeyKind::dropped) return true;
    switch (longOk_->feed(k.kind)) {
      case LongOk::Action::longPress: toggleFavorite(focusedIndex_); return true;
      case LongOk::Action::shortPress: play(focusedIndex_); return true;
      // An OK still being held is left untaken while it triggers nothing; its first press and its
      // release are taken.
      case LongOk::Action::none: return k.kind != KeyKind::repeat;
    }
  }
  if (!k.isPress()) return false;
  if (k.isDown() && (k.is(KeyRole::left) || k.is(KeyRole::back))) {
    Q_EMIT backRequested();
    return true;
  }
  if (k.is(KeyRole::up) || k.is(KeyRole::down)) {
    const int next = focusedIndex_ + (k.is(KeyRole::down) ? 1 : -1);
    if (next >= 0 && next < rows_.count()) {
      focusedIndex_ = next;
      Q_EMIT changed();
    }
    // Taken at either end too, though the focus does not move there.
    return true;
  }
  if (k.isDown() && k.is(KeyRole::favorite)) {
    toggleFavorite(focusedIndex_);
    return true;
  }
  return false;
}

void TvFavoritesBrowserState::play(int row) {
  if (row < 0 || row >= rows_.count()) return;
  focusedIndex_ = row;
  Q_EMIT changed();
  const Channel channel = *rows_.at(row);
  guardAndPlay(services_, channel.group(), channel,
               TvPlayOptions{.isLive = true, .originGroup = kFavoritesGroupKey.toString()});
}

void TvFavoritesBrowserState::toggleFavorite(int row) {
  if (row < 0 || row >= rows_.count() || !services_) return;
  // The qualified name is needed: inside the class, the member of the same name hides the free
  // function.
  oskelu::tv::toggleFavorite(*services_, rows_.at(row)->id());
}

}  // namespace oskelu::tv

#include "moc_tv_favorites_browser_state.cpp"
