/*
 * Filters the active playlist's channels by title and handles the keys of the search field and of
 * the results under it. Text arrives from the on-screen keyboard through setQuery; refresh
 * rebuilds the results from it, and runs again whenever the watcher reports a change. Focus passes
 * between field and results by signals, while the index of the focused result is kept here. A key
 * that isn't taken returns false and is left to the caller.
 */
#include "features/tv/search/tv_search_state.h"

#include <algorithm>

#include "core/providers/channel_notifier.h"
#include "core/providers/playlist_notifier.h"
#include "core/state/clock.h"
#include "features/tv/forms/tv_keyboard.h"
#include "features/ui/screen_services.h"

namespace oskelu::tv {

using namespace oskelu::core;

TvSearchState::TvSearchState(QObject* parent) : QObject(parent), results_(this) {}

TvSearchState::~TvSearchState() = default;

QObject* TvSearchState::servicesObject() const { return services_; }

void TvSearchState::setServicesObject(QObject* services) { setServices(qobject_cast<ui::ScreenServices*>(services)); }

void TvSearchState::setServices(ui::ScreenServices* services) {
  // The watcher doubles as the mark that services are set, so a second call does nothing.
  if (watcher_ || !services) return;
  services_ = services;
  // The results read the first key-repeat of OK as the long press, with no wait.
  longOk_ = std::make_unique<LongOk>(services_->ref().read(state::clockProvider), true);
  watcher_ = std::make_unique<state::StateWatcher>(services_->ref(), this);
  connect(watcher_.get(), &state::StateWatcher::changed, this, &TvSearchState::refresh);
  refresh();
}

void TvSearchState::setQuery(const QString& query) {
  query_ = query;
  focusedIndex_ = 0;
  // Text set before the services is only stored; setServices runs the first search with it.
  if (watcher_) refresh();
}

int TvSearchState::focusedIndex() const {
  // The stored index may lie past the end after the results shrink, so it is clamped on each read:
  // 5 with three results reads as 2. No results give 0, as clamping to -1 would be invalid.
  return results_.count() == 0 ? 0 : std::clamp(focusedIndex_, 0, results_.count() - 1);
}

void TvSearchState::setFocusedIndex(int index) {
  focusedIndex_ = index;
  Q_EMIT changed();
}

// A plain lower-case substring test on the title; the text is not trimmed, so two spaces
// look for two spaces.
void TvSearchState::refresh() {
  // Both values are watched before the query is tested, so changes to either are followed even
  // while the text is too short to search.
  const ChannelList& all = watcher_->watch(channelsProvider);
  const auto& active = watcher_->watch(activePlaylistIdProvider);
  ChannelList found;
  // One character finds nothing, and neither does any text while no playlist is active. Spaces
  // count towards the two.
  if (query_.size() >= kMinQuery && active) {
    const QString needle = query_.toLower();
    for (const auto& c : all)
      if (c->playlistId() == *active && c->title().toLower().contains(needle)) found.push_back(c);
  }
  // The favourite marks change without a new list: the rows are drawn again.
  results_.setChannels({});
  results_.setChannels(found);
  Q_EMIT changed();
}

bool TvSearchState::fieldKey(int qtKey, bool isPress, bool isAutoRepeat) {
  return fieldKey(classify(qtKey, isPress, isAutoRepeat));
}

bool TvSearchState::resultsKey(int qtKey, bool isPress, bool isAutoRepeat) {
  return resultsKey(classify(qtKey, isPress, isAutoRepeat));
}

bool TvSearchState::fieldKey(const TvKey& k) {
  if (!k.isDown()) return false;
  if (k.is(KeyRole::ok)) {
    _openKeyboard();
    return true;
  }
  // Down is taken only when there is a result to go to; otherwise the focus stays on the field.
  if (k.is(KeyRole::down) && results_.count() > 0) {
    setFocusedIndex(0);
    Q_EMIT resultsFocusWanted();
    return true;
  }
  return false;
}

bool TvSearchState::resultsKey(const TvKey& k) {
  const int count = results_.count();
  // OK comes before the isPress test because the long-press detector has to be fed key-ups as
  // well.
  if (k.is(KeyRole::ok)) {
    // A dropped event is swallowed without being fed, so it can't disturb the press being tracked.
    if (!longOk_ || k.kind == KeyKind::dropped) return true;
    const LongOk::Action action = longOk_->feed(k.kind);
    if (action == LongOk::Action::longPress) {
      toggleFavorite(focusedIndex());
      return true;
    }
    if (action == LongOk::Action::shortPress) play(focusedIndex());
    // Later repeats of a press that has fired go on.
    return k.kind != KeyKind::repeat;
  }
  if (!k.isPress()) return false;
  // Only a fresh key-down leaves the results this way; a held Left or Back isn't taken.
  if (k.isDown() && (k.is(KeyRole::left) || k.is(KeyRole::back))) {
    Q_EMIT fieldFocusWanted();
    return true;
  }
  if (k.is(KeyRole::up)) {
    // Repeats count here, so holding Up walks to the first result and then on into the field.
    if (focusedIndex() > 0) {
      setFocusedIndex(focusedIndex() - 1);
    } else {
      Q_EMIT fieldFocusWanted();
    }
    return true;
  }
  // Down on the last result is not taken, so there is no wrap.
  if (k.is(KeyRole::down) && focusedIndex() + 1 < count) {
    setFocusedIndex(focusedIndex() + 1);
    return true;
  }
  if (k.isDown() && k.is(KeyRole::favorite)) {
    toggleFavorite(focusedIndex());
    return true;
  }
  return false;
}

QCoro::Task<void> TvSearchState::_openKeyboard() {
  // The flag keeps a second OK from opening another keyboard while the first is waiting.
  if (!services_ || keyboardOpen_) co_return;
  QPointer<TvSearchState> self(this);
  keyboardOpen_ = true;
  Q_EMIT changed();
  // Named: GCC 12 destroys temporaries of a co_await expression twice.
  QString initial = query_;
  QString title = services_->texts()->channelNameHint();
  TvKeyboardOptions options;
  const std::optional<QString> text = co_await showTvKeyboard(services_, std::move(initial), std::move(title), options);
  // The panel may have been destroyed while the keyboard was open, so this check has to come
  // before any member is used.
  if (!self) co_return;
  keyboardOpen_ = false;
  // A dismissed keyboard keeps the text and the focus; an empty text is a new text.
  if (text) setQuery(*text);
  Q_EMIT changed();
  Q_EMIT fieldFocusWanted();
}

void TvSearchState::play(int row) {
  if (row < 0 || row >= results_.count()) return;
  // A tap may hit a row that is not focused, so the focus moves to it before playback.
  setFocusedIndex(row);
  // A copy, so the channel stays valid if the results are rebuilt once playback begins.
  const Channel channel = *results_.at(row);
  guardAndPlay(services_, channel.group(), channel, TvPlayOptions{});
}

void TvSearchState::toggleFavorite(int row) {
  if (row < 0 || row >= results_.count() || !services_) return;
  // The full name is needed: inside the class, the plain name would find this method and hide the
  // free function.
  oskelu::tv::toggleFavorite(*services_, results_.at(row)->id());
}

}  // namespace oskelu::tv

#include "moc_tv_search_state.cpp"
