#pragma once
// A stand-in for a TV device's native player, so that the ten-foot interface can run
// and be tested on a desktop. It serves the messages of "oskelu/media3", reports on
// "oskelu/media3/events" and answers "oskelu/pip" as a TV device would ("isTV" true),
// playing with libmpv. The picture goes to a Media3Surface item (module
// "Oskelu.TvDevice"), which the application lays over its Media3Video; once the first
// picture of an address is drawn there, "firstFrame" says so.
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/messenger.h"
#include "player/mpv_controller.h"

namespace oskelu::plugins::tv_device {

inline constexpr char kMedia3Channel[] = "oskelu/media3";
inline constexpr char kEventsChannel[] = "oskelu/media3/events";
inline constexpr char kPipChannel[] = "oskelu/pip";

// What each buffer profile asks of the engine: seconds kept ahead.
struct BufferProfile {
  const char* name;
  const char* cacheSecs;
  const char* readaheadSecs;
};
inline constexpr BufferProfile kBufferProfiles[] = {{"medium", "30", "20"}, {"high", "60", "40"}};

// How the picture is made, as a device's video hardware does: drawn in one pass, and the
// decoder writes into its own buffers (the render API here offers none of its own: trying
// failed and reopened the decoder at each load, some tens of milliseconds of each zap).
inline constexpr std::pair<const char*, const char*> kPictureOptions[] = {{"gpu-dumb-mode", "yes"},
                                                                          {"vd-lavc-dr", "no"}};

// How each resize mode is set on the engine: keepaspect, panscan, video-aspect-override.
struct ResizeMode {
  const char* name;
  const char* keepAspect;
  const char* panScan;
  const char* aspectOverride;
};
inline constexpr ResizeMode kResizeModes[] = {
    {"fit", "yes", "0.0", "no"},        {"fill", "no", "0.0", "no"},        {"zoom", "yes", "1.0", "no"},
    {"ratio_16_9", "yes", "0.0", "16:9"}, {"ratio_4_3", "yes", "0.0", "4:3"},
};

class Media3StandIn : public QObject {
  Q_OBJECT

 public:
  Media3StandIn(engine::Messenger& messenger, player::MpvController::Options options, QObject* parent = nullptr);
  ~Media3StandIn() override;

  player::MpvController& controller() { return *controller_; }
  // The stand-in that Media3Surface items show; the newest one.
  static Media3StandIn* current();
  // A surface showing the picture was put on screen.
  void surfaceAttached();
  // The surface drew a new picture, begun at `atNs` (steady clock).
  void pictureDrawn(qint64 atNs);

 private:
  void onCall(const engine::MethodCall& call, const engine::MethodReply& reply);
  void onPipCall(const engine::MethodCall& call, const engine::MethodReply& reply);
  void open(const QString& url);
  void applyProfile(const QString& name);
  bool applyResizeMode(const QString& name);
  QVariantList trackList() const;
  bool selectTrack(const QVariant& address);
  static QVariantMap eventOf(const char* name, const QVariant& value);
  void sendEvent(const char* name, const QVariant& value = {});
  void report();
  // "firstFrame" with the address, once per address given: the first picture of it is
  // drawn. A picture whose drawing began before the engine's word that the item's video
  // started may still be the item before's, so it does not count.
  void reportFirstFrame();
  // Recording: the engine writes into a pipe that the stand-in drains into the
  // recording as bytes come. A file of its own it fills in 256 KiB blocks, so a channel
  // of low rate would show nothing written for many seconds. Its recorder starts
  // afresh with each load; the pipe keeps every byte across reloads.
  bool startRecording(const QString& path);
  void stopRecording();
  // The engine's status of opening its recorder on the pipe (0: done).
  int startSegment();
  // The engine's recorder refuses every packet once the stream's timestamps go back (a
  // splice, an advert, a clip looped, a reconnect), and the file would stop growing while
  // the channel plays on: a new segment takes the stream from there. At most one a second.
  void restartSegmentSoon();
  void drainPipe();
  void closePipe();

  QPointer<engine::Messenger> messenger_;
  std::unique_ptr<player::MpvController> controller_;
  std::vector<engine::EventSink> sinks_;
  QString url_;
  std::optional<QString> preloadUrl_;
  std::optional<QString> lazyProfile_;  // applied at the next address
  bool ended_ = false;
  std::unique_ptr<QFile> recording_;
  QString pipePath_;
  // The same pipe by a second name, so that a new segment is a change the engine sees.
  QString pipeAlias_;
  bool useAlias_ = false;
  // Both ends are held open until the engine is gone: it never writes into a pipe
  // without a reader, and the reader never sees an end between loads.
  int pipeRead_ = -1;
  int pipeWrite_ = -1;
  std::unique_ptr<QSocketNotifier> pipeNotifier_;
  bool segmentPending_ = false;
  QTimer segmentRestart_;
  QElapsedTimer segmentStarted_;
  QString lastState_;
  std::optional<bool> lastPlaying_;
  bool awaitingFirstFrame_ = false;
  qint64 lastPictureAtNs_ = 0;
};

// The surface item of the QML type "Media3Surface": the stand-in's picture.
class Media3Surface : public QQuickItem {
  Q_OBJECT

 public:
  explicit Media3Surface(QQuickItem* parent = nullptr);

 protected:
  void itemChange(ItemChange change, const ItemChangeData& data) override;
  void geometryChange(const QRectF& next, const QRectF& previous) override;

 private:
  QQuickItem* video_ = nullptr;
};

void registerSurfaceType();

}  // namespace oskelu::plugins::tv_device
