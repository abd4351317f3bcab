#pragma once
// The state of a screen that shows what providers hold: refresh() reads them through
// watcher_, and runs again, once per turn, after any of them changed. Views bind to
// changed().
#include <QObject>
#include <QPointer>

#include "core/state/state_watcher.h"

namespace oskelu::ui {

class ScreenServices;

class WatchedScreenState : public QObject {
  Q_OBJECT

 public:
  explicit WatchedScreenState(ScreenServices* services, QObject* parent = nullptr);

 Q_SIGNALS:
  void changed();

 protected:
  // A screen's constructor calls it once its own members are set.
  virtual void refresh() = 0;

  QPointer<ScreenServices> services_;
  state::StateWatcher watcher_;
};

}  // namespace oskelu::ui
