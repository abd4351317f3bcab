/*
 * Drives the native player by channel messages and folds what it reports into one published
 * TvPlayerState. play() hands over an address, at once when the full player is open, otherwise
 * when the surface attaches or a short wait ends; from then on events arrive through _onEvent. A
 * live item's errors and ends, and long buffering of either kind, draw on one back-off count,
 * which decides between another attempt and giving up. Coroutines that use the notifier after a
 * wait take a Ref first and check mounted() afterwards, as it may be gone by then.
 */
#include "core/providers/tv_player.h"

#include <QMetaType>
#include <QVariantMap>
#include <QtDebug>

#include "core/services/watch_progress.h"
#include "core/state/preferences.h"
#include "engine/messenger.h"

namespace oskelu::core {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;

TvPlayerState TvPlayerState::copyWith(Changes c) const {
  TvPlayerState next = *this;
  // The changes come in by value, so the channel can be moved out of them. An empty optional here
  // leaves the old channel in place.
  if (c.channel) next.channel = std::move(c.channel);
  if (c.isFullPlayerOpen) next.isFullPlayerOpen = *c.isFullPlayerOpen;
  if (c.isPlaying) next.isPlaying = *c.isPlaying;
  if (c.isBuffering) next.isBuffering = *c.isBuffering;
  if (c.isLive) next.isLive = *c.isLive;
  if (c.failed) next.failed = *c.failed;
  if (c.givenUp) next.givenUp = *c.givenUp;
  if (c.pictureShown) next.pictureShown = *c.pictureShown;
  return next;
}

const state::Provider<QPointer<engine::Messenger>> tvMessengerProvider{
    [](state::Ref) { return QPointer<engine::Messenger>(engine::applicationMessenger()); }, "tvMessenger"};

namespace {

const QString kMedia3 = QString::fromLatin1(kMedia3Channel);

// A null may arrive as an invalid variant, as for a missing map key, or as one holding nullptr;
// both count as no value.
bool isNull(const QVariant& v) { return !v.isValid() || v.metaType().id() == QMetaType::Nullptr; }

// Bool and text are left out on purpose, though QVariant could convert them: an answer of true or
// "12" must not pass for a position.
bool isNumber(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong:
      return true;
    default:
      return false;
  }
}

bool isText(const QVariant& v) { return v.metaType().id() == QMetaType::QString; }

// The type is checked first because QVariant::toBool() would also take a text such as "yes" for
// true.
bool isTrue(const QVariant& v) { return v.metaType().id() == QMetaType::Bool && v.toBool(); }

// A map in either of the forms a channel may carry.
std::optional<QVariantMap> asMap(const QVariant& v) {
  if (v.metaType().id() == QMetaType::QVariantMap) return v.toMap();
  if (v.metaType().id() == QMetaType::QVariantHash) {
    QVariantMap m;
    const QVariantHash h = v.toHash();
    // Copied into a map, so that callers have one type to look keys up in.
    for (auto it = h.cbegin(); it != h.cend(); ++it) m.insert(it.key(), it.value());
    return m;
  }
  return std::nullopt;
}

// Thrown while one track entry is read and caught in getTracks(). It does not derive from
// std::exception, so the other handlers in this code would not catch it.
struct MalformedTrack {};

// Missing and null both give none; a value of another type rejects the entry.
std::optional<QString> optionalText(const QVariant& v) {
  if (isNull(v)) return std::nullopt;
  if (!isText(v)) throw MalformedTrack{};
  return v.toString();
}

// Group, track and type are required, language and label may be absent, and selected counts only
// as a real true. A track number of 0.7 becomes 0.
TvTrack trackFrom(const QVariant& entry) {
  const auto map = asMap(entry);
  if (!map) throw MalformedTrack{};
  const QVariant group = map->value(QStringLiteral("group"));
  const QVariant track = map->value(QStringLiteral("track"));
  const QVariant type = map->value(QStringLiteral("type"));
  if (!isNumber(group) || !isNumber(track) || !isText(type)) throw MalformedTrack{};
  TvTrack t;
  // Fractions are dropped, as an integer conversion of a number does.
  t.group = static_cast<int>(group.toDouble());
  t.track = static_cast<int>(track.toDouble());
  t.type = type.toString();
  t.language = optionalText(map->value(QStringLiteral("language")));
  t.label = optionalText(map->value(QStringLiteral("label")));
  t.selected = isTrue(map->value(QStringLiteral("selected")));
  return t;
}

}  // namespace

TvPlayerNotifier::TvPlayerNotifier(state::Ref ref)
    : Notifier(ref, TvPlayerState{}),
      clock_(ref.read(state::clockProvider)),
      messenger_(ref.read(tvMessengerProvider)),
      context_(std::make_unique<QObject>()) {
  // Without a messenger there is no subscription, and the state changes only through the
  // notifier's own methods.
  if (messenger_) {
    eventSubscription_ = messenger_->listen(
        QString::fromLatin1(kMedia3EventsChannel), {}, context_.get(),
        [this](const QVariant& event) { _onEvent(event); },
        [](const engine::MethodResult&) {});  // stream errors, and no stream at all, are ignored
  }
  // Not awaited, as a constructor cannot wait; it goes on in the background and catches the
  // standard exceptions itself.
  _restoreVideoSettings();
}

// Also covers an owner that has already called dispose(): the second run returns at once.
TvPlayerNotifier::~TvPlayerNotifier() { dispose(); }

// None means the call failed. A success that carries a null still gives a filled optional, which
// is what lets _sendThenStore tell "taken, nothing to say" from "refused". Nothing after the wait
// touches the notifier, so it may end in the meantime.
QCoro::Task<std::optional<QVariant>> TvPlayerNotifier::call(const char* name, QVariant argument) {
  const QString method = QString::fromLatin1(name);
  QPointer<engine::Messenger> messenger = messenger_;
  if (!messenger) co_return std::nullopt;
  const engine::MethodResult r = co_await messenger->invokeMethod(kMedia3, method, argument);
  if (!r.isSuccess()) co_return std::nullopt;
  co_return r.value();
}

// With no messenger the message is dropped, not kept for later.
void TvPlayerNotifier::send(const QString& method, const QVariant& argument) {
  if (messenger_) messenger_->sendMethod(kMedia3, method, argument, {});
}

// Failure, null and a non-number all come back as 0, so callers cannot tell them from a real zero.
QCoro::Task<qint64> TvPlayerNotifier::askMilliseconds(const char* method) {
  const auto value = co_await call(method);
  if (!value || !isNumber(*value)) co_return 0;
  const int type = value->metaType().id();
  // Cast rather than converted: toLongLong() would round 12.9 up to 13, while the cast gives 12.
  if (type == QMetaType::Double || type == QMetaType::Float) co_return static_cast<qint64>(value->toDouble());
  co_return value->toLongLong();
}

// Sends the stored values straight through call(), so nothing is written back and highBufferMode_
// stays false even when the stored profile is "high".
QCoro::Task<void> TvPlayerNotifier::_restoreVideoSettings() {
  state::Ref self = ref();
  try {
    auto prefs = self.read(state::preferencesProvider);
    if (auto mode = prefs->getString(kTvResizeModePreference)) {
      // A native side that did not take the mode is not sent the profile either.
      if (!co_await call("setResizeMode", *mode)) co_return;
      if (!self.mounted()) co_return;
    }
    if (auto profile = prefs->getString(kTvBufferProfilePreference))
      co_await call("setBufferProfile", *profile);
  } catch (const std::exception& e) {
    qWarning("TV video settings not restored: %s", e.what());
  }
}

// Returns before asking anything when stopped or live, so only on-demand items get a saved
// position. The watchdog calls it without waiting; play() and stop() wait for it.
QCoro::Task<void> TvPlayerNotifier::_savePendingProgress() {
  state::Ref self = ref();
  if (!state().channel || state().isLive) co_return;
  // Copied before the first wait: while the answers are on their way another channel may be
  // published, and the position must go under the item it was asked for.
  const QString id = state().channel->id();
  const qint64 position = co_await askMilliseconds("position");
  if (!self.mounted()) co_return;
  const qint64 duration = co_await askMilliseconds("duration");
  if (!self.mounted()) co_return;
  try {
    co_await WatchProgress::save(self.read(state::preferencesProvider), id,
                                 duration_cast<microseconds>(milliseconds(position)),
                                 duration_cast<microseconds>(milliseconds(duration)));
  } catch (const std::exception& e) {
    qWarning("TV watch position not saved: %s", e.what());
  }
}

// Runs unawaited beside play(), so it takes its arguments by value to own them across the waits.
QCoro::Task<void> TvPlayerNotifier::_saveLastChannel(QString channelId, std::optional<QString> originGroup) {
  state::Ref self = ref();
  try {
    auto prefs = self.read(state::preferencesProvider);
    co_await prefs->setString(kTvLastChannelPreference, channelId);
    // With no group the old key is removed; otherwise the new channel would be paired with the
    // group of an earlier one.
    if (originGroup && !originGroup->isEmpty())
      co_await prefs->setString(kTvLastOriginGroupPreference, *originGroup);
    else
      co_await prefs->remove(kTvLastOriginGroupPreference);
  } catch (const std::exception& e) {
    qWarning("TV last channel not saved: %s", e.what());
  }
}

// Starts an item. The order matters: retry state is cleared, the old item's position saved, the
// address sent if the player is open, the new state published, and only then the native answer
// awaited. Retry state goes first so that a reconnect set up for the old item cannot fire during
// the save.
QCoro::Task<void> TvPlayerNotifier::play(Channel channel, TvPlayOptions options) {
  state::Ref self = ref();
  reconnecting_ = false;
  reconnectTimer_.cancel();
  backoff_.reset();
  idleTicks_ = 0;
  userPaused_ = false;
  pendingSeek_.reset();
  lastOriginGroup_ = options.originGroup;

  // The native player is asked while it still has the old item and the state still names it.
  co_await _savePendingProgress();
  if (!self.mounted()) co_return;

  // Read before the new channel is published. Playing the same channel again keeps the earlier id,
  // and an on-demand item does not change it.
  if (options.isLive && state().channel && state().channel->id() != channel.id())
    previousChannelId_ = state().channel->id();

  // Remembered now, because publish() below sets the flag to true whatever it was.
  const bool wasOpen = state().isFullPlayerOpen;
  // Both are taken before the channel is moved into the state.
  const QString id = channel.id();
  const QString url = channel.streamUrl();
  if (options.isLive) send(QStringLiteral("cancelPreload"));
  // An open player gets the new address at once, ahead of the screen's redraw: the
  // picture is what the user waits for. Its events come on later turns, after the
  // state below is out.
  QPointer<engine::Messenger> messenger = messenger_;
  // Holds the call already under way, so that it can be awaited after the state is out.
  std::optional<QCoro::Task<engine::MethodResult>> loading;
  if (wasOpen && messenger) loading.emplace(messenger->invokeMethodNow(kMedia3, QStringLiteral("setUrl"), url));
  // isPlaying and isBuffering are left as they were for the item before, until the native side
  // reports anew.
  publish(state().copyWith({.channel = std::move(channel),
                            .isFullPlayerOpen = true,
                            .isLive = options.isLive,
                            .failed = false,
                            .givenUp = false,
                            .pictureShown = false}));

  if (options.isLive) {
    _saveLastChannel(id, options.originGroup);
  } else {
    try {
      // Set before the wait below, so that a "ready" arriving during it already finds the
      // position.
      pendingSeek_ = WatchProgress::get(*self.read(state::preferencesProvider), id);
    } catch (const std::exception& e) {
      qWarning("TV resume position not read: %s", e.what());
    }
  }

  if (loading) {
    co_await *loading;
    if (!self.mounted()) co_return;
  } else if (!wasOpen) {
    // The player is only now opening. The address waits for "surfaceAttached", and the timer sends
    // it after 250 ms if that has not come.
    pendingUrl_ = url;
    surfaceWaitTimer_ = clock().singleShot(kSurfaceWaitMs, [this] { _flushPendingUrl(); });
  }
  _startWatchdog();
}

// Reached from the surface event and from the timer. Whichever comes first takes the address; the
// other finds none, so it goes out once.
void TvPlayerNotifier::_flushPendingUrl() {
  surfaceWaitTimer_.cancel();
  if (!pendingUrl_) return;
  const QString url = *pendingUrl_;
  pendingUrl_.reset();
  send(QStringLiteral("setUrl"), url);
}

QCoro::Task<void> TvPlayerNotifier::stop() {
  state::Ref self = ref();
  watchdogTimer_.cancel();
  // An address still held for the surface would restart what the user just stopped.
  surfaceWaitTimer_.cancel();
  pendingUrl_.reset();
  // Asked before "stop" goes out, while the native player still has the item.
  co_await _savePendingProgress();
  if (!self.mounted()) co_return;
  send(QStringLiteral("stop"));
  // A fresh state, since copyWith cannot clear the channel. A reconnect still waiting will then
  // find no channel and send nothing.
  publish(TvPlayerState{});
}

void TvPlayerNotifier::pause() {
  // Keeps the watchdog and a waiting reconnect from starting playback again; isPlaying itself
  // changes when the native side reports it.
  userPaused_ = true;
  send(QStringLiteral("pause"));
}

void TvPlayerNotifier::resume() {
  userPaused_ = false;
  idleTicks_ = 0;
  // A failed item needs its back-off cleared and its address set again, which "play" alone would
  // not do.
  if (state().failed) return retry();
  if (state().isLive && state().channel)
    send(QStringLiteral("setUrl"), state().channel->streamUrl());  // back to the live edge
  else
    send(QStringLiteral("play"));
}

// Goes by the reported isPlaying, not by userPaused_: two presses before a report comes both send
// "pause". Unlike resume(), it sends "play" for a live channel too.
void TvPlayerNotifier::togglePlayPause() {
  if (state().failed) return retry();
  if (!state().isPlaying) {
    userPaused_ = false;
    send(QStringLiteral("play"));
  } else {
    userPaused_ = true;
    send(QStringLiteral("pause"));
  }
}

QCoro::Task<void> TvPlayerNotifier::seekTo(microseconds position) {
  // The cast drops part milliseconds: 12'345'999 microseconds go out as 12'345.
  co_await call("seekTo", QVariant::fromValue<qint64>(duration_cast<milliseconds>(position).count()));
}

QCoro::Task<milliseconds> TvPlayerNotifier::getPosition() {
  co_return milliseconds(co_await askMilliseconds("position"));
}

QCoro::Task<milliseconds> TvPlayerNotifier::getDuration() {
  co_return milliseconds(co_await askMilliseconds("duration"));
}

// Gives an empty list on failure, on null, on an answer that is no list, and when a single entry
// is malformed: half a list is never returned.
QCoro::Task<std::vector<TvTrack>> TvPlayerNotifier::getTracks() {
  const auto answer = co_await call("getTracks");
  std::vector<TvTrack> tracks;
  if (!answer || isNull(*answer)) co_return tracks;
  if (answer->metaType().id() != QMetaType::QVariantList) co_return tracks;
  try {
    for (const QVariant& entry : answer->toList()) tracks.push_back(trackFrom(entry));
  } catch (const MalformedTrack&) {
    tracks.clear();
  }
  co_return tracks;
}

QCoro::Task<void> TvPlayerNotifier::setTrack(TvTrack track) {
  const QVariantMap address{{QStringLiteral("group"), track.group}, {QStringLiteral("track"), track.track}};
  co_await call("setTrack", address);
}

QCoro::Task<void> TvPlayerNotifier::disableSubtitles() { co_await call("disableTextTrack"); }

// The preference is written only once the native side took the value.
QCoro::Task<void> TvPlayerNotifier::_sendThenStore(const char* method, QString value, const char* key) {
  // method and key are used as plain pointers, key even after the waits, so pass literals or
  // constants.
  state::Ref self = ref();
  if (!co_await call(method, value)) co_return;
  if (!self.mounted()) co_return;
  try {
    co_await self.read(state::preferencesProvider)->setString(QString::fromLatin1(key), value);
  } catch (const std::exception& e) {
    qWarning("TV preference %s not stored: %s", key, e.what());
  }
}

QCoro::Task<void> TvPlayerNotifier::setResizeMode(QString mode) {
  co_await _sendThenStore("setResizeMode", mode, kTvResizeModePreference);
}

QCoro::Task<void> TvPlayerNotifier::setBufferProfile() {
  co_await _sendThenStore("setBufferProfile", QStringLiteral("high"), kTvBufferProfilePreference);
}

// Stored under the same key as "high", so the next start restores whichever profile was taken
// last.
QCoro::Task<void> TvPlayerNotifier::_stepDownBuffer() {
  co_await _sendThenStore("setBufferProfileLazy", QStringLiteral("medium"), kTvBufferProfilePreference);
}

QCoro::Task<void> TvPlayerNotifier::preloadChannel(QString url) { co_await call("preload", url); }

QCoro::Task<void> TvPlayerNotifier::cancelPreload() { co_await call("cancelPreload"); }

QCoro::Task<bool> TvPlayerNotifier::recordStart(QString path) {
  const auto answer = co_await call("recordStart", path);
  // An answer of another type, such as a number, counts as not recording.
  co_return answer && isTrue(*answer);
}

QCoro::Task<void> TvPlayerNotifier::recordStop() { co_await call("recordStop"); }

// The next play() reads this flag to choose between sending the address at once and holding it for
// the surface.
void TvPlayerNotifier::setFullPlayerOpen(bool open) { publish(state().copyWith({.isFullPlayerOpen = open})); }

// Replaces a running timer; none just cancels it.
void TvPlayerNotifier::setSleepTimer(std::optional<int> minutes) {
  sleepTimer_.cancel();
  sleepMinutes_ = minutes;
  sleepEndsAt_.reset();
  if (!minutes) return;
  // Widened before multiplying, so the product is not bound to int: 30 minutes give 1'800'000 ms.
  const qint64 delay = qint64(*minutes) * 60'000;
  sleepEndsAt_ = QDateTime::fromMSecsSinceEpoch(clock().nowMs() + delay);
  sleepTimer_ = clock().singleShot(delay, [this] {
    // Cleared when the timer fires, so the getters no longer show a timer that has run out.
    sleepMinutes_.reset();
    sleepEndsAt_.reset();
    stop();  // a TV stops, where the desktop only pauses
  });
}

// Cancels the timers and ends the subscription before the context its deliveries hang on. The
// closing cancelPreload still needs messenger_, which stays until the notifier itself is gone.
void TvPlayerNotifier::dispose() {
  if (disposed_) return;
  disposed_ = true;
  watchdogTimer_.cancel();
  sleepTimer_.cancel();
  reconnectTimer_.cancel();
  eventSubscription_.reset();
  context_.reset();
  surfaceWaitTimer_.cancel();
  send(QStringLiteral("cancelPreload"));
}

QCoro::Task<void> TvPlayerNotifier::_forgetProgress(QString channelId) {
  state::Ref self = ref();
  try {
    co_await WatchProgress::clear(self.read(state::preferencesProvider), channelId);
  } catch (const std::exception& e) {
    qWarning("TV watch position not cleared: %s", e.what());
  }
}

void TvPlayerNotifier::_onEvent(const QVariant& event) {
  const auto map = asMap(event);
  // An event that is not a map is ignored; an unknown name falls through the chain below and
  // changes nothing.
  if (!map) return;
  const QString name = map->value(QStringLiteral("event")).toString();
  const QVariant value = map->value(QStringLiteral("value"));
  if (name == QLatin1String("surfaceAttached")) {
    _flushPendingUrl();
  } else if (name == QLatin1String("firstFrame")) {
    // Said of an address: one of an item asked for before this one changes nothing.
    reportsPictures_ = true;
    // A "firstFrame" without an address does no more than set the flag above. The last test avoids
    // publishing the same picture twice.
    if (isText(value) && state().channel && value.toString() == state().channel->streamUrl() && !state().pictureShown)
      publish(state().copyWith({.pictureShown = true}));
  } else if (name == QLatin1String("playing")) {
    const bool playing = isTrue(value);
    // A report of not playing leaves failed and givenUp as they are; only playing clears them.
    const auto cleared = playing ? std::optional(false) : std::nullopt;
    // Playing stands for a picture only while no "firstFrame" has ever come, and only with a
    // channel to show.
    const auto picture = playing && !reportsPictures_ && state().channel ? std::optional(true) : std::nullopt;
    publish(state().copyWith({.isPlaying = playing, .failed = cleared, .givenUp = cleared, .pictureShown = picture}));
  } else if (name == QLatin1String("state")) {
    if (!isText(value)) return;
    const QString s = value.toString();
    const bool buffering = s == QLatin1String("buffering");
    // Checked before publish(), which overwrites the old flags. Only a change from undisturbed
    // playing counts, so a repeated "buffering" is one rebuffer.
    if (buffering && state().isPlaying && !state().isBuffering) _onRebuffer();
    publish(state().copyWith({.isBuffering = buffering}));
    if (s == QLatin1String("ready") && pendingSeek_) {
      const milliseconds at = *pendingSeek_;
      // Cleared before seeking, so that a later "ready" does not throw the viewer back to the
      // stored position.
      pendingSeek_.reset();
      seekTo(duration_cast<microseconds>(at));
    } else if (s == QLatin1String("ended")) {
      // An on-demand item has been watched through, so its position is forgotten. A live stream
      // has no end of its own, so there the event is treated as a break.
      if (!state().isLive) {
        if (state().channel) _forgetProgress(state().channel->id());
      } else {
        _reconnect();
      }
    }
  } else if (name == QLatin1String("error")) {
    // Shown on screen until the item plays; a live channel is still tried again.
    if (state().channel) publish(state().copyWith({.failed = true}));
    // An on-demand item stays failed until it plays or the viewer acts.
    if (state().isLive) _reconnect();
  }
}

void TvPlayerNotifier::_reconnect() {
  // One reconnect at a time: an "error" and an "ended" for the same break count as one failure.
  if (!state().channel || reconnecting_ || userPaused_ || backoff_.gaveUp()) return;
  // Gives the next wait, or none when the attempts are used up. From 1000 ms the waits run 1, 2, 4
  // and 8 seconds, and the fifth failure in a row gives up.
  const std::optional<qint64> delay = backoff_.failed(kReconnectDelayMs);
  if (!delay) return _giveUp();
  reconnecting_ = true;
  const QString id = state().channel->id();
  reconnectTimer_ = clock().singleShot(*delay, [this, id] {
    reconnecting_ = false;
    // Checked again on firing, as the viewer may have paused, stopped or changed the channel
    // during the wait.
    if (state().channel && state().channel->id() == id && !userPaused_) send(QStringLiteral("retry"));
  });
}

// Once here, backoff_.gaveUp() holds off both _reconnect() and the watchdog until play() or
// retry() resets the back-off.
void TvPlayerNotifier::_giveUp() {
  reconnectTimer_.cancel();
  reconnecting_ = false;
  idleTicks_ = bufferingTicks_ = 0;
  // The native player lets go of the provider; the screen shows why nothing plays.
  send(QStringLiteral("stop"));
  publish(state().copyWith({.isPlaying = false, .isBuffering = false, .failed = true, .givenUp = true}));
}

// Clears what _giveUp() and a pause leave behind, then sets the address again. It serves live and
// on-demand items alike.
void TvPlayerNotifier::retry() {
  userPaused_ = false;
  reconnecting_ = false;
  reconnectTimer_.cancel();
  backoff_.reset();
  idleTicks_ = bufferingTicks_ = 0;
  if (!state().channel) return;
  // Started afresh: what the surface still holds is the attempt before.
  publish(state().copyWith({.failed = false, .givenUp = false, .pictureShown = false}));
  send(QStringLiteral("setUrl"), state().channel->streamUrl());
}

void TvPlayerNotifier::_startWatchdog() {
  // play() comes here for each item, so the old timer goes first; two would count ticks at double
  // speed.
  watchdogTimer_.cancel();
  bufferingTicks_ = 0;
  watchdogTimer_ = clock().periodic(kWatchdogMs, [this] { _onWatchdogTick(); });
}

// Runs every 3 seconds. An on-demand item has its position saved while it plays and is checked for
// stuck buffering; a live one is also started when idle and may have its buffer stepped down.
void TvPlayerNotifier::_onWatchdogTick() {
  // A failed item is still retried on its back-off; only a given-up one is let be.
  if (!state().channel || backoff_.gaveUp()) return;
  backoff_.tick(state().isPlaying && !state().isBuffering);
  if (!state().isLive) {
    if (state().isPlaying) _savePendingProgress();
    _checkStuckBuffering();
    return;
  }
  // A paused live channel is left alone, and its counts start from zero once it is resumed.
  if (userPaused_) {
    idleTicks_ = 0;
    bufferingTicks_ = 0;
    return;
  }
  // True means the address has just been sent again or the channel given up, so nothing more is
  // done this tick.
  if (_checkStuckBuffering()) return;
  if (!state().isPlaying && !state().isBuffering) {
    // A reconnect waiting out its back-off is not hurried.
    if (++idleTicks_ >= kIdleTicks && !reconnecting_) {
      idleTicks_ = 0;
      // Two idle ticks in a row, about 6 seconds, with no reconnect waiting.
      send(QStringLiteral("play"));
    }
  } else {
    idleTicks_ = 0;
  }
  _maybeStepDownBuffer();
}

// Returns true when it acted, by asking again or by giving up. Ten buffering ticks in a row, 30
// seconds, make an item stuck; one tick without buffering starts the count over.
bool TvPlayerNotifier::_checkStuckBuffering() {
  if (!state().isBuffering || userPaused_) {
    bufferingTicks_ = 0;
    return false;
  }
  if (++bufferingTicks_ < kStuckBufferingTicks) return false;
  bufferingTicks_ = 0;
  if (!state().channel) return false;
  // Set again at once (it waited ten ticks already), but counted: a channel that never
  // gets out of buffering is given up too.
  if (!backoff_.failed(0)) {
    // Reached when failed() gives none. A wait of 0 is still a filled optional and goes on to the
    // next attempt.
    _giveUp();
    return true;
  }
  if (!state().isLive)
    send(QStringLiteral("retry"));
  else
    send(QStringLiteral("setUrl"), state().channel->streamUrl());
  return true;
}

// Counts live rebuffers in a sliding window of 120 seconds and switches to the high profile at the
// third. Rebuffers at 0, 60 and 120 s are enough, since an age of exactly 120'000 ms stays in the
// window.
void TvPlayerNotifier::_onRebuffer() {
  if (!state().isLive) return;
  const qint64 now = clock().nowMs();
  // Moved on in high mode too, so that each new rebuffer restarts the calm period.
  lastRebufferAt_ = now;
  if (highBufferMode_) return;
  rebufferTimes_.push_back(now);
  while (!rebufferTimes_.empty() && now - rebufferTimes_.front() > kRebufferWindowMs) rebufferTimes_.pop_front();
  if (int(rebufferTimes_.size()) >= kRebuffersForHigh) {
    // Set before the unawaited call, so a rebuffer during it does not switch again.
    highBufferMode_ = true;
    rebufferTimes_.clear();
    setBufferProfile();
  }
}

// Steps down after 600 seconds without a rebuffer, if the channel is playing at that tick.
// Clearing the flag and the times lets a later run of rebuffers switch to high again.
void TvPlayerNotifier::_maybeStepDownBuffer() {
  if (!highBufferMode_ || !lastRebufferAt_) return;
  if (!state().isLive || !state().isPlaying || state().isBuffering) return;
  if (clock().nowMs() - *lastRebufferAt_ < kCalmForMediumMs) return;
  highBufferMode_ = false;
  rebufferTimes_.clear();
  lastRebufferAt_.reset();
  _stepDownBuffer();
}

const state::NotifierProvider<TvPlayerNotifier> tvPlayerProvider{
    [](state::Ref ref) { return std::make_unique<TvPlayerNotifier>(ref); }, "tvPlayer"};

}  // namespace oskelu::core
