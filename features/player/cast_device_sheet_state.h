#pragma once
// The cast device sheet: one search of the network when it opens, the receivers found,
// and the start of a cast on the one picked, which opens the cast page.
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoroTask>

#include <memory>

#include "cast/cast_device.h"
#include "cast/cast_session.h"
#include "core/models/channel.h"
#include "core/state/container.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::features {

// A started session handed from the sheet to the cast page through the route's
// arguments; the page takes it over.
class CastSessionHandle : public QObject {
  Q_OBJECT
 public:
  CastSessionHandle(std::shared_ptr<cast::CastSession> session, QObject* parent)
      : QObject(parent), session(std::move(session)) {}
  std::shared_ptr<cast::CastSession> session;
};

class CastDeviceSheetState : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
  Q_PROPERTY(bool connecting READ connecting NOTIFY changed)
  // The found receivers' names, in the order found.
  Q_PROPERTY(QStringList devices READ deviceNames NOTIFY changed)
 public:
  static constexpr char kCastRoute[] = "cast";

  CastDeviceSheetState(state::Ref ref, ui::ScreenServices* services, core::Channel channel, QObject* parent);
  bool scanning() const { return scanning_; }
  bool connecting() const { return connecting_; }
  QStringList deviceNames() const;
  const QList<cast::CastDevice>& devices() const { return devices_; }
  Q_INVOKABLE void connectTo(int index) { _connect(index); }

  QCoro::Task<void> _scan();
  QCoro::Task<void> _connect(int index);

 Q_SIGNALS:
  void changed();
  // The cast runs and its page was opened: the sheet closes.
  void started();

 private:
  state::Ref ref_;
  QPointer<ui::ScreenServices> services_;
  core::Channel channel_;
  QList<cast::CastDevice> devices_;
  bool scanning_ = true;
  bool connecting_ = false;
};

}  // namespace oskelu::features
