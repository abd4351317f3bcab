#pragma once
// The one libmpv handle of a player: commands go in as plain calls, the engine's
// events come out as Qt signals on the UI thread. libmpv wakes us from its own
// thread; the wake-up only posts a drain to the event loop, where every event and
// observed property is read.
#include <QList>
#include <QTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "player/media_player.h"

struct mpv_handle;
struct mpv_event;
struct mpv_render_context;
struct mpv_render_param;

namespace oskelu::player {

struct Track {
  qint64 id = 0;
  QString type;  // "audio", "video" or "sub"
  QString title;
  QString lang;
  QString codec;
  bool selected = false;
  friend bool operator==(const Track&, const Track&) = default;
};

class MpvController : public MediaPlayer {
  Q_OBJECT

 public:
  struct Options {
    // "libmpv" draws through the render API (MpvVideoItem); "null" in tests.
    QString vo = QStringLiteral("libmpv");
    QString ao;  // empty: the engine's default output
    // Milliseconds of a steady clock, for telling a stalled picture; tests give a fake one.
    std::function<qint64()> nowMs;
    // How long open() waits for an expected video item's render context.
    int rendererWaitMs = 3000;
  };

  // No new picture for this long while playing is shown as buffering.
  static constexpr qint64 kStalledAfterMs = 1500;
  static constexpr int kStallCheckMs = 250;

  explicit MpvController(QObject* parent = nullptr) : MpvController(Options{}, parent) {}
  explicit MpvController(Options options, QObject* parent = nullptr);
  ~MpvController() override;

  void open(const QString& url) override;
  // Resumes; an item the engine dropped (failed, idle) is opened again.
  void play() override;
  void pause() override;
  void stop() override;
  void seek(microseconds position) override;
  void setVolume(double volume) override;
  int setPropertyText(const QString& name, const QString& value) override;
  void dispose() override;

  bool playing() const override;
  bool buffering() const override;
  // Playing, but no new picture (or sound) for kStalledAfterMs: the engine waits for a
  // stream that stopped sending while it still claims to play. The watchdog tells this
  // from buffering; people see both as buffering.
  bool stalled() const { return stalled_; }
  microseconds position() const override { return position_; }
  microseconds duration() const override { return duration_; }

  // The engine's current text of a property, or empty when it has none (or no engine
  // was made yet).
  QString propertyText(const QString& name) const;
  // Makes the engine now, loading libmpv, rather than at the first open: for what must
  // read or check the engine's own values first. False, with the error reported, when
  // it cannot be made.
  bool startEngine() { return ensureHandle(); }
  // From now on the engine's error messages come as engineError(): what a module of the
  // engine could not do without the item failing (a recorder's rejected packets).
  void watchEngineErrors();
  bool paused() const { return paused_; }
  bool idle() const { return idle_; }
  bool ended() const { return eofReached_; }
  double volume() const { return volume_; }
  QList<Track> tracks() const { return tracks_; }
  // Selected audio and subtitle track ids; "no" when off, "auto" while unresolved.
  QString audioTrack() const { return aid_; }
  QString subtitleTrack() const { return sid_; }
  void setAudioTrack(const QString& id);
  void setSubtitleTrack(const QString& id);
  bool disposed() const { return disposed_; }
  // The video item that draws this player. The engine gives up on an item's picture for
  // good when it starts before the item's render context exists, so open() waits for that
  // context while the item is about to draw (at most Options::rendererWaitMs).
  void setSurface(QObject* item) { surface_ = item; }

  // What the renderer shares with the controller. The render context is made and freed
  // on the render thread; a handle disposed meanwhile is destroyed only after it, as
  // libmpv requires, by whichever side lets go last.
  class RenderLink {
   public:
    // Makes the one render context of the handle; null once disposed or on failure.
    mpv_render_context* create(mpv_render_param* params);
    // Frees it (on the render thread, with its OpenGL context current).
    void free(mpv_render_context* ctx);
    // The controller let go of the handle: a context of it should be freed.
    bool disposed() {
      QMutexLocker lock(&mutex_);
      return disposed_;
    }

   private:
    friend class MpvController;
    // Called by dispose(): true when the caller may destroy the handle now.
    bool release();
    QMutex mutex_;
    mpv_handle* handle_ = nullptr;
    mpv_render_context* ctx_ = nullptr;
    bool disposed_ = false;
    // A context was freed while the handle lived: libmpv then drops the video of what
    // plays, and a new context does not bring it back.
    bool videoLost_ = false;
    MpvController* owner_ = nullptr;
  };
  std::shared_ptr<RenderLink> renderLink() const { return renderLink_; }

  // When the engine's word of the current item's first picture reached this thread, in
  // nanoseconds of the steady clock; videoStarted() follows once the picture's size is
  // confirmed. 0 before the first picture.
  qint64 videoStartedAtNs() const { return load_ ? load_->videoStartedAtNs : 0; }
  // The current item's first picture is out; false from an open() until then.
  bool videoShown() const { return load_ && load_->phase == Load::Phase::Shown; }

 signals:
  void positionChanged();
  void playingChanged();
  void bufferingChanged();
  void pausedChanged();
  void volumeChanged();
  void tracksChanged();
  void selectedTracksChanged();
  // A new item started loading.
  void loadStarted();
  void stalledChanged();
  // The first picture of the current item was decoded and sent to the video output.
  void videoStarted();
  void videoShownChanged();
  // An error message of the engine's module `module` (after watchEngineErrors()).
  void engineError(const QString& module, const QString& text);

 private:
  // Makes the engine's handle on first use (loading libmpv); false, with the error
  // reported, when it cannot.
  bool ensureHandle();
  void drain();
  void handleEvent(const mpv_event& e);
  void handleProperty(const mpv_event& e);
  void setPropertyTextQuietly(const char* name, const QString& value);
  void updateFlags();
  void command(std::initializer_list<const char*> args);
  void setPause(bool paused);
  // An item is loaded, or its load was sent and not yet answered.
  bool hasItem() const;
  // Playback moved on (or was told to): the stall clock starts again.
  void progressed();
  void checkStall();

  mpv_handle* handle_ = nullptr;
  bool disposed_ = false;
  bool watchErrors_ = false;
  QByteArray vo_;
  QByteArray ao_;
  // Properties set before the engine was made.
  std::vector<std::pair<QByteArray, QByteArray>> pendingProperties_;
  std::atomic<bool> drainQueued_{false};
  // One opened item, from its open() to the next open() or stop(), which replace it whole;
  // whatever the engine says of an older one is stale.
  struct Load {
    // How far the engine has taken it; forward only, but for a new start of the same load.
    enum class Phase {
      Waiting,  // not sent yet: it waits for the video item's render context
      Sent,     // not started: what the engine reports still belongs to an older item
      Refused,  // the engine did not take it: nothing is loaded
      Started,  // opening, until its playback begins or its picture is out
      Playing,  // its playback began (or it ended) with no picture out yet
      Shown,    // its first picture is out
    };
    // What play() opens again when the engine dropped it (it failed, or went idle).
    QString url;
    Phase phase = Phase::Waiting;
    // Tags the engine's reply to the sent load; 0 before it is sent.
    uint64_t serial = 0;
    // The engine's playlist entry, once its reply or its start names it.
    qint64 entry = -1;
    // The newest entry the engine gave an older load: a start up to it is that load's,
    // also when it is read after this load was opened.
    qint64 after = 0;
    qint64 videoEventAtNs = 0;
    qint64 videoStartedAtNs = 0;
    bool started() const { return phase >= Phase::Started; }
    bool awaitingPicture() const { return phase == Phase::Started || phase == Phase::Playing; }
    // The engine's start of this load: later than every older load's entry and, once its
    // own entry is known, that entry or a later one (a playlist it opened in its place).
    bool startedBy(qint64 id) const {
      return (phase == Phase::Sent || started()) && id > after && id >= entry;
    }
  };
  using Phase = Load::Phase;
  std::optional<Load> load_;
  uint64_t loadsSent_ = 0;
  // The newest playlist entry the engine named, for any load.
  qint64 lastEntry_ = 0;
  bool awaitingStart() const { return load_ && !load_->started(); }
  bool paused_ = false;
  bool idle_ = true;
  bool eofReached_ = false;
  bool pausedForCache_ = false;
  bool seeking_ = false;
  bool lastPlaying_ = false;
  bool lastBuffering_ = false;
  bool stalled_ = false;
  std::function<qint64()> nowMs_;
  qint64 progressAtMs_ = 0;
  QTimer* stallTimer_ = nullptr;
  double volume_ = 100;
  microseconds position_{0};
  microseconds duration_{0};
  QList<Track> tracks_;
  QString aid_ = QStringLiteral("auto");
  QString sid_ = QStringLiteral("auto");

  std::shared_ptr<RenderLink> renderLink_ = std::make_shared<RenderLink>();
  QPointer<QObject> surface_;
  bool surfaceAboutToDraw() const;
  // Holds a load opened before the render context existed, at most Options::rendererWaitMs.
  QTimer* rendererWait_ = nullptr;
  // Sends the current load to the engine.
  void sendLoad();
  void rendererReady();
  // A render context was made; `videoLost`: an earlier one went while the handle lived.
  void renderContextMade(bool videoLost);
};

}  // namespace oskelu::player

Q_DECLARE_METATYPE(oskelu::player::Track)
