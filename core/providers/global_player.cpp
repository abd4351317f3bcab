#include "core/providers/global_player.h"

#include <algorithm>
#include <exception>

#include "core/providers/session_values.h"
#include "core/services/watch_progress.h"
#include "core/state/preferences.h"
#include "engine/messenger.h"
#include "player/app_lifecycle.h"
#include "player/mpv_controller.h"

namespace oskelu::core {

using std::chrono::microseconds;

std::vector<EngineOption> engineOptions(bool isTV) {
  std::vector<EngineOption> rows{
      {"hwdec", "mediacodec-copy"},
      {"hwdec-codecs", "h264,hevc,mpeg2video,vp8,vp9,av1"},
      // The engine resumes a reply cut short only where the server can go on at the byte it
      // stopped at (a known length and ranges): that needs progress at each step. For a
      // reply without a length (a live stream, a page) "reconnect_streamed" and the
      // reconnects at an end or a network error asked again at once and for ever, thousands
      // of requests a second for a short page. A live stream that ends or fails is reopened
      // by the controller, with its back-off.
      {"stream-lavf-o", "reconnect=1,reconnect_delay_max=2"},
      {"demuxer-lavf-o", "live=1"},
      {"cache", "yes"},
      {"cache-pause", "no"},
      {"video-sync", "audio"},
      {"vd-lavc-dr", "yes"},
      // Deinterlace interlaced pictures only. The engine's own switch is a flag that, on,
      // deinterlaces every picture (doubling the rate of progressive ones); this filter
      // leaves progressive pictures alone.
      {"vf", "yadif=mode=send_field:deint=interlaced"},
      {"gpu-dumb-mode", "yes"},
      {"scale", "bilinear"},
      {"dscale", "bilinear"},
      {"cscale", "bilinear"},
      {"keep-open", "always"},
  };
  if (isTV) {
    rows.insert(rows.end(), {
                                {"framedrop", "decoder+vo"},
                                {"vd-lavc-fast", "yes"},
                                {"vd-lavc-skiploopfilter", "all"},
                                {"vd-lavc-skipidct", "nonref"},
                                {"vd-lavc-threads", "0"},
                                {"demuxer-lavf-probesize", "8000000"},
                                {"demuxer-lavf-analyzeduration", "2"},  // seconds
                                {"cache-secs", "30"},
                                {"demuxer-readahead-secs", "20"},
                                {"demuxer-max-bytes", "150MiB"},
                                {"demuxer-max-back-bytes", "50MiB"},
                                {"network-timeout", "20"},
                            });
  } else {
    rows.insert(rows.end(), {
                                {"demuxer-lavf-probesize", "1500000"},
                                {"demuxer-lavf-analyzeduration", "0.5"},  // seconds
                                {"cache-secs", "5"},
                                {"demuxer-readahead-secs", "3"},
                                {"framedrop", "decoder+vo"},
                                {"vd-lavc-fast", "yes"},
                                {"vd-lavc-skiploopfilter", "nonref"},
                                {"network-timeout", "10"},
                            });
  }
  rows.push_back({"audio-buffer", "0.5"});  // seconds
  return rows;
}

std::vector<EngineOption> subtitleStyle(bool fullPlayerOpen) {
  if (fullPlayerOpen) {
    return {{"sub-scale-by-window", "no"},   // sizes in pixels of the view, not of a 720-line one
            {"sub-font-size", "32"},
            {"sub-bold", "no"},
            {"sub-color", "#FFFFFFFF"},
            {"sub-ass-line-spacing", "13"},   // 0.4 of the text size
            {"sub-ass-force-style", "BorderStyle=3"},   // ASS: the border is drawn as a box behind each line
            {"sub-border-color", "#AA000000"},
            // Text subtitles (SRT and the like) take their box from the back colour, the
            // shadow offset as its margin, and no outline.
            {"sub-back-color", "#AA000000"},
            {"sub-border-size", "0"},
            {"sub-shadow-offset", "4"},
            {"sub-align-x", "center"},
            {"sub-align-y", "bottom"},
            {"sub-margin-x", "16"},
            {"sub-margin-y", "24"}};
  }
  return {{"sub-scale-by-window", "yes"},
          {"sub-font-size", "55"},
          {"sub-bold", "no"},
          {"sub-color", "#FFFFFFFF"},
          {"sub-ass-line-spacing", "0"},
          {"sub-ass-force-style", ""},
          {"sub-border-color", "#FF000000"},
          {"sub-back-color", "#00000000"},
          {"sub-border-size", "3"},
          {"sub-shadow-offset", "0"},
          {"sub-align-x", "center"},
          {"sub-align-y", "bottom"},
          {"sub-margin-x", "25"},
          {"sub-margin-y", "22"}};
}

const state::Provider<PlayerEnvironment> playerEnvironmentProvider{
    [](state::Ref) {
      PlayerEnvironment env;
      env.makePlayer = [] { return std::make_unique<player::MpvController>(); };
      return env;
    },
    "playerEnvironmentProvider"};

const state::NotifierProvider<GlobalPlayerNotifier> globalPlayerProvider{
    [](state::Ref ref) { return std::make_unique<GlobalPlayerNotifier>(std::move(ref)); }, "globalPlayerProvider"};

namespace {

std::shared_ptr<state::Preferences> preferences(state::Ref& ref) {
  return ref.read(state::preferencesProvider);
}

// Watch-progress writes run on their own; a failed write loses one position, nothing more.
QCoro::Task<void> quietly(QCoro::Task<void> write) {
  try {
    co_await write;
  } catch (const std::exception&) {
  }
}

}  // namespace

GlobalPlayerNotifier::GlobalPlayerNotifier(state::Ref r) : Notifier(std::move(r), GlobalPlayerState{}) {
  env_ = ref().read(playerEnvironmentProvider);
  clock_ = ref().read(state::clockProvider);
  _player = env_.makePlayer();
  player::MediaPlayer* p = _player.get();
  connections_.push_back(QObject::connect(p, &player::MediaPlayer::endOfStream, p, [this] { _onEndOfStream(); }));
  connections_.push_back(
      QObject::connect(p, &player::MediaPlayer::errorOccurred, p, [this](const QString& t) { _onError(t); }));
  _sendPip("setPipAllowed", true);
  if (env_.lifecycle) {
    connections_.push_back(
        QObject::connect(env_.lifecycle.get(), &player::AppLifecycle::becameHidden, p, [this] { _onBackground(); }));
    connections_.push_back(
        QObject::connect(env_.lifecycle.get(), &player::AppLifecycle::becameShown, p, [this] { _onForeground(); }));
  }
  if (env_.messenger) {
    env_.messenger->setAppMethodHandler(QString::fromLatin1(kPipChannel),
                                        [this](const engine::MethodCall& call, engine::MethodReply reply) {
                                          reply.success();
                                          _onPipCall(call.method);
                                        });
  }
}

GlobalPlayerNotifier::~GlobalPlayerNotifier() { dispose(); }

state::Clock& GlobalPlayerNotifier::clock() { return *clock_; }

void GlobalPlayerNotifier::dispose() {
  if (disposed_) return;
  disposed_ = true;
  for (const auto& c : connections_) QObject::disconnect(c);
  QObject::disconnect(startAtConnection_);
  watchdogTimer_.cancel();
  pipExitTimer_.cancel();
  sleepTimer_.cancel();
  reopenTimer_.cancel();
  reopeningEndTimer_.cancel();
  if (env_.messenger) env_.messenger->setAppMethodHandler(QString::fromLatin1(kPipChannel), {});
  _player->dispose();
}

void GlobalPlayerNotifier::_sendPip(const char* method, const QVariant& argument) {
  // Fire and forget: where nothing answers (a desktop) the failure is ignored.
  if (env_.messenger)
    env_.messenger->sendMethod(QString::fromLatin1(kPipChannel), QString::fromLatin1(method), argument, {});
}

QCoro::Task<void> GlobalPlayerNotifier::_savePendingProgress() {
  const GlobalPlayerState& s = state();
  if (!s.channel || s.isLive) co_return;
  // Taken now, before any wait, so a caller that does not wait saves what played.
  const microseconds position = _player->position();
  const microseconds duration = _player->duration();
  co_await quietly(WatchProgress::save(preferences(ref()), s.channel->id(), position, duration));
}

void GlobalPlayerNotifier::_configure() {
  try {
    for (const EngineOption& o : engineOptions(env_.isTV))
      _player->setPropertyText(QString::fromLatin1(o.name), QString::fromLatin1(o.value));
  } catch (const std::exception&) {
    // Disposed meanwhile: the rest keep the engine's defaults.
  }
}

void GlobalPlayerNotifier::_setVid(const char* value) {
  try {
    _player->setPropertyText(QStringLiteral("vid"), QString::fromLatin1(value));
  } catch (const std::exception&) {
  }
}

QCoro::Task<void> GlobalPlayerNotifier::play(Channel channel, PlayOptions options) {
  if (disposed_) co_return;
  const quint64 serial = ++playSerial_;
  watchdogTimer_.cancel();
  QObject::disconnect(startAtConnection_);
  state::Ref r = ref();
  co_await _savePendingProgress();
  // A newer play or a stop came while this one waited: it owns the player now.
  if (!r.mounted() || disposed_ || serial != playSerial_) co_return;

  stallCount_ = 0;
  backoff_.reset();
  lastPosition_ = microseconds{0};
  reopening_ = false;
  reopenTimer_.cancel();
  reopeningEndTimer_.cancel();
  userPaused_ = false;
  publish(GlobalPlayerState{channel, true, options.isLive});
  if (!configured_) {
    configured_ = true;
    _configure();
  }
  _setVid("auto");
  _player->open(channel.streamUrl());
  if (options.startAt && options.startAt->count() > 0) {
    const microseconds at = *options.startAt;
    startAtConnection_ = QObject::connect(_player.get(), &player::MediaPlayer::durationChanged, _player.get(),
                                          [this, at] {
                                            if (_player->duration().count() < 1) return;
                                            QObject::disconnect(startAtConnection_);
                                            _player->seek(at);
                                          });
  }
  _styleSubtitles();
  watchdogTimer_ = clock().periodic(kWatchdogMs, [this] { _onWatchdogTick(); });
  _sendPip("startPlayback", channel.title());
  _sendPip("setVideoVisible", true);
}

void GlobalPlayerNotifier::_onWatchdogTick() {
  const GlobalPlayerState& s = state();
  if (!s.channel) return;
  if (!s.isLive) {
    if (_player->playing())
      quietly(WatchProgress::save(preferences(ref()), s.channel->id(), _player->position(), _player->duration()));
    return;
  }
  const bool playing = _player->playing();
  const bool buffering = _player->buffering();
  if (!playing && !buffering) {
    backoff_.tick(false);
    // A reopen waiting out its back-off is not hurried (play would open the stream now),
    // and a channel given up stays so until the viewer asks again.
    if (!userPaused_ && !reopenTimer_.isActive() && !backoff_.gaveUp()) {
      stallCount_ = 0;
      lastPosition_ = microseconds{0};
      _player->play();
    }
    return;
  }
  const microseconds position = _player->position();
  backoff_.tick(playing && !buffering && position != lastPosition_);
  if (playing && !buffering && position == lastPosition_ && !reopening_) {
    if (++stallCount_ >= kStallTicks) {
      stallCount_ = 0;
      const std::optional<qint64> delay = backoff_.failed(0);
      if (!delay) return _giveUp();
      reopening_ = true;
      const QString id = s.channel->id();
      auto reopen = [this, id] {
        const GlobalPlayerState& now = state();
        if (now.channel && now.channel->id() == id) _player->open(now.channel->streamUrl());
        reopeningEndTimer_ = clock().singleShot(kStallReopenWindowMs, [this] { reopening_ = false; });
      };
      if (*delay == 0)
        reopen();
      else
        reopenTimer_ = clock().singleShot(*delay, reopen);
    }
  } else if (position != lastPosition_) {
    stallCount_ = 0;
  }
  lastPosition_ = position;
}

void GlobalPlayerNotifier::_onEndOfStream() {
  const GlobalPlayerState& s = state();
  if (reopening_ || !s.channel) return;
  if (!s.isLive) {
    // Watched to the end: nothing left to resume.
    quietly(WatchProgress::clear(preferences(ref()), s.channel->id()));
    return;
  }
  _reopenLater();
}

void GlobalPlayerNotifier::_onError(const QString& text) {
  const GlobalPlayerState& s = state();
  if (text.isEmpty() || reopening_ || !s.channel || !s.isLive) return;
  _reopenLater();
}

void GlobalPlayerNotifier::_reopenLater() {
  if (backoff_.gaveUp()) return;
  const std::optional<qint64> delay = backoff_.failed(kReopenDelayMs);
  if (!delay) return _giveUp();
  reopening_ = true;
  const QString id = state().channel->id();
  reopenTimer_ = clock().singleShot(*delay, [this, id] {
    reopening_ = false;
    const GlobalPlayerState& s = state();
    // Only while the same channel is still chosen.
    if (s.channel && s.channel->id() == id) _player->open(s.channel->streamUrl());
  });
}

void GlobalPlayerNotifier::_giveUp() {
  reopenTimer_.cancel();
  reopeningEndTimer_.cancel();
  reopening_ = false;
  stallCount_ = 0;
  // The provider's connection goes too: a frozen stream would hold it, and a slot of the
  // account with it.
  _player->stop();
  const GlobalPlayerState& s = state();
  publish(GlobalPlayerState{s.channel, s.isFullPlayerOpen, s.isLive, true});
}

void GlobalPlayerNotifier::stop() {
  ++playSerial_;
  watchdogTimer_.cancel();
  reopenTimer_.cancel();
  reopeningEndTimer_.cancel();
  reopening_ = false;
  QObject::disconnect(startAtConnection_);
  _savePendingProgress();
  _player->stop();
  publish(GlobalPlayerState{});
  _styleSubtitles();
  _sendPip("stopPlayback");
  _sendPip("setVideoVisible", false);
}

void GlobalPlayerNotifier::pause() {
  userPaused_ = true;
  _player->pause();
}

void GlobalPlayerNotifier::resume() {
  userPaused_ = false;
  const GlobalPlayerState& s = state();
  if (!s.channel) return;
  if (s.failed) {
    // The viewer asks again for a channel that was given up: a fresh start.
    backoff_.reset();
    publish(GlobalPlayerState{s.channel, s.isFullPlayerOpen, s.isLive});
    _player->open(state().channel->streamUrl());
    return;
  }
  _player->play();
}

void GlobalPlayerNotifier::setFullPlayerOpen(bool open) {
  const GlobalPlayerState& s = state();
  publish(GlobalPlayerState{s.channel, open, s.isLive, s.failed});
  _styleSubtitles();
}

void GlobalPlayerNotifier::_styleSubtitles() {
  // The TV draws its own subtitles' style.
  const bool full = state().isFullPlayerOpen && !env_.isTV;
  if (full == fullPageSubtitles_ || disposed_) return;
  fullPageSubtitles_ = full;
  try {
    for (const EngineOption& o : subtitleStyle(full))
      _player->setPropertyText(QString::fromLatin1(o.name), QString::fromLatin1(o.value));
  } catch (const player::PlayerDisposedError&) {
  }
}

void GlobalPlayerNotifier::setSleepTimer(std::optional<int> minutes) {
  sleepTimer_.cancel();
  sleepMinutes_ = minutes;
  sleepEndsAt_ = minutes ? std::optional(clock().now().addSecs(qint64(*minutes) * 60)) : std::nullopt;
  ref().set(sleepTimerEndsProvider, sleepEndsAt_);
  if (!minutes) return;
  sleepTimer_ = clock().singleShot(qint64(*minutes) * 60'000, [this] {
    sleepMinutes_.reset();
    sleepEndsAt_.reset();
    ref().set(sleepTimerEndsProvider, std::nullopt);
    // Pause, never stop: the item stays loaded and the watchdog leaves it alone.
    pause();
  });
}

void GlobalPlayerNotifier::_onBackground() {
  if (!state().channel || inPip_) return;
  _savePendingProgress();
  _sendPip("setVideoVisible", false);
  // Video off, sound on.
  _setVid("no");
}

void GlobalPlayerNotifier::_onForeground() {
  pipExitTimer_.cancel();
  if (!state().channel) return;
  userPaused_ = false;
  _sendPip("setVideoVisible", true);
  _setVid("auto");
  const GlobalPlayerState& s = state();
  // A channel given up stays so: the viewer sees why and decides.
  if (!s.channel || s.failed || _player->playing()) return;
  if (s.isLive)
    _player->open(s.channel->streamUrl());
  else
    _player->play();
}

void GlobalPlayerNotifier::_onPipCall(const QString& method) {
  if (disposed_) return;
  if (method == u"onPipEntered") {
    inPip_ = true;
    _sendPip("setVideoVisible", true);
    _setVid("auto");
    if (!_player->playing()) _player->play();
  } else if (method == u"onPipExpanded") {
    inPip_ = false;
    pipExitTimer_.cancel();
    _onForeground();
  } else if (method == u"onPipExited") {
    inPip_ = false;
    pipExitTimer_.cancel();
    pipExitTimer_ = clock().singleShot(kPipExitStopMs, [this] { stop(); });
  }
}

}  // namespace oskelu::core
