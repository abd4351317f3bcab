/*
 * Turns the engine's signals and getters into the one player that QML binds to, and moves a single
 * video surface between hosts. The playback state is not stored: it is worked out on each read
 * from the controller's getters and the flags for failed, ended and given up, so a handler sets
 * its flag before it emits. The controller is held weakly, and once it is gone the getters fall
 * back to neutral values. A host claims the surface when it is complete, active and has a player.
 */
#include "player/player_object.h"

#include <QQmlEngine>

#include <cmath>

#include "player/mpv_controller.h"
#include "player/video_item.h"

namespace oskelu::player {

namespace {
double seconds(microseconds us) { return us.count() / 1e6; }
}  // namespace

PlayerObject::PlayerObject(MpvController* player, QObject* parent) : QObject(parent), player_(player) {
  surface_ = new MpvVideoItem();
  surface_->setParent(this);  // owned here: a host going away only unparents it visually
  surface_->setController(player);
  // state() and buffering() draw on all four of these, so each one has to make QML read both
  // again.
  connect(player, &MpvController::playingChanged, this, &PlayerObject::stateChanged);
  connect(player, &MpvController::bufferingChanged, this, &PlayerObject::stateChanged);
  connect(player, &MpvController::pausedChanged, this, &PlayerObject::stateChanged);
  connect(player, &MpvController::stalledChanged, this, &PlayerObject::stateChanged);
  connect(player, &MpvController::positionChanged, this, &PlayerObject::positionChanged);
  connect(player, &MediaPlayer::durationChanged, this, &PlayerObject::durationChanged);
  connect(player, &MpvController::volumeChanged, this, &PlayerObject::volumeChanged);
  connect(player, &MpvController::tracksChanged, this, &PlayerObject::tracksChanged);
  // The track lists carry a "selected" entry, so a new selection makes them stale as well.
  connect(player, &MpvController::selectedTracksChanged, this, &PlayerObject::tracksChanged);
  connect(player, &MpvController::videoShownChanged, this, &PlayerObject::pictureShownChanged);
  connect(player, &MpvController::loadStarted, this, [this] {
    // Read before the reset, so errorChanged goes out only when there was a failure to clear.
    // givenUp_ is left alone: a new load does not undo the control's verdict.
    const bool hadError = failed_;
    failed_ = ended_ = false;
    if (hadError) emit errorChanged();
    emit stateChanged();
  });
  connect(player, &MediaPlayer::errorOccurred, this, [this](const QString&) {
    // The engine's own text stays out of sight: it is neither translated nor meant for people.
    failed_ = true;
    emit errorChanged();
    emit stateChanged();
  });
  connect(player, &MediaPlayer::endOfStream, this, [this] {
    ended_ = true;
    emit stateChanged();
  });
}

PlayerObject::~PlayerObject() {
  // The surface must not outlive the window's scene graph in a half-owned state.
  if (surface_) surface_->setParentItem(nullptr);
}

// The first match wins, so the order is the rule: an item given up on reads as Failed even when
// the engine is idle, and a paused player that is still buffering reads as Loading.
PlayerObject::PlaybackState PlayerObject::state() const {
  if (!player_ || player_->disposed()) return Stopped;
  if (failed_ || givenUp_) return Failed;
  if (ended_ || player_->ended()) return Ended;
  if (player_->idle()) return Stopped;
  if (buffering()) return Loading;
  return player_->paused() ? Paused : Playing;
}

void PlayerObject::setGivenUp(bool givenUp) {
  if (givenUp == givenUp_) return;
  // Compared before and after because failed_ may already hold: giving up on a failed item leaves
  // error() at PlaybackFailed, and only stateChanged is sent.
  const PlaybackError before = error();
  givenUp_ = givenUp;
  if (error() != before) emit errorChanged();
  emit stateChanged();
}

bool PlayerObject::buffering() const { return player_ && (player_->buffering() || player_->stalled()); }
double PlayerObject::position() const { return player_ ? seconds(player_->position()) : 0; }
double PlayerObject::duration() const { return player_ ? seconds(player_->duration()) : 0; }
// Rounds to the nearest step, where a plain cast would cut 39.6 down to 39.
int PlayerObject::volume() const { return player_ ? int(std::lround(player_->volume())) : 0; }

void PlayerObject::setVolume(int volume) {
  if (player_) player_->setVolume(volume);
}

QVariantList PlayerObject::tracks(const QString& type) const {
  QVariantList out;
  if (!player_) return out;
  for (const Track& t : player_->tracks()) {
    if (t.type != type) continue;
    // The id is given as text, the form in which setAudioTrack and setSubtitleTrack take it.
    out << QVariantMap{{"id", QString::number(t.id)},
                       {"title", t.title},
                       {"lang", t.lang},
                       {"codec", t.codec},
                       {"selected", t.selected}};
  }
  return out;
}

QString PlayerObject::audioTrack() const { return player_ ? player_->audioTrack() : QStringLiteral("no"); }
void PlayerObject::setAudioTrack(const QString& id) {
  if (player_) player_->setAudioTrack(id);
}
QString PlayerObject::subtitleTrack() const { return player_ ? player_->subtitleTrack() : QStringLiteral("no"); }
void PlayerObject::setSubtitleTrack(const QString& id) {
  if (player_) player_->setSubtitleTrack(id);
}

QQuickItem* PlayerObject::surface() const { return surface_; }
bool PlayerObject::pictureShown() const { return player_ && player_->videoShown(); }

void PlayerObject::seek(double s) {
  // NaN and infinity are dropped because converting them to an integer is undefined. Negative
  // times become 0, and 2.5 s becomes 2500000 microseconds.
  if (player_ && std::isfinite(s)) player_->seek(microseconds(qint64(std::max(0.0, s) * 1e6)));
}

void PlayerObject::pause() {
  // A hook replaces the direct call: once set, it alone has to pause the engine.
  if (controls_.pause) controls_.pause();
  else if (player_) player_->pause();
}

void PlayerObject::resume() {
  if (controls_.resume) controls_.resume();
  else if (player_) player_->play();
}

void PlayerObject::togglePause() {
  // Loading counts as playing here, so a toggle during opening pauses; from Paused, Stopped, Ended
  // or Failed it resumes.
  if (state() == Playing || state() == Loading) pause();
  else resume();
}

void PlayerObject::stop() {
  if (controls_.stop) controls_.stop();
  else if (player_) player_->stop();
}

void PlayerObject::hostSurface(QQuickItem* host) {
  // Without this the previous host's resizes would still drive the surface, and a host asking
  // twice would be connected twice.
  for (const auto& c : hostConnections_) disconnect(c);
  hostConnections_.clear();
  host_ = host;
  surface_->setParentItem(host);
  if (!host) return;
  hostConnections_ << connect(host, &QQuickItem::widthChanged, this, &PlayerObject::fitSurface)
                   << connect(host, &QQuickItem::heightChanged, this, &PlayerObject::fitSurface)
                   << connect(host, &QObject::destroyed, this, [this] { surface_->setParentItem(nullptr); });
  fitSurface();
}

void PlayerObject::fitSurface() {
  if (!host_) return;
  surface_->setPosition({0, 0});
  surface_->setSize(host_->size());
}

void VideoSurfaceHost::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  emit activeChanged();
  // Turning inactive releases nothing: the surface stays until another host claims it.
  if (active && isComponentComplete()) claim();
}

void VideoSurfaceHost::setPlayer(PlayerObject* player) {
  if (player_ == player) return;
  player_ = player;
  emit playerChanged();
  if (isComponentComplete()) claim();
}

void VideoSurfaceHost::componentComplete() {
  QQuickItem::componentComplete();
  // Claims are held back until here, so the order in which QML sets active and player does not
  // matter.
  claim();
}

void VideoSurfaceHost::claim() {
  if (active_ && player_) player_->hostSurface(this);
}

void registerPlayerQmlTypes(std::function<PlayerObject*()> instance) {
  qmlRegisterType<MpvVideoItem>("Oskelu.Player", 1, 0, "MpvVideo");
  qmlRegisterType<VideoSurfaceHost>("Oskelu.Player", 1, 0, "VideoSurfaceHost");
  qmlRegisterUncreatableType<MpvController>("Oskelu.Player", 1, 0, "MpvController", "made by the player control");
  qmlRegisterSingletonType<PlayerObject>("Oskelu.Player", 1, 0, "Player",
                                         [instance](QQmlEngine*, QJSEngine*) -> QObject* {
                                           PlayerObject* p = instance();
                                           // Without this the QML engine would own the singleton
                                           // and delete it when the engine goes.
                                           if (p) QQmlEngine::setObjectOwnership(p, QQmlEngine::CppOwnership);
                                           return p;
                                         });
}

}  // namespace oskelu::player

#include "moc_player_object.cpp"
