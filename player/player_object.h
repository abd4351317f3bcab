#pragma once
// What the screens bind to: the one player seen from QML. Registered as the singleton
// `Player` of the module Oskelu.Player, with the video item type `MpvVideo` and the
// surface holder `VideoSurfaceHost`.
//
//   Text { visible: Player.error !== Player.NoError; text: L10n.t.playbackFailed }
//   Slider { from: 0; to: Player.duration; value: Player.position; onMoved: Player.seek(value) }
//   VideoSurfaceHost { anchors.fill: parent; active: true }   // takes the picture
//
// State changes that the player control owns (pause, resume, stop) go through the
// control's hooks, so its rules (a user's pause, the watchdog) see them.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>

#include <functional>

namespace oskelu::player {

class MpvController;
class MpvVideoItem;

class PlayerObject : public QObject {
  Q_OBJECT
  // Stopped: nothing loaded. Loading: opening, refilling, or waiting for a stream that
  // stopped sending. Playing, Paused. Ended: an on-demand item reached its end. Failed:
  // the item could not be played (error).
  Q_PROPERTY(PlaybackState state READ state NOTIFY stateChanged)
  Q_PROPERTY(bool buffering READ buffering NOTIFY stateChanged)
  Q_PROPERTY(double position READ position NOTIFY positionChanged)   // seconds
  Q_PROPERTY(double duration READ duration NOTIFY durationChanged)   // seconds; 0 when unknown
  Q_PROPERTY(int volume READ volume WRITE setVolume NOTIFY volumeChanged)  // 0 to 100
  // Lists of {id, title, lang, codec, selected}; real tracks only.
  Q_PROPERTY(QVariantList audioTracks READ audioTracks NOTIFY tracksChanged)
  Q_PROPERTY(QVariantList subtitleTracks READ subtitleTracks NOTIFY tracksChanged)
  // Selected track ids as text; "no" for none.
  Q_PROPERTY(QString audioTrack READ audioTrack WRITE setAudioTrack NOTIFY tracksChanged)
  Q_PROPERTY(QString subtitleTrack READ subtitleTrack WRITE setSubtitleTrack NOTIFY tracksChanged)
  // The last failure, as a code the screens put into words; NoError while none.
  Q_PROPERTY(PlaybackError error READ error NOTIFY errorChanged)
  Q_PROPERTY(QQuickItem* surface READ surface CONSTANT)
  // The item opened last has shown its first picture (what the surface draws before that
  // is the item it replaced).
  Q_PROPERTY(bool pictureShown READ pictureShown NOTIFY pictureShownChanged)

 public:
  enum PlaybackState { Stopped, Loading, Playing, Paused, Ended, Failed };
  Q_ENUM(PlaybackState)
  enum PlaybackError { NoError, PlaybackFailed };
  Q_ENUM(PlaybackError)

  struct Controls {
    std::function<void()> pause;
    std::function<void()> resume;
    std::function<void()> stop;
  };

  explicit PlayerObject(MpvController* player, QObject* parent = nullptr);
  ~PlayerObject() override;

  void setControls(Controls controls) { controls_ = std::move(controls); }

  PlaybackState state() const;
  bool buffering() const;
  double position() const;
  double duration() const;
  int volume() const;
  void setVolume(int volume);
  QVariantList audioTracks() const { return tracks(QStringLiteral("audio")); }
  QVariantList subtitleTracks() const { return tracks(QStringLiteral("sub")); }
  QString audioTrack() const;
  void setAudioTrack(const QString& id);
  QString subtitleTrack() const;
  void setSubtitleTrack(const QString& id);
  PlaybackError error() const { return failed_ || givenUp_ ? PlaybackFailed : NoError; }
  // The control stopped trying the item (it kept failing); a play of it again clears it.
  void setGivenUp(bool givenUp);
  QQuickItem* surface() const;
  bool pictureShown() const;

  Q_INVOKABLE void seek(double seconds);
  Q_INVOKABLE void pause();
  Q_INVOKABLE void resume();
  Q_INVOKABLE void togglePause();
  Q_INVOKABLE void stop();
  // Moves the one video surface into `host`, filling it. The host that asked last
  // holds it; a host that goes away leaves it without a parent until the next asks.
  Q_INVOKABLE void hostSurface(QQuickItem* host);

 signals:
  void stateChanged();
  void positionChanged();
  void durationChanged();
  void volumeChanged();
  void tracksChanged();
  void errorChanged();
  void pictureShownChanged();

 private:
  QVariantList tracks(const QString& type) const;
  void fitSurface();

  QPointer<MpvController> player_;
  Controls controls_;
  MpvVideoItem* surface_ = nullptr;
  QPointer<QQuickItem> host_;
  QList<QMetaObject::Connection> hostConnections_;
  bool failed_ = false;
  bool givenUp_ = false;
  bool ended_ = false;
};

// Holds the video surface while `active`; the player page and the mini player each
// place one and the picture follows whichever became active last.
class VideoSurfaceHost : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
  Q_PROPERTY(oskelu::player::PlayerObject* player READ player WRITE setPlayer NOTIFY playerChanged)

 public:
  using QQuickItem::QQuickItem;
  bool active() const { return active_; }
  void setActive(bool active);
  PlayerObject* player() const { return player_; }
  void setPlayer(PlayerObject* player);

 signals:
  void activeChanged();
  void playerChanged();

 protected:
  void componentComplete() override;

 private:
  void claim();
  bool active_ = true;
  QPointer<PlayerObject> player_;
};

// Registers Oskelu.Player: the Player singleton (asked of `instance` when QML first
// uses it; it stays owned by C++), MpvVideo and VideoSurfaceHost.
void registerPlayerQmlTypes(std::function<PlayerObject*()> instance);

}  // namespace oskelu::player
