/*
 * Takes the session out of the route's properties, wraps it in a controller and passes the page's
 * play, volume and stop requests on to it. Taking the session mutes the local player, and leaving
 * brings its volume back. An explicit stop sets stopped_ and restores the volume itself, so the
 * destructor does not do it again. A session that closes by itself ends in the same exit.
 */
#include "features/player/cast_screen_state.h"

#include "core/providers/cast_providers.h"
#include "core/providers/global_player.h"
#include "features/player/cast_device_sheet_state.h"
#include "features/player/player_screen_state.h"
#include "features/ui/screen_services.h"
#include "player/media_player.h"

namespace oskelu::features {

CastScreenState::CastScreenState(state::Ref ref, ui::ScreenServices* services, int routeKey,
                                 const QVariantMap& props, QObject* parent)
    : QObject(parent),
      ref_(ref),
      services_(services),
      routeKey_(routeKey),
      channel_(PlayerScreenState::channelFromProps(props)) {
  auto* handle = qobject_cast<CastSessionHandle*>(props.value("session").value<QObject*>());
  // Without a session there is no controller, and each control below tests for that.
  if (!handle || !handle->session) return;
  std::shared_ptr<cast::CastSession> session = handle->session;
  handle->deleteLater();
  // Heard only on the receiver while the page is shown.
  setLocalVolume(kLocalMuted);
  controller_ = std::make_shared<cast::CastController>(session, *ref_.read(core::castSessionManagerProvider),
                                                       ref_.read(state::clockProvider));
  controller_->setOnChanged([this](const cast::CastControlState& s) {
    Q_EMIT changed();
    if (s.session == cast::CastSessionState::closed) {
      // Deferred: the session is still delivering this change.
      QMetaObject::invokeMethod(this, [this] {
        restoreAudio();
        leave();
      }, Qt::QueuedConnection);
    }
  });
}

CastScreenState::~CastScreenState() {
  // The callback captures this page, and a stop in flight can keep the controller alive after it,
  // so it is unhooked first.
  if (controller_) controller_->setOnChanged({});
  restoreAudio();
}

void CastScreenState::setLocalVolume(double volume) {
  if (!ref_.mounted()) return;  // the application is going away
  try {
    ref_.notifier(core::globalPlayerProvider).player().setVolume(volume);
  } catch (const std::exception&) {
    // The local player's volume is a nicety here.
  }
}

void CastScreenState::restoreAudio() {
  if (!stopped_) setLocalVolume(kLocalRestored);
}

void CastScreenState::leave() {
  if (!services_) return;
  ui::Navigator& nav = services_->navigator();
  // On top the page is popped; with another page over it, only its own entry is taken out, by key.
  if (nav.depth() > 0 && nav.data(nav.index(nav.depth() - 1), ui::Navigator::KeyRole).toInt() == routeKey_)
    nav.pop();
  else
    nav.remove(routeKey_);
}

void CastScreenState::start() {
  if (controller_) controller_->requestStatus();
}

void CastScreenState::togglePlayPause() {
  if (controller_) controller_->togglePlayPause();
}

void CastScreenState::setVolume(double level) {
  if (controller_) controller_->setVolume(level);
}

void CastScreenState::back() { leave(); }

QCoro::Task<void> CastScreenState::_stopCasting() {
  if (stopped_) co_return;
  // Set before the wait, so that a second press returns at once.
  stopped_ = true;
  QPointer<CastScreenState> self(this);
  // The page may be destroyed during the wait, so what follows works on these copies in the
  // coroutine's frame and not on members.
  state::Ref ref = ref_;
  std::shared_ptr<cast::CastController> controller = controller_;
  if (controller) {
    try {
      co_await controller->stop();
    } catch (const std::exception&) {
    }
  }
  if (controller) controller->setOnChanged({});
  try {
    // Also when the page went meanwhile: the sound comes back all the same.
    ref.notifier(core::globalPlayerProvider).player().setVolume(kLocalRestored);
  } catch (const std::exception&) {
  }
  if (self) self->leave();
}

}  // namespace oskelu::features

#include "moc_cast_screen_state.cpp"
