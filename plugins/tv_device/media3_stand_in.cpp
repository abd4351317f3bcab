#include "plugins/tv_device/media3_stand_in.h"

#include <QMetaType>
#include <QQmlEngine>
#include <QVariantMap>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "player/video_item.h"

namespace oskelu::plugins::tv_device {

using engine::MethodCall;
using engine::MethodReply;
using engine::MethodResult;

namespace {

// The engine's recorder names itself so in its messages, and says this of a packet its
// muxer would not take.
constexpr char kRecorderModule[] = "recorder";
constexpr char kRecorderRefused[] = "Failed writing packet";
constexpr qint64 kSegmentRestartGapMs = 1'000;

QPointer<Media3StandIn>& latest() {
  static QPointer<Media3StandIn> instance;
  return instance;
}

bool isText(const QVariant& v) { return v.metaType().id() == QMetaType::QString; }
bool isInteger(const QVariant& v) {
  const int id = v.metaType().id();
  return id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt || id == QMetaType::ULongLong;
}
QVariant textOrNull(const QString& s) { return s.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(s); }

}  // namespace

Media3StandIn::Media3StandIn(engine::Messenger& messenger, player::MpvController::Options options, QObject* parent)
    : QObject(parent), messenger_(&messenger), controller_(std::make_unique<player::MpvController>(options)) {
  // Keep what was played when it ends, as a TV player shows its last picture.
  controller_->setPropertyText(QStringLiteral("keep-open"), QStringLiteral("yes"));
  // A TV device always has a sound output: on a machine without one the engine would
  // drop the sound track, so that none shows as chosen and recordings have no sound.
  controller_->setPropertyText(QStringLiteral("audio-fallback-to-null"), QStringLiteral("yes"));
  applyProfile(QString::fromLatin1(kBufferProfiles[0].name));
  for (const auto& [name, value] : kPictureOptions)
    controller_->setPropertyText(QString::fromLatin1(name), QString::fromLatin1(value));
  latest() = this;

  messenger.setMethodHandler(QString::fromLatin1(kMedia3Channel),
                             [this](const MethodCall& c, MethodReply r) { onCall(c, r); });
  messenger.setMethodHandler(QString::fromLatin1(kPipChannel),
                             [this](const MethodCall& c, MethodReply r) { onPipCall(c, r); });
  messenger.setStreamHandler(
      QString::fromLatin1(kEventsChannel),
      engine::StreamHandler{[this](const QVariant&, engine::EventSink sink) {
                              sinks_.push_back(sink);
                              // No address: says only that drawn pictures are reported, so the
                              // application waits for them rather than for "playing".
                              sink.success(eventOf("firstFrame", QString()));
                              return MethodResult::success();
                            },
                            [this](const QVariant&) {
                              std::erase_if(sinks_, [](const engine::EventSink& s) { return !s.active(); });
                            }});

  using player::MpvController;
  connect(controller_.get(), &MpvController::playingChanged, this, &Media3StandIn::report);
  connect(controller_.get(), &MpvController::bufferingChanged, this, &Media3StandIn::report);
  connect(controller_.get(), &MpvController::pausedChanged, this, &Media3StandIn::report);
  // A stream that stopped sending is buffering to the application, as on a device.
  connect(controller_.get(), &MpvController::stalledChanged, this, &Media3StandIn::report);
  connect(controller_.get(), &MpvController::loadStarted, this, [this] {
    if (recording_ && segmentPending_) startSegment();
  });
  controller_->watchEngineErrors();
  connect(controller_.get(), &MpvController::engineError, this, [this](const QString& module, const QString& text) {
    if (module == QLatin1String(kRecorderModule) && text.startsWith(QLatin1String(kRecorderRefused)))
      restartSegmentSoon();
  });
  segmentRestart_.setSingleShot(true);
  connect(&segmentRestart_, &QTimer::timeout, this, [this] {
    if (!recording_ || segmentPending_) return;
    // Under its other name: the engine takes a value set back and forth at once for no
    // change at all, and would keep the recorder that refuses.
    startSegment();
  });
  connect(controller_.get(), &MpvController::endOfStream, this, [this] {
    ended_ = true;
    report();
  });
  connect(controller_.get(), &MpvController::videoStarted, this, &Media3StandIn::reportFirstFrame);
  connect(controller_.get(), &MpvController::errorOccurred, this, [this](const QString& text) {
    sendEvent("error", text);
    report();
  });
}

Media3StandIn::~Media3StandIn() {
  if (messenger_) {
    messenger_->setMethodHandler(QString::fromLatin1(kMedia3Channel), {});
    messenger_->setMethodHandler(QString::fromLatin1(kPipChannel), {});
    messenger_->setStreamHandler(QString::fromLatin1(kEventsChannel), {});
  }
  for (const auto& sink : sinks_) sink.endOfStream();
  stopRecording();
  controller_->dispose();
  closePipe();
}

Media3StandIn* Media3StandIn::current() { return latest().data(); }

void Media3StandIn::surfaceAttached() { sendEvent("surfaceAttached"); }

void Media3StandIn::pictureDrawn(qint64 atNs) {
  lastPictureAtNs_ = atNs;
  reportFirstFrame();
}

void Media3StandIn::reportFirstFrame() {
  const qint64 started = controller_->videoStartedAtNs();
  if (!awaitingFirstFrame_ || started == 0 || lastPictureAtNs_ <= started) return;
  awaitingFirstFrame_ = false;
  sendEvent("firstFrame", url_);
}

QVariantMap Media3StandIn::eventOf(const char* name, const QVariant& value) {
  return {{QStringLiteral("event"), QString::fromLatin1(name)}, {QStringLiteral("value"), value}};
}

void Media3StandIn::sendEvent(const char* name, const QVariant& value) {
  const QVariantMap event = eventOf(name, value);
  for (const auto& sink : sinks_) sink.success(event);
}

// Tells the application what changed: the state first, so that a drop into buffering
// is seen while it still counts as playing.
void Media3StandIn::report() {
  QString state;
  if (url_.isEmpty())
    state = QStringLiteral("idle");
  else if (ended_)
    state = QStringLiteral("ended");
  else if (controller_->buffering() || controller_->stalled())
    state = QStringLiteral("buffering");
  else if (controller_->idle())
    state = QStringLiteral("idle");
  else
    state = QStringLiteral("ready");
  const bool playing = state == QLatin1String("ready") && controller_->playing();
  if (state != lastState_) {
    lastState_ = state;
    sendEvent("state", state);
  }
  if (lastPlaying_ != playing) {
    lastPlaying_ = playing;
    sendEvent("playing", playing);
  }
}

void Media3StandIn::open(const QString& url) {
  if (lazyProfile_) {
    applyProfile(*lazyProfile_);
    lazyProfile_.reset();
  }
  if (preloadUrl_ == url) preloadUrl_.reset();
  url_ = url;
  ended_ = false;
  awaitingFirstFrame_ = true;
  // The engine's recorder starts afresh with each load: the next segment is opened once
  // the new load has begun, so that it is never opened (and emptied) twice.
  if (recording_) {
    controller_->setPropertyText(QStringLiteral("stream-record"), QString());
    segmentPending_ = true;
  }
  controller_->open(url);
  report();
}

bool Media3StandIn::startRecording(const QString& path) {
  stopRecording();
  if (url_.isEmpty()) return false;
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  recording_ = std::move(file);
  closePipe();
  // The engine picks the container by the name: it must end in ".ts".
  pipePath_ = path + QStringLiteral(".part.ts");
  pipeAlias_ = path + QStringLiteral(".part-next.ts");
  const QByteArray pipe = QFile::encodeName(pipePath_);
  QFile::remove(pipePath_);
  QFile::remove(pipeAlias_);
  if (::mkfifo(pipe.constData(), 0600) == 0) {
    if (::link(pipe.constData(), QFile::encodeName(pipeAlias_).constData()) != 0) pipeAlias_.clear();
    pipeRead_ = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (pipeRead_ >= 0) pipeWrite_ = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  }
  if (pipeWrite_ < 0 || startSegment() != 0) {
    stopRecording();
    closePipe();
    QFile::remove(path);
    return false;
  }
  // Room for a moment's delay of the UI thread before the engine has to wait.
  ::fcntl(pipeRead_, F_SETPIPE_SZ, 1024 * 1024);
  pipeNotifier_ = std::make_unique<QSocketNotifier>(pipeRead_, QSocketNotifier::Read);
  connect(pipeNotifier_.get(), &QSocketNotifier::activated, this, &Media3StandIn::drainPipe);
  return true;
}

int Media3StandIn::startSegment() {
  segmentPending_ = false;
  segmentStarted_.start();
  const bool alias = useAlias_ && !pipeAlias_.isEmpty();
  useAlias_ = !alias;
  return controller_->setPropertyText(QStringLiteral("stream-record"), alias ? pipeAlias_ : pipePath_);
}

void Media3StandIn::restartSegmentSoon() {
  if (!recording_ || segmentPending_ || segmentRestart_.isActive()) return;
  segmentRestart_.start(int(std::max<qint64>(0, kSegmentRestartGapMs - segmentStarted_.elapsed())));
}

// What the engine wrote goes to the recording; after it ended, it is dropped.
void Media3StandIn::drainPipe() {
  if (pipeRead_ < 0) return;
  char block[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(pipeRead_, block, sizeof block);
    if (n <= 0) break;
    if (recording_) recording_->write(block, n);
  }
  if (recording_) recording_->flush();
}

void Media3StandIn::closePipe() {
  pipeNotifier_.reset();
  for (int* fd : {&pipeWrite_, &pipeRead_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void Media3StandIn::stopRecording() {
  segmentPending_ = false;
  segmentRestart_.stop();
  if (!recording_) return;
  controller_->setPropertyText(QStringLiteral("stream-record"), QString());
  drainPipe();
  recording_->close();
  recording_.reset();
  QFile::remove(pipePath_);
  if (!pipeAlias_.isEmpty()) QFile::remove(pipeAlias_);
}

void Media3StandIn::applyProfile(const QString& name) {
  for (const BufferProfile& p : kBufferProfiles) {
    if (name != QLatin1String(p.name)) continue;
    controller_->setPropertyText(QStringLiteral("cache-secs"), QString::fromLatin1(p.cacheSecs));
    controller_->setPropertyText(QStringLiteral("demuxer-readahead-secs"), QString::fromLatin1(p.readaheadSecs));
  }
}

bool Media3StandIn::applyResizeMode(const QString& name) {
  for (const ResizeMode& m : kResizeModes) {
    if (name != QLatin1String(m.name)) continue;
    controller_->setPropertyText(QStringLiteral("keepaspect"), QString::fromLatin1(m.keepAspect));
    controller_->setPropertyText(QStringLiteral("panscan"), QString::fromLatin1(m.panScan));
    controller_->setPropertyText(QStringLiteral("video-aspect-override"), QString::fromLatin1(m.aspectOverride));
    return true;
  }
  return false;
}

// Each audio or text stream is a group of one track, numbered by its place in the
// engine's list.
QVariantList Media3StandIn::trackList() const {
  QVariantList out;
  const QList<player::Track> tracks = controller_->tracks();
  for (int i = 0; i < tracks.size(); ++i) {
    const player::Track& t = tracks[i];
    if (t.type != QLatin1String("audio") && t.type != QLatin1String("sub")) continue;
    out.append(QVariantMap{{QStringLiteral("group"), i},
                           {QStringLiteral("track"), 0},
                           {QStringLiteral("type"), t.type == QLatin1String("sub") ? QStringLiteral("text") : t.type},
                           {QStringLiteral("language"), textOrNull(t.lang)},
                           {QStringLiteral("label"), textOrNull(t.title)},
                           {QStringLiteral("selected"), t.selected}});
  }
  return out;
}

bool Media3StandIn::selectTrack(const QVariant& address) {
  if (address.metaType().id() != QMetaType::QVariantMap) return false;
  const QVariantMap m = address.toMap();
  const QVariant group = m.value(QStringLiteral("group"));
  const QVariant track = m.value(QStringLiteral("track"));
  if (!isInteger(group) || !isInteger(track) || track.toLongLong() != 0) return false;
  const QList<player::Track> tracks = controller_->tracks();
  const qint64 index = group.toLongLong();
  if (index < 0 || index >= tracks.size()) return false;
  const player::Track& t = tracks[index];
  if (t.type == QLatin1String("audio"))
    controller_->setAudioTrack(QString::number(t.id));
  else if (t.type == QLatin1String("sub"))
    controller_->setSubtitleTrack(QString::number(t.id));
  else
    return false;
  return true;
}

void Media3StandIn::onCall(const MethodCall& call, const MethodReply& reply) {
  const QString& m = call.method;
  const QVariant& arg = call.arguments;
  auto bad = [&] { reply.error(QStringLiteral("invalid-argument"), QStringLiteral("unexpected argument for ") + m); };
  auto textArg = [&](auto use) {
    if (!isText(arg)) return bad();
    use(arg.toString());
    reply.success();
  };

  if (m == QLatin1String("setUrl")) {
    textArg([this](const QString& url) { open(url); });
  } else if (m == QLatin1String("play")) {
    // Resumes what is loaded. An item that ended or failed stays so: the engine's own play
    // would open it again, and the application's watchdog sends play to an idle channel,
    // so a failing channel would be asked for at every tick behind its back-off. "retry"
    // and "setUrl" open it again.
    if (!ended_ && !controller_->idle()) controller_->play();
    reply.success();
  } else if (m == QLatin1String("pause")) {
    controller_->pause();
    reply.success();
  } else if (m == QLatin1String("stop")) {
    controller_->stop();
    url_.clear();
    ended_ = false;
    awaitingFirstFrame_ = false;
    report();
    reply.success();
  } else if (m == QLatin1String("retry")) {
    if (!url_.isEmpty()) open(url_);
    reply.success();
  } else if (m == QLatin1String("seekTo")) {
    if (!isInteger(arg)) return bad();
    controller_->seek(std::chrono::milliseconds(arg.toLongLong()));
    reply.success();
  } else if (m == QLatin1String("position")) {
    reply.success(QVariant::fromValue<qint64>(controller_->position().count() / 1000));
  } else if (m == QLatin1String("duration")) {
    reply.success(QVariant::fromValue<qint64>(controller_->duration().count() / 1000));
  } else if (m == QLatin1String("getTracks")) {
    reply.success(trackList());
  } else if (m == QLatin1String("setTrack")) {
    if (!selectTrack(arg)) return bad();
    reply.success();
  } else if (m == QLatin1String("disableTextTrack")) {
    controller_->setSubtitleTrack(QStringLiteral("no"));
    reply.success();
  } else if (m == QLatin1String("setResizeMode")) {
    if (!isText(arg) || !applyResizeMode(arg.toString())) return bad();
    reply.success();
  } else if (m == QLatin1String("setBufferProfile") || m == QLatin1String("setBufferProfileLazy")) {
    const bool known = isText(arg) && std::any_of(std::begin(kBufferProfiles), std::end(kBufferProfiles),
                                                  [&](const BufferProfile& p) { return arg.toString() == QLatin1String(p.name); });
    if (!known) return bad();
    // The lazy form leaves what plays alone and takes effect with the next address.
    if (m == QLatin1String("setBufferProfileLazy"))
      lazyProfile_ = arg.toString();
    else
      applyProfile(arg.toString());
    reply.success();
  } else if (m == QLatin1String("preload")) {
    textArg([this](const QString& url) { preloadUrl_ = url; });
  } else if (m == QLatin1String("cancelPreload")) {
    preloadUrl_.reset();
    reply.success();
  } else if (m == QLatin1String("recordStart")) {
    if (!isText(arg)) return bad();
    reply.success(startRecording(arg.toString()));
  } else if (m == QLatin1String("recordStop")) {
    stopRecording();
    reply.success();
  } else {
    reply.notImplemented();
  }
}

void Media3StandIn::onPipCall(const MethodCall& call, const MethodReply& reply) {
  static const QStringList quiet{QStringLiteral("startPlayback"), QStringLiteral("stopPlayback"),
                                 QStringLiteral("setVideoVisible"), QStringLiteral("setPipAllowed"),
                                 QStringLiteral("setPlayerVisible")};
  if (call.method == QLatin1String("isTV"))
    reply.success(true);
  else if (quiet.contains(call.method))
    reply.success();  // this stand-in has no picture-in-picture
  else
    reply.notImplemented();
}

Media3Surface::Media3Surface(QQuickItem* parent) : QQuickItem(parent) {
  if (Media3StandIn* standIn = Media3StandIn::current()) {
    auto* video = new player::MpvVideoItem(this);
    video->setController(&standIn->controller());
    connect(video, &player::MpvVideoItem::pictureDrawn, standIn,
            [standIn, video] { standIn->pictureDrawn(video->lastPictureAtNs()); });
    video_ = video;
  }
}

void Media3Surface::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  if (change == ItemSceneChange && data.window)
    if (Media3StandIn* standIn = Media3StandIn::current()) standIn->surfaceAttached();
}

void Media3Surface::geometryChange(const QRectF& next, const QRectF& previous) {
  QQuickItem::geometryChange(next, previous);
  if (video_) video_->setSize(next.size());
}

void registerSurfaceType() { qmlRegisterType<Media3Surface>("Oskelu.TvDevice", 1, 0, "Media3Surface"); }

}  // namespace oskelu::plugins::tv_device

#include "moc_media3_stand_in.cpp"
