#pragma once
// The cast page: controls the cast the device sheet started. The local player is
// silent while it is shown and heard again when it goes, whichever way it goes.
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <memory>

#include "cast/cast_control.h"
#include "core/models/channel.h"
#include "core/state/container.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::features {

class CastScreenState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString group READ group CONSTANT)
  Q_PROPERTY(QString logo READ logo CONSTANT)
  Q_PROPERTY(bool playing READ playing NOTIFY changed)
  Q_PROPERTY(double volume READ volume NOTIFY changed)
 public:
  static constexpr double kLocalMuted = 0, kLocalRestored = 100;

  // `props` hold the channel and the session handle the sheet passed.
  CastScreenState(state::Ref ref, ui::ScreenServices* services, int routeKey, const QVariantMap& props,
                  QObject* parent);
  ~CastScreenState() override;
  QString title() const { return channel_.title(); }
  QString group() const { return channel_.group().value_or(QString()); }
  QString logo() const { return channel_.logo().value_or(QString()); }
  bool playing() const { return controller_ && controller_->playing(); }
  double volume() const { return controller_ ? controller_->volume() : 0.8; }
  cast::CastController* controller() const { return controller_.get(); }

  // After the first frame: asks the receiver for its status.
  Q_INVOKABLE void start();
  Q_INVOKABLE void togglePlayPause();
  Q_INVOKABLE void setVolume(double level);
  Q_INVOKABLE void stopCasting() { _stopCasting(); }
  // Leaves the page; the receiver goes on playing.
  Q_INVOKABLE void back();

  QCoro::Task<void> _stopCasting();

 Q_SIGNALS:
  void changed();

 private:
  void setLocalVolume(double volume);
  void restoreAudio();
  void leave();

  state::Ref ref_;
  QPointer<ui::ScreenServices> services_;
  int routeKey_;
  core::Channel channel_;
  // Shared with a stop in flight, which may outlive the page.
  std::shared_ptr<cast::CastController> controller_;
  bool stopped_ = false;
};

}  // namespace oskelu::features
