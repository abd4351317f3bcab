#include "player/mpv_controller.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <utility>
#include <vector>

#include <mpv/client.h>
#include <mpv/render.h>

#include "player/mpv_loader.h"

namespace oskelu::player {
namespace {

enum Observed : uint64_t {
  kTimePos = 1,
  kDuration,
  kPause,
  kIdleActive,
  kEofReached,
  kPausedForCache,
  kSeeking,
  kVolume,
  kTrackList,
  kAid,
  kSid,
};

// Replies to asynchronous requests carry their kind in the top bits and the load or
// entry they belong to below.
constexpr uint64_t kReplyKindShift = 48;
constexpr uint64_t kLoadReply = uint64_t{1} << kReplyKindShift;
constexpr uint64_t kVideoWidthReply = uint64_t{2} << kReplyKindShift;
constexpr uint64_t kReplyValueMask = kLoadReply - 1;

struct ObservedProperty {
  Observed id;
  const char* name;
  mpv_format format;
};

constexpr ObservedProperty kObserved[] = {
    {kTimePos, "time-pos", MPV_FORMAT_DOUBLE},
    {kDuration, "duration", MPV_FORMAT_DOUBLE},
    {kPause, "pause", MPV_FORMAT_FLAG},
    {kIdleActive, "idle-active", MPV_FORMAT_FLAG},
    {kEofReached, "eof-reached", MPV_FORMAT_FLAG},
    {kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG},
    {kSeeking, "seeking", MPV_FORMAT_FLAG},
    {kVolume, "volume", MPV_FORMAT_DOUBLE},
    {kTrackList, "track-list", MPV_FORMAT_NODE},
    {kAid, "aid", MPV_FORMAT_STRING},
    {kSid, "sid", MPV_FORMAT_STRING},
};

microseconds fromSeconds(double s) {
  if (!std::isfinite(s) || s < 0) return microseconds{0};
  return microseconds{static_cast<qint64>(std::llround(s * 1e6))};
}

const mpv_node* mapValue(const mpv_node& map, const char* key) {
  if (map.format != MPV_FORMAT_NODE_MAP) return nullptr;
  for (int i = 0; i < map.u.list->num; ++i)
    if (qstrcmp(map.u.list->keys[i], key) == 0) return &map.u.list->values[i];
  return nullptr;
}

QString nodeText(const mpv_node* n) {
  return n && n->format == MPV_FORMAT_STRING ? QString::fromUtf8(n->u.string) : QString();
}

QList<Track> parseTracks(const mpv_node& list) {
  QList<Track> out;
  if (list.format != MPV_FORMAT_NODE_ARRAY) return out;
  for (int i = 0; i < list.u.list->num; ++i) {
    const mpv_node& t = list.u.list->values[i];
    Track track;
    if (const mpv_node* id = mapValue(t, "id"); id && id->format == MPV_FORMAT_INT64) track.id = id->u.int64;
    track.type = nodeText(mapValue(t, "type"));
    track.title = nodeText(mapValue(t, "title"));
    track.lang = nodeText(mapValue(t, "lang"));
    track.codec = nodeText(mapValue(t, "codec"));
    if (const mpv_node* s = mapValue(t, "selected"); s && s->format == MPV_FORMAT_FLAG) track.selected = s->u.flag;
    out << track;
  }
  return out;
}

}  // namespace

MpvController::MpvController(Options options, QObject* parent)
    : MediaPlayer(parent), nowMs_(std::move(options.nowMs)), stallTimer_(new QTimer(this)) {
  if (!nowMs_) {
    nowMs_ = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
  }
  stallTimer_->setInterval(kStallCheckMs);
  connect(stallTimer_, &QTimer::timeout, this, &MpvController::checkStall);
  rendererWait_ = new QTimer(this);
  rendererWait_->setSingleShot(true);
  rendererWait_->setInterval(options.rendererWaitMs);
  connect(rendererWait_, &QTimer::timeout, this, &MpvController::rendererReady);
  vo_ = options.vo.toUtf8();
  ao_ = options.ao.toUtf8();
  renderLink_->owner_ = this;
}

bool MpvController::ensureHandle() {
  if (handle_) return true;
  if (disposed_) return false;
  // Made on first use: that loads libmpv, which the program does not need to start.
  // libmpv refuses to create a handle under any other numeric locale.
  std::setlocale(LC_NUMERIC, "C");
  mpv_handle* h = mpv_create();
  if (!h) {
    const QString why = loadMpv() ? QStringLiteral("the media engine could not be created")
                                  : QStringLiteral("the media engine could not be loaded: %1").arg(mpvLoadError());
    // As the engine's own errors come: after the call that met it.
    QMetaObject::invokeMethod(this, [this, why] { emit errorOccurred(why); }, Qt::QueuedConnection);
    return false;
  }
  // No outside program or script ever runs on an address from a playlist.
  mpv_set_option_string(h, "ytdl", "no");
  mpv_set_option_string(h, "load-scripts", "no");
  mpv_set_option_string(h, "config", "no");
  mpv_set_option_string(h, "terminal", "no");
  mpv_set_option_string(h, "input-default-bindings", "no");
  mpv_set_option_string(h, "idle", "yes");
  // A replaced item's stream is dropped at once: by default the engine waits up to 0.1 s
  // for a read under way to end, which a zap between live channels often hits.
  mpv_set_option_string(h, "demuxer-termination-timeout", "0");
  mpv_set_option_string(h, "vo", vo_.constData());
  if (!ao_.isEmpty()) mpv_set_option_string(h, "ao", ao_.constData());
  // A volume set before the engine existed.
  if (volume_ != 100) mpv_set_option_string(h, "volume", QByteArray::number(volume_).constData());
  if (mpv_initialize(h) < 0) {
    mpv_terminate_destroy(h);
    QMetaObject::invokeMethod(
        this, [this] { emit errorOccurred(QStringLiteral("the media engine could not be started")); },
        Qt::QueuedConnection);
    return false;
  }
  for (const auto& [name, value] : pendingProperties_) mpv_set_property_string(h, name.constData(), value.constData());
  pendingProperties_.clear();
  for (const ObservedProperty& p : kObserved) mpv_observe_property(h, p.id, p.name, p.format);
  if (watchErrors_) mpv_request_log_messages(h, "error");
  mpv_set_wakeup_callback(
      h,
      [](void* self) {
        auto* c = static_cast<MpvController*>(self);
        // One queued drain at a time; it reads every event that is waiting.
        if (!c->drainQueued_.exchange(true))
          QMetaObject::invokeMethod(c, &MpvController::drain, Qt::QueuedConnection);
      },
      this);
  {
    QMutexLocker lock(&renderLink_->mutex_);
    renderLink_->handle_ = h;
  }
  handle_ = h;
  // A video item already on screen found no engine to draw; it tries again now.
  if (auto* item = qobject_cast<QQuickItem*>(surface_.data())) item->update();
  return true;
}

MpvController::~MpvController() { dispose(); }

void MpvController::watchEngineErrors() {
  watchErrors_ = true;
  if (handle_) mpv_request_log_messages(handle_, "error");
}

void MpvController::dispose() {
  disposed_ = true;
  stallTimer_->stop();
  if (rendererWait_) rendererWait_->stop();
  load_.reset();
  if (!handle_) {
    renderLink_->release();
    return;
  }
  mpv_set_wakeup_callback(handle_, nullptr, nullptr);
  mpv_handle* h = handle_;
  handle_ = nullptr;
  // With a render context alive, the renderer destroys the handle after freeing it.
  if (renderLink_->release()) mpv_terminate_destroy(h);
}

mpv_render_context* MpvController::RenderLink::create(mpv_render_param* params) {
  QMutexLocker lock(&mutex_);
  if (disposed_ || !handle_ || ctx_) return nullptr;
  if (mpv_render_context_create(&ctx_, handle_, params) < 0) ctx_ = nullptr;
  // Under the lock, so the owner is not disposed meanwhile; Qt drops the call if it goes.
  if (ctx_ && owner_) {
    MpvController* owner = owner_;
    const bool videoLost = std::exchange(videoLost_, false);
    QMetaObject::invokeMethod(owner, [owner, videoLost] { owner->renderContextMade(videoLost); }, Qt::QueuedConnection);
  }
  return ctx_;
}

void MpvController::RenderLink::free(mpv_render_context* ctx) {
  QMutexLocker lock(&mutex_);
  if (!ctx || ctx_ != ctx) return;
  mpv_render_context_free(ctx);
  ctx_ = nullptr;
  if (!disposed_) videoLost_ = true;
  if (disposed_ && handle_) {
    mpv_terminate_destroy(handle_);
    handle_ = nullptr;
  }
}

bool MpvController::RenderLink::release() {
  QMutexLocker lock(&mutex_);
  disposed_ = true;
  if (ctx_) return false;
  handle_ = nullptr;
  return true;
}

void MpvController::command(std::initializer_list<const char*> args) {
  if (!handle_) return;
  std::vector<const char*> argv(args);
  argv.push_back(nullptr);
  // In turn with the asynchronous loads: the engine serves a synchronous call before the
  // requests queued ahead of it, so a stop right after an open would come first.
  mpv_command_async(handle_, 0, argv.data());
}

void MpvController::open(const QString& url) {
  if (!ensureHandle()) return;
  bool drawn;
  {
    QMutexLocker lock(&renderLink_->mutex_);
    drawn = renderLink_->ctx_ != nullptr;
  }
  const bool hadPicture = load_ && load_->phase == Phase::Shown;
  // Every entry named so far is an older load's; so are those named by replies read later.
  load_ = Load{.url = url, .after = lastEntry_};
  if (!drawn && surfaceAboutToDraw()) {
    rendererWait_->start();
  } else {
    sendLoad();
  }
  idle_ = false;
  eofReached_ = false;
  const bool hadTimes = position_.count() != 0 || duration_.count() != 0;
  position_ = duration_ = microseconds{0};
  // Not waited for: while the engine tears the old item down it would hold up the window.
  setPause(false);
  progressed();
  updateFlags();
  // The old item's position, length and picture are not the new one's: they read 0 and
  // none until it says.
  if (hadTimes) {
    emit positionChanged();
    emit durationChanged();
  }
  if (hadPicture) emit videoShownChanged();
}

void MpvController::sendLoad() {
  load_->phase = Phase::Sent;
  rendererWait_->stop();
  const QByteArray u = load_->url.toUtf8();
  mpv_node items[3];
  items[0] = mpv_node{{.string = const_cast<char*>("loadfile")}, MPV_FORMAT_STRING};
  items[1] = mpv_node{{.string = const_cast<char*>(u.constData())}, MPV_FORMAT_STRING};
  items[2] = mpv_node{{.string = const_cast<char*>("replace")}, MPV_FORMAT_STRING};
  mpv_node_list list{3, items, nullptr};
  mpv_node cmd{{.list = &list}, MPV_FORMAT_NODE_ARRAY};
  // Not waited for: a synchronous command hands the engine's lock to this thread and back,
  // which on a busy machine holds up the old item's teardown and so the new picture. The
  // new entry is known from the reply or from its start, whichever comes first.
  load_->serial = ++loadsSent_;
  if (mpv_command_node_async(handle_, kLoadReply | (load_->serial & kReplyValueMask), &cmd) < 0)
    load_->phase = Phase::Refused;
}

bool MpvController::surfaceAboutToDraw() const {
  const auto* item = qobject_cast<const QQuickItem*>(surface_.data());
  if (!item || !item->isVisible()) return false;
  const QQuickWindow* w = item->window();
  if (!w || !w->isVisible() || w->visibility() == QWindow::Minimized) return false;
  // Only an OpenGL scene graph draws the item at all (not the software one).
  const QSGRendererInterface* ri = w->rendererInterface();
  return ri && ri->graphicsApi() == QSGRendererInterface::OpenGL;
}

void MpvController::rendererReady() {
  if (handle_ && load_ && load_->phase == Phase::Waiting) sendLoad();
}

// A video item that left its window and came back (or moved to another) has a new render
// context. What loads now gets its video anyway; what already plays gets its video track
// chosen again, or it would stay without a picture.
void MpvController::renderContextMade(bool videoLost) {
  const bool loading = load_ && load_->phase == Phase::Waiting;
  rendererReady();
  if (!videoLost || loading || !handle_ || idle_) return;
  for (const char* vid : {"no", "auto"}) {
    const char* args[] = {"set", "vid", vid, nullptr};
    mpv_command_async(handle_, 0, args);
  }
}

void MpvController::play() {
  if (disposed_) return;
  if (idle_ && load_) {
    const QString url = load_->url;  // open() replaces the load it lives in
    open(url);
    return;
  }
  setPause(false);
}

void MpvController::pause() { setPause(true); }

void MpvController::setPause(bool paused) {
  if (!handle_) return;
  int flag = paused;
  mpv_set_property_async(handle_, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvController::stop() {
  rendererWait_->stop();
  command({"stop"});
  // Nothing the engine still says of the stopped load counts: its reply, its start.
  const bool hadPicture = load_ && load_->phase == Phase::Shown;
  load_.reset();
  updateFlags();
  if (hadPicture) emit videoShownChanged();
}

void MpvController::seek(microseconds position) {
  if (!handle_) return;
  const QByteArray s = QByteArray::number(position.count() / 1e6, 'f', 6);
  const char* argv[] = {"seek", s.constData(), "absolute", nullptr};
  mpv_command_async(handle_, 0, argv);
}

void MpvController::setVolume(double volume) {
  if (disposed_ || std::isnan(volume)) return;
  double v = std::clamp(volume, 0.0, 100.0);
  if (!handle_) {
    // Kept for the engine, which is made when something first plays.
    if (v != volume_) {
      volume_ = v;
      emit volumeChanged();
    }
    return;
  }
  mpv_set_property(handle_, "volume", MPV_FORMAT_DOUBLE, &v);
}

int MpvController::setPropertyText(const QString& name, const QString& value) {
  if (disposed_) throw PlayerDisposedError();
  if (!handle_) {
    // Set on the engine when something first plays, in the order given.
    const QByteArray n = name.toUtf8();
    std::erase_if(pendingProperties_, [&](const auto& p) { return p.first == n; });
    pendingProperties_.emplace_back(n, value.toUtf8());
    return 0;
  }
  return mpv_set_property_string(handle_, name.toUtf8().constData(), value.toUtf8().constData());
}

QString MpvController::propertyText(const QString& name) const {
  if (!handle_) {
    const QByteArray n = name.toUtf8();
    for (const auto& [pending, value] : pendingProperties_)
      if (pending == n) return QString::fromUtf8(value);
    return {};
  }
  char* v = mpv_get_property_string(handle_, name.toUtf8().constData());
  if (!v) return {};
  QString out = QString::fromUtf8(v);
  mpv_free(v);
  return out;
}

void MpvController::setAudioTrack(const QString& id) { setPropertyTextQuietly("aid", id); }
void MpvController::setSubtitleTrack(const QString& id) { setPropertyTextQuietly("sid", id); }

void MpvController::setPropertyTextQuietly(const char* name, const QString& value) {
  if (handle_) mpv_set_property_string(handle_, name, value.toUtf8().constData());
}

bool MpvController::hasItem() const { return handle_ && load_ && load_->phase != Phase::Refused; }

bool MpvController::playing() const { return hasItem() && !paused_ && !idle_ && !eofReached_; }

bool MpvController::buffering() const {
  // A picture out counts as playing, whether or not the engine has said so yet.
  return hasItem() && !idle_ && (load_->phase < Phase::Playing || pausedForCache_ || seeking_);
}

void MpvController::progressed() {
  progressAtMs_ = nowMs_();
  if (stalled_) {
    stalled_ = false;
    emit stalledChanged();
  }
}

void MpvController::checkStall() {
  const bool now = playing() && !buffering() && nowMs_() - progressAtMs_ >= kStalledAfterMs;
  if (now == stalled_) return;
  stalled_ = now;
  emit stalledChanged();
}

void MpvController::updateFlags() {
  const bool p = playing();
  const bool b = buffering();
  // Stalls are looked for only while playing.
  if (p && !stallTimer_->isActive()) {
    progressAtMs_ = nowMs_();
    stallTimer_->start();
  } else if (!p && stallTimer_->isActive()) {
    stallTimer_->stop();
  }
  if (!p && stalled_) {
    stalled_ = false;
    emit stalledChanged();
  }
  if (p != lastPlaying_) {
    lastPlaying_ = p;
    emit playingChanged();
  }
  if (b != lastBuffering_) {
    lastBuffering_ = b;
    emit bufferingChanged();
  }
}

void MpvController::drain() {
  drainQueued_ = false;
  while (handle_) {
    mpv_event* e = mpv_wait_event(handle_, 0);
    if (!e || e->event_id == MPV_EVENT_NONE) break;
    handleEvent(*e);
  }
  updateFlags();
}

void MpvController::handleEvent(const mpv_event& e) {
  switch (e.event_id) {
    case MPV_EVENT_START_FILE: {
      const qint64 id = static_cast<const mpv_event_start_file*>(e.data)->playlist_entry_id;
      lastEntry_ = std::max(lastEntry_, id);
      if (!load_ || !load_->startedBy(id)) break;
      const bool hadPicture = load_->phase == Phase::Shown;
      load_->entry = id;
      load_->phase = Phase::Started;
      emit loadStarted();
      if (hadPicture) emit videoShownChanged();
      break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
      if (load_ && load_->phase == Phase::Started) load_->phase = Phase::Playing;
      progressed();
      break;
    case MPV_EVENT_COMMAND_REPLY: {
      if ((e.reply_userdata & ~kReplyValueMask) != kLoadReply) break;
      const auto* reply = static_cast<const mpv_event_command*>(e.data);
      const mpv_node* id = e.error >= 0 && reply ? mapValue(reply->result, "playlist_entry_id") : nullptr;
      const qint64 entry = id && id->format == MPV_FORMAT_INT64 ? id->u.int64 : -1;
      lastEntry_ = std::max(lastEntry_, entry);
      if (!load_) break;
      if (load_->serial && (e.reply_userdata & kReplyValueMask) == (load_->serial & kReplyValueMask)) {
        if (entry > load_->entry) load_->entry = entry;
        if (entry < 0 && load_->phase == Phase::Sent) load_->phase = Phase::Refused;
      } else {
        // An older load's: the engine starts that one, if at all, before this one, and
        // its start may still be waiting to be read.
        load_->after = std::max(load_->after, entry);
      }
      break;
    }
    case MPV_EVENT_VIDEO_RECONFIG:
      // Before the new item's start this is the old one's picture going away; after it,
      // a picture only when the output has a size (an item without video drops the old
      // output). Asked without waiting, so that the engine is not held up.
      if (load_ && load_->awaitingPicture()) {
        load_->videoEventAtNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
        mpv_get_property_async(handle_, kVideoWidthReply | (uint64_t(load_->entry) & kReplyValueMask),
                               "video-params/w", MPV_FORMAT_INT64);
      }
      break;
    case MPV_EVENT_GET_PROPERTY_REPLY: {
      const auto* p = static_cast<const mpv_event_property*>(e.data);
      const bool forThisItem = load_ && load_->awaitingPicture() &&
                               e.reply_userdata == (kVideoWidthReply | (uint64_t(load_->entry) & kReplyValueMask));
      if (forThisItem && e.error >= 0 && p && p->format == MPV_FORMAT_INT64 && p->data &&
          *static_cast<const int64_t*>(p->data) > 0) {
        load_->phase = Phase::Shown;
        load_->videoStartedAtNs = load_->videoEventAtNs;
        emit videoStarted();
        emit videoShownChanged();
      }
      break;
    }
    case MPV_EVENT_END_FILE: {
      const auto* end = static_cast<const mpv_event_end_file*>(e.data);
      // A superseded load (replaced, reopened or stopped) is neither an end nor an error;
      // before the newest load starts, every end is of one it replaced.
      if (!load_ || !load_->started() || end->playlist_entry_id != load_->entry) break;
      if (load_->phase == Phase::Started) load_->phase = Phase::Playing;
      idle_ = true;  // nothing is loaded now, whatever idle-active says a moment later
      if (end->reason == MPV_END_FILE_REASON_EOF) {
        emit endOfStream();
      } else if (end->reason == MPV_END_FILE_REASON_ERROR) {
        emit errorOccurred(QString::fromUtf8(mpv_error_string(end->error)));
      }
      break;
    }
    case MPV_EVENT_PROPERTY_CHANGE:
      handleProperty(e);
      break;
    case MPV_EVENT_LOG_MESSAGE: {
      const auto* m = static_cast<const mpv_event_log_message*>(e.data);
      if (m && m->prefix && m->text)
        emit engineError(QString::fromUtf8(m->prefix), QString::fromUtf8(m->text).trimmed());
      break;
    }
    default:
      break;
  }
}

void MpvController::handleProperty(const mpv_event& e) {
  const auto* p = static_cast<const mpv_event_property*>(e.data);
  const bool has = p->format != MPV_FORMAT_NONE && p->data;
  auto flag = [&] { return has && *static_cast<const int*>(p->data) != 0; };
  auto number = [&] { return has ? *static_cast<const double*>(p->data) : 0.0; };
  switch (static_cast<Observed>(e.reply_userdata)) {
    case kTimePos: {
      if (awaitingStart()) break;
      const microseconds at = fromSeconds(number());
      if (at != position_) progressed();
      position_ = at;
      emit positionChanged();
      break;
    }
    case kDuration: {
      if (awaitingStart()) break;
      const microseconds d = fromSeconds(number());
      if (d != duration_) {
        duration_ = d;
        emit durationChanged();
      }
      break;
    }
    case kPause:
      paused_ = flag();
      if (!paused_) progressed();
      emit pausedChanged();
      break;
    case kIdleActive:
      // A load on its way is not idle: an engine made for it reports idle before it starts.
      if (awaitingStart() && flag()) break;
      idle_ = flag();
      break;
    case kEofReached: {
      if (awaitingStart()) break;  // an older item's end
      const bool was = eofReached_;
      eofReached_ = flag();
      // With keep-open the engine stays on the last frame and reports the end here.
      if (eofReached_ && !was && load_) emit endOfStream();
      break;
    }
    case kPausedForCache:
      pausedForCache_ = flag();
      break;
    case kSeeking:
      seeking_ = flag();
      progressed();
      break;
    case kVolume:
      if (has) {
        volume_ = number();
        emit volumeChanged();
      }
      break;
    case kTrackList: {
      QList<Track> t = has ? parseTracks(*static_cast<const mpv_node*>(p->data)) : QList<Track>{};
      if (t != tracks_) {
        tracks_ = std::move(t);
        emit tracksChanged();
      }
      break;
    }
    case kAid:
    case kSid: {
      const QString v = has ? QString::fromUtf8(*static_cast<char* const*>(p->data)) : QStringLiteral("no");
      (e.reply_userdata == kAid ? aid_ : sid_) = v;
      emit selectedTracksChanged();
      break;
    }
  }
}

}  // namespace oskelu::player

#include "moc_mpv_controller.cpp"
