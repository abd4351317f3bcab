/*
 * Runs the full player page on top of the shared player. The page stands for the item in its route
 * or, without one, for what is playing; it starts its item, after a question when a position is
 * stored, and then follows the player if another item is put in. Listeners made in the constructor
 * turn changes of shared state into the page's signals, while gestures, zapping and recording act
 * on the player and the recorder. Leaving by back(), by a popped route or by destruction saves and
 * stops a film once. Coroutines check after each wait that the page still exists.
 */
#include "features/player/player_screen_state.h"

#include <QHash>
#include <QScopeGuard>
#include <QtDebug>

#include <algorithm>
#include <cmath>

#include "core/l10n/text_helpers.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/epg_providers.h"
#include "core/providers/group_keys.h"
#include "core/providers/group_views.h"
#include "core/providers/locale_notifier.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/session_values.h"
#include "core/services/epg_on_air.h"
#include "core/services/watch_progress.h"
#include "core/state/preferences.h"
#include "engine/messenger.h"
#include "features/player/cast_device_sheet_state.h"
#include "features/ui/screen_services.h"
#include "player/media_player.h"

namespace oskelu::features {

using namespace oskelu::core;

// The code is looked up in lower case, so "PT-BR" gives "Português (BR)". One that is not in the
// table, such as "pt-PT", gives an empty string, which trackLabel() takes as its cue to show the
// code itself.
QString languageName(const QString& code) {
  static const QHash<QString, QString> names = {
      {"por", "Português"}, {"pt", "Português"}, {"pt-br", "Português (BR)"}, {"eng", "English"},
      {"en", "English"},    {"spa", "Español"},  {"es", "Español"},           {"fre", "Français"},
      {"fra", "Français"},  {"fr", "Français"},  {"ger", "Deutsch"},          {"deu", "Deutsch"},
      {"de", "Deutsch"},    {"ita", "Italiano"}, {"it", "Italiano"},          {"rus", "Русский"},
      {"ru", "Русский"},    {"ara", "العربية"},  {"ar", "العربية"},           {"zho", "中文"},
      {"zh", "中文"},       {"jpn", "日本語"},   {"ja", "日本語"},            {"kor", "한국어"},
      {"ko", "한국어"},     {"tur", "Türkçe"},   {"tr", "Türkçe"},            {"pol", "Polski"},
      {"pl", "Polski"},     {"nld", "Nederlands"}, {"nl", "Nederlands"},      {"hin", "हिंदी"},
      {"hi", "हिंदी"},      {"ind", "Bahasa Indonesia"}, {"id", "Bahasa Indonesia"},
  };
  return names.value(code.toLower());
}

// The track's own title wins, then the language's name, then the code in capitals: "swe" without a
// title reads "SWE". The number n is used only when title and language are both empty.
QString trackLabel(const QString& language, const QString& title, int n, const l10n::AppLocalizations& texts) {
  if (!title.isEmpty()) return title;
  if (language.isEmpty()) return texts.trackIndex(n);
  const QString name = languageName(language);
  return name.isEmpty() ? language.toUpper() : name;
}

// Keeps a seek target between the start and max. The callers make sure first that max is above
// zero, as a player without a known duration would turn every target into 0.
microseconds clampDuration(microseconds d, microseconds max) {
  if (d.count() < 0) return microseconds{0};
  return d > max ? max : d;
}

qint64 sleepMinutesLeft(const QDateTime& now, const QDateTime& end) {
  const qint64 ms = now.msecsTo(end);
  // Whole minutes truncated toward zero, plus one; a timer chosen this very millisecond
  // shows what was chosen (60 minutes left reads 60, not 61).
  if (ms > 0 && ms % 60000 == 0) return ms / 60000;
  // 90 seconds left read 2 and 10 seconds read 1. Up to a minute past the end it still gives 1,
  // and from a full minute past it 0 or less, which sleepChip() shows as no chip.
  return ms / 60000 + 1;
}

// The page that last took over the player. Being a QPointer, it turns null when that page is
// destroyed.
QPointer<PlayerScreenState> PlayerScreenState::activePage_;

// Absent optional fields are left out of the map rather than stored empty, so that
// channelFromProps() can give them back as absent. The favorite mark is not carried; favorite()
// looks it up in the channel list.
QVariantMap PlayerScreenState::routeProps(const Channel& c, bool live) {
  QVariantMap channel{{"id", c.id()}, {"title", c.title()}, {"streamUrl", c.streamUrl()}, {"playlistId", c.playlistId()}};
  if (c.logo()) channel["logo"] = *c.logo();
  if (c.group()) channel["group"] = *c.group();
  if (c.epgChannelId()) channel["epgChannelId"] = *c.epgChannelId();
  return {{"channel", channel}, {"live", live}};
}

Channel PlayerScreenState::channelFromProps(const QVariantMap& props) {
  // Missing properties give an empty map and so an empty id, which the constructor reads as a page
  // without an item of its own.
  const QVariantMap c = props.value("channel").toMap();
  auto optional = [&](const char* key) {
    return c.contains(key) ? std::optional<QString>(c.value(key).toString()) : std::nullopt;
  };
  return Channel(c.value("id").toString(), c.value("title").toString(), c.value("streamUrl").toString(),
                 c.value("playlistId").toString(), optional("logo"), optional("group"), optional("epgChannelId"));
}

PlayerScreenState::PlayerScreenState(state::Ref ref, ui::ScreenServices* services, int routeKey,
                                     const QVariantMap& props, QObject* parent)
    : QObject(parent),
      ref_(ref),
      services_(services),
      routeKey_(routeKey),
      channel_(channelFromProps(props)) {
  const GlobalPlayerState& now = ref_.read(globalPlayerProvider);
  if (!channel_.id().isEmpty()) {
    // An item whose properties do not say otherwise counts as live.
    live_ = props.value("live", true).toBool();
    ownsChannel_ = true;
  } else if (now.channel) {
    channel_ = *now.channel;
    live_ = now.isLive;
  }
  // A page with its own item must not follow yet: whatever played before would replace channel_
  // before this page's item is started.
  following_ = !ownsChannel_;
  connect(&inhibitor_, &ScreenSaverInhibitor::changed, this, &PlayerScreenState::keepAwakeChanged);
  recorderListener_ = ref_.listen(recorderProvider, [this](const RecorderState& before, const RecorderState& after) {
    onRecorder(before, after);
  });
  playerListener_ = ref_.listen(globalPlayerProvider, [this](const GlobalPlayerState& before,
                                                             const GlobalPlayerState& after) { onPlayer(before, after); });
  sleepListener_ = ref_.listen(sleepTimerEndsProvider, [this](const auto&, const auto&) { Q_EMIT sleepChanged(); });
  // The sleep heading is worded in the language chosen now.
  localeListener_ = ref_.listen(localeProvider, [this](const auto&, const auto&) { Q_EMIT sleepChanged(); });
  channelsListener_ = ref_.listen(channelsProvider, [this](const auto&, const auto&) { Q_EMIT channelChanged(); });
  guideListener_ = ref_.listen(epgDataProvider, [this](const auto&, const auto&) { Q_EMIT channelChanged(); });
  // The minutes left go down without any change in a provider, so the chip is refreshed by the
  // clock as well.
  sleepChipTimer_ = clock().periodic(kSleepChipRefreshMs, [this] { Q_EMIT sleepChanged(); });
  if (services_)
    connect(&services_->navigator(), &ui::Navigator::popped, this, [this](int key, const QString&) { onPopped(key); });
  sendPlayerVisible(true);
  hideControlsAfterDelay();
  updateItemInPlayer();
}

PlayerScreenState::~PlayerScreenState() {
  // Closed before anything else, so that the changes made by the stop further down no longer reach
  // a page that is being destroyed.
  for (state::Subscription* s :
       {&recorderListener_, &playerListener_, &sleepListener_, &channelsListener_, &guideListener_, &localeListener_})
    s->close();
  zapList_.close();
  if (windowFullscreen_) setWindowFullscreen(false);
  _stopVodPlayback();
  inhibitor_.setInhibited(false);
  sendPlayerVisible(false);
}

GlobalPlayerNotifier& PlayerScreenState::player() { return ref_.notifier(globalPlayerProvider); }

state::Clock& PlayerScreenState::clock() { return *ref_.read(state::clockProvider); }

void PlayerScreenState::sendPlayerVisible(bool visible) {
  if (!ref_.mounted()) return;  // the application is going away
  // Where nothing answers (a desktop) the message is lost; that is fine.
  const PlayerEnvironment& env = ref_.read(playerEnvironmentProvider);
  if (env.messenger)
    env.messenger->sendMethod(QString::fromLatin1(kPipChannel), QStringLiteral("setPlayerVisible"), visible, {});
}

// Compares the route's key and not its name, as more than one player page can be in the stack for
// a while.
bool PlayerScreenState::isTop() const {
  if (!services_) return false;
  const ui::Navigator& nav = services_->navigator();
  if (nav.depth() == 0) return false;
  return nav.data(nav.index(nav.depth() - 1), ui::Navigator::KeyRole).toInt() == routeKey_;
}

QCoro::Task<void> PlayerScreenState::_startPlayback() {
  // Also when the page went before its first frame was drawn.
  if (started_ || closed_) co_return;
  started_ = true;
  QPointer<PlayerScreenState> self(this);
  const GlobalPlayerState& now = ref_.read(globalPlayerProvider);
  if (!ownsChannel_ || (now.channel && now.channel->id() == channel_.id())) {
    // Already playing (the mini player's card): only the page opens, and the picture out
    // now is its item's. (Looked at here, not when the page was made: the home makes it
    // as the player says it takes a new item, before the player has opened that item.)
    following_ = true;
    // pictureOut_ has no value until the first report, and that counts as no picture.
    if (itemInPlayer_ && pictureOut_.value_or(false)) takePicture();
    player().setFullPlayerOpen(true);
    removeOlderPages();
    co_return;
  }
  std::optional<microseconds> startAt;
  if (!live_) {
    // The store reads what its file holds: a position saved a moment ago (the item was
    // just left) may still be on its way there, and is offered once it has landed.
    const std::shared_ptr<state::Preferences> prefs = ref_.read(state::preferencesProvider);
    auto written = prefs->flush();  // made before the co_await: GCC 12 and temporaries
    co_await std::move(written);
    // The user may have left during the flush; without this test the question would open for a
    // closed page.
    if (!self || closed_) co_return;
    const std::optional<milliseconds> stored = WatchProgress::get(*prefs, channel_.id());
    if (stored && services_) {
      auto texts = services_->texts();
      QVariantMap props = ui::confirmProps(texts->continueWatchingQuestion(),
                                           texts->continueWatchingBody(l10n::formatPlaybackTime(*stored)),
                                           texts->continueLabel(), texts->startOver());
      // What played before waits silently behind the question; the answer replaces it.
      // Read again: the state seen before the wait above may have been replaced since.
      state::Ref ref = ref_;
      const std::optional<Channel> behind = ref_.read(globalPlayerProvider).channel;
      // Remembers whether this page did the pausing, so that an item the user had paused is not
      // set playing later.
      const bool pauseBehind = behind && player().player().playing();
      if (pauseBehind) player().pause();
      const QVariant answer = co_await services_->dialogs().open(QStringLiteral("ConfirmDialog"), std::move(props));
      if (!self) {
        // The page went without playing: what was paused plays on.
        if (pauseBehind && ref.mounted()) {
          GlobalPlayerNotifier& control = ref.notifier(globalPlayerProvider);
          // Only the item that was paused is resumed: another may have been put in the player
          // while the question stood open.
          if (control.state().channel && control.state().channel->id() == behind->id()) control.resume();
        }
        co_return;
      }
      // Anything but a plain yes starts over and clears the stored position; a question closed
      // without an answer counts as no, since an invalid QVariant converts to false.
      if (answer.toBool()) {
        startAt = std::chrono::duration_cast<microseconds>(*stored);
      } else {
        try {
          co_await WatchProgress::clear(ref_.read(state::preferencesProvider), channel_.id());
        } catch (const std::exception&) {
        }
        if (!self) co_return;
      }
    }
  }
  // startAt is still empty here for a live item, for a film without a stored position and after
  // the choice to start over.
  PlayOptions options{live_, startAt};
  Channel item = channel_;
  // Set before the wait, because the player can report changes while play() is still running.
  following_ = true;
  co_await player().play(std::move(item), std::move(options));
  if (self) removeOlderPages();
}

// Rows run from the bottom of the stack to the top. With a player page of key 3, a guide and a
// player page of key 7 in that order, page 3 gets true and page 7 false. A page that is no longer
// in the stack gets false.
bool PlayerScreenState::newerPageAbove() const {
  if (!services_) return false;
  const ui::Navigator& nav = services_->navigator();
  bool mine = false;
  for (int row = 0; row < nav.depth(); ++row) {
    const QModelIndex i = nav.index(row);
    if (nav.data(i, ui::Navigator::KeyRole).toInt() == routeKey_)
      mine = true;
    else if (mine && nav.data(i, ui::Navigator::NameRole).toString() == QLatin1String(kRoute))
      return true;
  }
  return false;
}

void PlayerScreenState::updateItemInPlayer() {
  const std::optional<Channel>& playing = ref_.read(globalPlayerProvider).channel;
  const bool now = playing && playing->id() == channel_.id();
  if (now == itemInPlayer_) return;
  itemInPlayer_ = now;
  Q_EMIT itemInPlayerChanged();
}

// A picture that comes out while the player holds this page's item is the item's. One
// already out as the item goes in is not: the player says it takes an item before it
// opens it, and opening drops that picture.
void PlayerScreenState::setPictureOut(bool out) {
  // Only a change from a known "no picture" to "picture" counts. A first report of true is not
  // one, as that picture may belong to an earlier item; _startPlayback() looks at that case
  // itself.
  const bool came = pictureOut_.has_value() && out && !*pictureOut_;
  pictureOut_ = out;
  if (came && itemInPlayer_) takePicture();
}

void PlayerScreenState::takePicture() {
  // The signal goes out once: the flag is not lowered again when the picture goes or the item
  // changes.
  if (ownPicture_) return;
  ownPicture_ = true;
  Q_EMIT ownPictureChanged();
}

void PlayerScreenState::onPlayer(const GlobalPlayerState&, const GlobalPlayerState& after) {
  // Runs on every way out, the early returns included, and after channel_ may have been replaced
  // below, so the comparison is made with the item the page ends up with.
  const auto followed = qScopeGuard([this] { updateItemInPlayer(); });
  if (closed_ || !following_ || !after.channel || after.channel->id() == channel_.id()) return;
  // A newer page put its item in the player: that page takes over and removes this one.
  if (newerPageAbove()) return;
  // The stored channel rather than a recording's relayed copy, so that a recording started
  // here later reads the channel's own address.
  const auto stored = channelWithId(ref_.read(channelsProvider), after.channel->idView());
  channel_ = stored ? *stored : *after.channel;
  live_ = after.isLive;
  // The old item was saved and replaced by the player; the new one is stopped on leaving
  // as any other.
  vodStopped_ = false;
  Q_EMIT channelChanged();
}

// A removed page stops its film if the player still holds that film's id. When both pages show the
// same item, that would stop what has just begun, so the older page is marked as already stopped
// before it is removed.
void PlayerScreenState::removeOlderPages() {
  // One player page at a time. Removed once this one plays, so that an older film page
  // does not stop what this one just started.
  if (activePage_ && activePage_ != this && activePage_->channel_.id() == channel_.id()) activePage_->vodStopped_ = true;
  activePage_ = this;
  if (!services_) return;
  ui::Navigator& nav = services_->navigator();
  // Goes from the top down, since removing a row shifts the ones above it and leaves those still
  // to be visited in place.
  for (int row = nav.depth() - 1; row >= 0; --row) {
    const QModelIndex i = nav.index(row);
    const int key = nav.data(i, ui::Navigator::KeyRole).toInt();
    if (key != routeKey_ && nav.data(i, ui::Navigator::NameRole).toString() == QLatin1String(kRoute)) nav.remove(key);
  }
}

// Also called on each play or pause press, so that the controls stay for a full delay after the
// last use.
void PlayerScreenState::hideControlsAfterDelay() {
  hideTimer_ = clock().singleShot(kHideControlsMs, [this] {
    controlsVisible_ = false;
    Q_EMIT controlsChanged();
  });
}

void PlayerScreenState::toggleControls() {
  controlsVisible_ = !controlsVisible_;
  Q_EMIT controlsChanged();
  if (controlsVisible_) hideControlsAfterDelay();
}

void PlayerScreenState::togglePlayPause(bool playing) {
  if (playing)
    player().pause();
  else
    player().resume();
  hideControlsAfterDelay();
}

// back(), onPopped() and the destructor may all come here for one page; vodStopped_ lets the first
// through and turns the others away. Live items have no position to keep and play on.
void PlayerScreenState::_stopVodPlayback() {
  if (live_ || vodStopped_ || !ref_.mounted()) return;
  vodStopped_ = true;
  try {
    const GlobalPlayerState& s = ref_.read(globalPlayerProvider);
    // The player has moved on to something else, whose position must not be saved under this
    // page's id and which must not be stopped.
    if (s.isLive || !s.channel || s.channel->id() != channel_.id()) return;
    player::MediaPlayer& media = player().player();
    // The save is started and not waited for, as the page may be on its way out. The lambda
    // captures nothing on purpose: parameters are kept in the coroutine's frame, while captures
    // would vanish with the lambda object at the end of this statement. Position and duration are
    // read as arguments, hence before stop() below.
    [](std::shared_ptr<state::Preferences> prefs, QString id, microseconds at, microseconds length) -> QCoro::Task<void> {
      try {
        co_await WatchProgress::save(std::move(prefs), std::move(id), at, length);
      } catch (const std::exception&) {
      }
    }(ref_.read(state::preferencesProvider), channel_.id(), media.position(), media.duration());
    player().stop();
  } catch (...) {
    // Leaving never fails because the position could not be kept.
  }
}

void PlayerScreenState::back() {
  // Set before the stop, so that onPlayer() does not take over another item for a page that is
  // leaving. The pop at the end leads into onPopped(), which finds the film already stopped.
  closed_ = true;
  _stopVodPlayback();
  if (ref_.read(globalPlayerProvider).isFullPlayerOpen) player().setFullPlayerOpen(false);
  if (services_ && isTop()) services_->navigator().pop();
}

void PlayerScreenState::onPopped(int key) {
  if (key != routeKey_) return;
  closed_ = true;
  _stopVodPlayback();
  // The full player counts as closed only when no player page is left in the stack; a newer one
  // may be the reason this one was removed.
  if (!services_ || !services_->navigator().isOpen(QLatin1String(kRoute)))
    if (ref_.read(globalPlayerProvider).isFullPlayerOpen) player().setFullPlayerOpen(false);
  setWindowFullscreen(false);
  inhibitor_.setInhibited(false);
}

bool PlayerScreenState::key(int key) {
  // A page covered by another leaves the keys alone. Escape is taken only in full screen;
  // otherwise false tells the caller that the key was not used.
  if (!isTop()) return false;
  if (key == Qt::Key_F || key == Qt::Key_F11) {
    toggleFullscreen();
    return true;
  }
  if (key == Qt::Key_Escape && windowFullscreen_) {
    setWindowFullscreen(false);
    return true;
  }
  return false;
}

void PlayerScreenState::setWindow(QWindow* window) {
  if (window_ == window) return;
  window_ = window;
  Q_EMIT fullscreenChanged();
}

void PlayerScreenState::setWindowFullscreen(bool on) {
  if (on == windowFullscreen_) return;
  windowFullscreen_ = on;
  if (window_) {
    if (on) {
      // The full-screen bit is masked out, so what is kept is the state to return to: a maximized
      // window comes back maximized, any other as a normal one.
      windowStateBefore_ = window_->windowStates() & ~Qt::WindowFullScreen;
      window_->showFullScreen();
    } else if (windowStateBefore_ & Qt::WindowMaximized) {
      window_->showMaximized();
    } else {
      window_->showNormal();
    }
  }
  Q_EMIT fullscreenChanged();
}

void PlayerScreenState::setVideoPlaying(bool playing) { inhibitor_.setInhibited(playing); }

// Asks the channel list and not channel_, whose copy from the route lacks the mark. A channel no
// longer in the list is no favorite.
bool PlayerScreenState::favorite() {
  const auto c = channelWithId(ref_.read(channelsProvider), channel_.idView());
  return c && c->isFavorite();
}

void PlayerScreenState::toggleFavorite() {
  try {
    ref_.notifier(channelsProvider).toggleFavorite(channel_.id());
  } catch (const std::exception& e) {
    if (services_) services_->snackBar().show(QString::fromUtf8(e.what()), ui::SnackBarQueue::Failure);
  }
}

std::optional<EpgProgram> PlayerScreenState::currentProgram(bool next) {
  const EpgData& guide = ref_.read(epgDataProvider);
  const QDateTime now = clock().now();
  const std::optional<QString> key = guideKeyOf(channel_, ref_.read(activePlaylistIdProvider));
  // The pointer leads into the guide's own data, so the program is copied for the caller.
  const EpgProgram* found = next ? programAfter(guide, key, now) : programOnAir(guide, key, now);
  return found ? std::optional<EpgProgram>(*found) : std::nullopt;
}

QVariantMap PlayerScreenState::program() {
  const auto current = currentProgram(false);
  // With nothing on air the map is empty, even when a later program is known. The two "next"
  // entries are there only when one follows, so readers must expect them to be missing.
  if (!current) return {};
  QVariantMap out{{"title", current->title()},
                  {"duration", current->duration()},
                  {"progress", current->progress(clock().now())}};
  if (const auto next = currentProgram(true)) {
    out["nextTitle"] = next->title();
    out["nextStart"] = next->start.toString(QStringLiteral("HH:mm"));
  }
  return out;
}

QString PlayerScreenState::formatSeconds(double seconds) const {
  // Rounds to whole milliseconds before going to microseconds: 1.2346 seconds become 1235 ms, then
  // 1235000 µs. Negative input reads as 0.
  return l10n::formatPlaybackTime(microseconds(qint64(std::llround(std::max(0.0, seconds) * 1000)) * 1000));
}

QString PlayerScreenState::trackName(const QString& language, const QString& title, int n) {
  if (!services_) return title;
  return trackLabel(language, title, n, *services_->texts());
}

// Gestures.

void PlayerScreenState::doubleTap(double x, double width) {
  if (live_) return;
  player::MediaPlayer& media = player().player();
  const microseconds duration = media.duration();
  // Without a known duration there is no end to clamp to, so the tap does nothing.
  if (duration.count() <= 0) return;
  microseconds step{0};
  // The picture is split in thirds: at a width of 900, a tap left of 300 goes back, one right of
  // 600 goes forward, and the middle does nothing.
  if (x < width / 3)
    step = -kDoubleTapStep;
  else if (x > 2 * width / 3)
    step = kDoubleTapStep;
  else
    return;
  // A step past either end lands on that end; the badge still shows the full step.
  media.seek(clampDuration(media.position() + step, duration));
  seekBadge_ = step.count() < 0 ? QStringLiteral("-10s") : QStringLiteral("+10s");
  Q_EMIT gestureChanged();
  badgeTimer_ = clock().singleShot(kBadgeMs, [this] {
    seekBadge_.reset();
    Q_EMIT gestureChanged();
  });
}

void PlayerScreenState::panStart(double x, double y, double volume) {
  // The values at the start are kept because each update works from them and the whole distance
  // moved, not from the update before, so rounding and clamping do not add up.
  panStart_ = QPointF(x, y);
  verticalPan_.reset();
  panOnRight_.reset();
  volumeAtStart_ = volume;
  brightnessAtStart_ = brightness_;
  positionAtStart_ = player().player().position();
}

void PlayerScreenState::panUpdate(double x, double y, double width, double height) {
  if (!panStart_) return;
  const double dx = x - panStart_->x(), dy = y - panStart_->y();
  if (!verticalPan_) {
    // Too short a move to tell its direction. Once chosen, the axis holds until panEnd(), however
    // the finger wanders; an exact diagonal counts as horizontal.
    if (std::hypot(dx, dy) < kAxisLockPx) return;
    verticalPan_ = std::abs(dy) > std::abs(dx);
    if (*verticalPan_) {
      // The side is where the pan began, so crossing the middle does not switch from volume to
      // brightness.
      panOnRight_ = panStart_->x() > width / 2;
      (*panOnRight_ ? showVolume_ : showBrightness_) = true;
      Q_EMIT gestureChanged();
    }
  }
  if (*verticalPan_) {
    if (height <= 0) return;
    if (*panOnRight_) {
      // Moving up makes dy negative and raises the volume; the full height is worth 100. From 50,
      // a move of 100 up on a height of 400 gives 75. Brightness below works alike on a scale of 0
      // to 1.
      const double volume = std::clamp(volumeAtStart_ - dy / height * 100, 0.0, 100.0);
      player().player().setVolume(volume);
      panVolume_ = volume;
    } else {
      // No system brightness on a desktop: the page dims its picture instead.
      brightness_ = std::clamp(brightnessAtStart_ - dy / height, 0.0, 1.0);
      panBrightness_ = brightness_;
    }
    Q_EMIT gestureChanged();
    return;
  }
  if (live_) {
    // Only remembered here; whether to zap is decided when the finger lifts.
    liveDragDx_ = dx;
    return;
  }
  const microseconds duration = player().player().duration();
  if (duration.count() <= 0 || width <= 0) return;
  // The full width stands for kScrubSpanMs whatever the item's length: at a width of 1000, moving
  // 250 to the left goes back a quarter of that span. The player is not touched until panEnd()
  // seeks, so scrubbing only updates the text.
  const qint64 offsetMs = std::llround(dx / width * double(kScrubSpanMs));
  scrubTarget_ = clampDuration(positionAtStart_ + milliseconds(offsetMs), duration);
  Q_EMIT gestureChanged();
}

void PlayerScreenState::panEnd(double velocityX) {
  // A touch that never passed the axis threshold has no value here and does nothing.
  if (verticalPan_ && !*verticalPan_) {
    if (live_) {
      if (std::abs(velocityX) > kZapFlingPxPerS || std::abs(liveDragDx_) > kZapDragPx) {
        // A fast fling decides by its speed, even against the way dragged before; a slow release
        // goes by the distance. To the right means the previous channel (-1), to the left the next
        // one (+1).
        const double direction = std::abs(velocityX) > kZapFlingPxPerS ? velocityX : liveDragDx_;
        zapDelta(direction >= 0 ? -1 : +1);
      }
    } else if (scrubTarget_) {
      player().player().seek(*scrubTarget_);
    }
  }
  liveDragDx_ = 0;
  panStart_.reset();
  verticalPan_.reset();
  panOnRight_.reset();
  scrubTarget_.reset();
  Q_EMIT gestureChanged();
  // The volume and brightness indicators stay a moment after the finger lifts, so the last value
  // can be read.
  indicatorTimer_ = clock().singleShot(kIndicatorMs, [this] {
    showVolume_ = false;
    showBrightness_ = false;
    Q_EMIT gestureChanged();
  });
}

QString PlayerScreenState::scrubText() {
  if (!scrubTarget_) return {};
  return l10n::formatPlaybackTime(*scrubTarget_) + QStringLiteral(" / ") +
         l10n::formatPlaybackTime(player().player().duration());
}

const ChannelList& PlayerScreenState::zapList() {
  // The ten-foot player's list too: the active playlist's channels of the group, sorted.
  return zapList_.read(ref_, groupKeyOf(channel_));
}

void PlayerScreenState::zapDelta(int delta) {
  // A film page has no neighbours to zap to. For a live one, no target means that nothing changes.
  if (!live_) return;
  if (const auto target = zapTarget(zapList(), channel_.idView(), delta)) playChannel(target->id());
}

void PlayerScreenState::playChannel(const QString& channelId) {
  if (channelId == channel_.id() || !services_) return;
  const std::shared_ptr<Channel> found = channelWithId(ref_.read(channelsProvider), channelId);
  if (!found) return;
  QPointer<PlayerScreenState> self(this);
  // Built before the await: GCC 12 destroys temporaries of a co_await expression twice.
  std::function<void()> action = [self, ch = *found] {
    if (!self) return;
    // Changed before play(), so that onPlayer() finds the new item's id equal to the page's own
    // and does not treat it as one that came from elsewhere.
    self->channel_ = ch;
    Q_EMIT self->channelChanged();
    self->player().play(ch, PlayOptions{true, std::nullopt});
  };
  // Zapping into an adult group asks for the PIN as a tap on the channel would.
  services_->guardAdultContent(found->group(), std::move(action));
}

// Sheets and overflow actions.

QObject* PlayerScreenState::openChannelSheet(QObject* sheet) {
  const ChannelList list = zapList();
  if (list.empty()) return nullptr;
  // The sheet is the model's parent, so the model goes when the sheet does. It is built from the
  // guide and the time of this moment. An empty list gives null above.
  return new ZapListModel(list, channel_.id(), ref_.read(epgDataProvider), clock().now(), sheet);
}

int PlayerScreenState::channelSheetOffset(QObject* model) const {
  auto* m = qobject_cast<ZapListModel*>(model);
  const int i = m ? m->currentIndex() : -1;
  // Leaves three rows visible above the current channel: index 10 scrolls by 7 rows. The first
  // four rows, an unknown channel and a foreign model give 0.
  return i > 3 ? (i - 3) * kSheetRowPx : 0;
}

bool PlayerScreenState::recording() { return ref_.read(recorderProvider).active.has_value(); }

QCoro::Task<void> PlayerScreenState::_toggleRecording() {
  QPointer<PlayerScreenState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  if (!services) co_return;
  RecorderNotifier& recorder = ref_.notifier(recorderProvider);
  if (!recording()) {
    QString failure;
    // Tells onRecorder(), which may hear of the start during the wait, that the user asked for it,
    // so that the start is not announced twice.
    recordingByHand_ = true;
    try {
      Channel item = channel_;
      co_await recorder.startNow(std::move(item));
    } catch (const RecorderError& e) {
      // A RecorderError brings a text that is shown as it is; any other exception is worded by
      // recordErrorMsg() below.
      failure = e.message();
    } catch (const std::exception& e) {
      failure = services->texts()->recordErrorMsg(QString::fromUtf8(e.what()));
    }
    if (!self || !services) co_return;
    recordingByHand_ = false;
    if (failure.isEmpty())
      services->snackBar().show(services->texts()->recordingStartedMsg(channel_.title()), ui::SnackBarQueue::Failure,
                                kRecordStartedMs);
    else
      services->snackBar().show(failure);
    Q_EMIT recorderChanged();
    co_return;
  }
  // Read before the stop, because it is needed afterwards to ask whether this very recording was
  // kept.
  const QString id = ref_.read(recorderProvider).active->id;
  co_await recorder.stop();
  if (!self || !services) co_return;
  // A clip the recorder threw away has its own message (lastError); only a kept one is saved.
  if (ref_.read(recorderProvider).kept(id)) services->snackBar().show(services->texts()->recordingSavedMsg());
  Q_EMIT recorderChanged();
}

void PlayerScreenState::onRecorder(const RecorderState& before, const RecorderState& after) {
  // Compares only whether a recording is active, so a change within a running one sends no signal.
  if (before.active.has_value() != after.active.has_value()) Q_EMIT recorderChanged();
  if (!services_) return;
  // A recording this page did not start (a schedule that came due) plays its channel
  // here: the user is told which.
  if (!before.active && after.active && !recordingByHand_ && !closed_ && !newerPageAbove()) {
    const QString text = services_->texts()->recordingStartedMsg(after.active->channelName);
    services_->snackBar().show(text, ui::SnackBarQueue::Failure, kRecordStartedMs);
  }
  RecorderNotifier& recorder = ref_.notifier(recorderProvider);
  // Each is shown once: cleared in the recorder before it is shown.
  if (after.lastError && after.lastError != before.lastError) {
    const QString text = *after.lastError;
    // Clearing changes the recorder's state, which this listener is just being told of, so it is
    // put off to the event loop. The text is copied for that, as the state passed in may be gone
    // by then, and with this page as context the call is dropped if the page is destroyed first.
    QMetaObject::invokeMethod(this, [this, text] {
      ref_.notifier(recorderProvider).clearError();
      if (services_) services_->snackBar().show(text, ui::SnackBarQueue::Failure, kRecorderErrorMs);
    }, Qt::QueuedConnection);
  }
  if (after.lastNotice && after.lastNotice != before.lastNotice) {
    const QString text = *after.lastNotice;
    QMetaObject::invokeMethod(this, [this, text] {
      ref_.notifier(recorderProvider).clearNotice();
      if (services_) services_->snackBar().show(text, ui::SnackBarQueue::Neutral, kRecorderNoticeMs);
    }, Qt::QueuedConnection);
  }
  (void)recorder;
}

bool PlayerScreenState::sleepSet() { return player().sleepMinutes().has_value(); }

int PlayerScreenState::sleepMinutes() { return player().sleepMinutes().value_or(0); }

QString PlayerScreenState::sleepChip() {
  const auto& end = ref_.read(sleepTimerEndsProvider);
  if (!end) return {};
  // Uses the same rounding as the heading, so the two agree on the minutes left.
  const qint64 m = sleepMinutesLeft(clock().now(), *end);
  return m <= 0 ? QString() : QString::number(m) + u'm';
}

QString PlayerScreenState::sleepHeading() {
  if (!services_) return {};
  auto texts = services_->texts();
  const auto end = player().sleepEndsAt();
  if (!end) return texts->sleepTimer();
  return texts->sleepTimerRemaining(int(sleepMinutesLeft(clock().now(), *end)));
}

void PlayerScreenState::setSleepTimer(int minutes) {
  // Zero or a negative number switches the timer off.
  player().setSleepTimer(minutes > 0 ? std::optional<int>(minutes) : std::nullopt);
  Q_EMIT sleepChanged();
}

void PlayerScreenState::setGuideAvailable(bool on) {
  if (guideAvailable_ == on) return;
  guideAvailable_ = on;
  Q_EMIT channelChanged();
}

void PlayerScreenState::openGuide() {
  if (services_ && guideAvailable_) services_->navigator().push(QStringLiteral("channelGuide"), {{"channelId", channel_.id()}});
}

QObject* PlayerScreenState::newCastSheet(QObject* sheet) {
  // The sheet owns the new state, which begins its search at once. It gets a copy of the channel
  // shown now, so a later zap does not change what is cast.
  return services_ ? new CastDeviceSheetState(ref_, services_, channel_, sheet) : nullptr;
}

}  // namespace oskelu::features

#include "moc_player_screen_state.cpp"
