/*
 * Builds the rows and the chip from three watched providers and turns key presses into signals.
 * refresh() runs at construction and again whenever the watcher reports a change. key() moves the
 * cursor on and off the chip itself, but for rows it only emits: highlighted_ stays as it is until
 * setHighlighted() is called.
 */
#include "features/tv/home/tv_sidebar_state.h"

#include <algorithm>

#include "core/providers/content_prefs.h"
#include "core/providers/playlist_notifier.h"

namespace oskelu::features {

using namespace oskelu::core;
using tv::KeyRole;

TvSidebarState::TvSidebarState(state::Ref ref, QObject* parent) : QObject(parent), watcher_(ref, this) {
  connect(&watcher_, &state::StateWatcher::changed, this, &TvSidebarState::refresh);
  refresh();
}

void TvSidebarState::refresh() {
  const auto& playlists = watcher_.watch(playlistsProvider);
  const auto& active = watcher_.watch(activePlaylistIdProvider);
  const auto& content = watcher_.watch(contentPrefsProvider);
  std::set<QString> kinds;
  if (active)
    if (auto it = content.find(*active); it != content.end()) kinds = it->second;
  rows_ = {TvSection::Live};
  if (kinds.count(QStringLiteral("vod"))) rows_.push_back(TvSection::Vod);
  if (kinds.count(QStringLiteral("series"))) rows_.push_back(TvSection::Series);
  rows_.insert(rows_.end(), {TvSection::Search, TvSection::Playlists, TvSection::Recordings, TvSection::Settings});
  playlistCount_ = int(playlists.size());
  chipLabel_.clear();
  if (!playlists.empty()) {
    // The first playlist's name stands in when no id is active or the active id matches none.
    chipLabel_ = playlists.front()->name;
    for (const auto& p : playlists)
      if (active && p->id == *active) {
        chipLabel_ = p->name;
        break;
      }
  }
  // With fewer than two playlists the chip can't be reached by Up, so a cursor left on it returns
  // to the rows before the change is announced.
  if (!canReachChip()) chipFocused_ = false;
  Q_EMIT changed();
}

QVariantList TvSidebarState::rowsVariant() const {
  QVariantList list;
  for (TvSection s : rows_) list << int(s);
  return list;
}

bool TvSidebarState::key(const tv::TvKey& key) {
  if (!key.isDown()) return false;
  if (chipFocused_) {
    if (key.is(KeyRole::down)) {
      chipFocused_ = false;
      Q_EMIT changed();
      return true;
    }
    if (key.is(KeyRole::right) || key.is(KeyRole::ok)) {
      Q_EMIT openSwitcher();
      return true;
    }
    // Up has nowhere further to go but is still taken; other keys, such as Left, are left to the
    // caller.
    return key.is(KeyRole::up);
  }
  const auto it = std::find(rows_.begin(), rows_.end(), highlighted_);
  // A highlighted section without a row, such as Vod once its kind is gone, counts as row 0. Live
  // is always in rows_, so the index is valid.
  const size_t i = it == rows_.end() ? 0 : size_t(it - rows_.begin());
  if (key.is(KeyRole::up)) {
    if (i > 0) {
      Q_EMIT highlight(rows_[i - 1]);
    } else if (canReachChip()) {
      chipFocused_ = true;
      Q_EMIT changed();
    }
    return true;
  }
  if (key.is(KeyRole::down)) {
    if (i + 1 < rows_.size()) Q_EMIT highlight(rows_[i + 1]);
    return true;
  }
  if (key.is(KeyRole::right) || key.is(KeyRole::ok)) {
    Q_EMIT confirm(rows_[i]);
    return true;
  }
  return false;
}

}  // namespace oskelu::features

#include "moc_tv_sidebar_state.cpp"
