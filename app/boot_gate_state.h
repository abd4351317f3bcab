#pragma once
// The start-up gate: the splash while the bootstrap runs, the error view with "Try
// again" when it failed, and the home screen once it is done (for good).
#include <QObject>
#include <QPointer>

#include <functional>

#include "core/state/container.h"
#include "core/state/state_watcher.h"

namespace oskelu::app {

class BootGateState : public QObject {
  Q_OBJECT
  Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
  Q_PROPERTY(QObject* home READ home NOTIFY phaseChanged)

 public:
  enum Phase { Running, Failed, Done };
  Q_ENUM(Phase)

  using HomeFactory = std::function<QObject*(state::Ref, QObject* parent)>;
  BootGateState(state::Ref ref, HomeFactory makeHome, QObject* parent = nullptr);

  Phase phase() const { return phase_; }
  QObject* home() const { return home_; }

  // Runs the bootstrap again; the error view stays while it runs.
  Q_INVOKABLE void retry();

 Q_SIGNALS:
  void phaseChanged();

 private:
  void refresh();

  state::StateWatcher watcher_;
  HomeFactory makeHome_;
  Phase phase_ = Running;
  QPointer<QObject> home_;
};

}  // namespace oskelu::app
