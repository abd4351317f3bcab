/*
 * Runs one search for receivers as soon as the object is made and, on request, starts a cast on
 * one of those found. Both jobs are coroutines that may outlive the object, so each holds a
 * QPointer to it and tests that after its wait before touching a member. A started session travels
 * in the route's properties to the page pushed on the navigator; a failed start shows a message
 * and lets the user pick again.
 */
#include "features/player/cast_device_sheet_state.h"

#include "cast/cast_control.h"
#include "core/providers/cast_providers.h"
#include "features/player/player_screen_state.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

CastDeviceSheetState::CastDeviceSheetState(state::Ref ref, ui::ScreenServices* services, core::Channel channel,
                                           QObject* parent)
    : QObject(parent), ref_(ref), services_(services), channel_(std::move(channel)) {
  _scan();
}

QStringList CastDeviceSheetState::deviceNames() const {
  QStringList names;
  for (const auto& d : devices_) names << d.name;
  return names;
}

QCoro::Task<void> CastDeviceSheetState::_scan() {
  QPointer<CastDeviceSheetState> self(this);
  auto discovery = ref_.read(core::castDiscoveryProvider);
  QList<cast::CastDevice> found;
  try {
    found = co_await discovery->search();
  } catch (const std::exception&) {
    found.clear();  // a failed search shows that none was found
  }
  if (!self) co_return;  // the sheet closed meanwhile
  devices_ = found;
  scanning_ = false;
  Q_EMIT changed();
}

QCoro::Task<void> CastDeviceSheetState::_connect(int index) {
  // connecting_ refuses a second start while one is in flight. It is not cleared after a success,
  // so one sheet starts at most one cast.
  if (connecting_ || index < 0 || index >= devices_.size()) co_return;
  QPointer<CastDeviceSheetState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  connecting_ = true;
  Q_EMIT changed();
  auto manager = ref_.read(core::castSessionManagerProvider);
  cast::CastMedia media{channel_.streamUrl(), channel_.title(), channel_.logo()};
  std::shared_ptr<cast::CastSession> session;
  QString error;
  try {
    session = co_await cast::startCast(*manager, devices_[index], std::move(media), ref_.read(state::clockProvider));
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (!self || !services) {
    // Nobody is left to control it.
    if (session) manager->endSession(session->sessionId());
    co_return;
  }
  if (!session) {
    connecting_ = false;
    Q_EMIT changed();
    services->snackBar().show(services->texts()->connectError(error), ui::SnackBarQueue::Failure);
    co_return;
  }
  QVariantMap props = PlayerScreenState::routeProps(channel_, true);
  // The services object is the handle's parent, so a handle that no page takes is destroyed with
  // it at the latest.
  props["session"] = QVariant::fromValue<QObject*>(new CastSessionHandle(std::move(session), services));
  Q_EMIT started();
  services->navigator().push(QString::fromLatin1(kCastRoute), props);
}

}  // namespace oskelu::features

#include "moc_cast_device_sheet_state.cpp"
