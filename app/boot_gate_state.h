#pragma once
// The start-up gate: the splash while the bootstrap runs, the error view with "Try
// again" when it failed, and the home screen once it is done (for good). While the
// bootstrap runs, a secret store that has kept it waiting a few seconds is named.
#include <QObject>
#include <QPointer>

#include <functional>

#include "core/state/container.h"
#include "core/state/clock.h"
#include "core/state/state_watcher.h"

namespace oskelu::core {
class WatchedSecretStore;
}

namespace oskelu::app {

class BootGateState : public QObject {
  Q_OBJECT
  Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
  Q_PROPERTY(QObject* home READ home NOTIFY phaseChanged)
  Q_PROPERTY(bool waitingForSecrets READ waitingForSecrets NOTIFY waitingForSecretsChanged)

 public:
  enum Phase { Running, Failed, Done };
  Q_ENUM(Phase)

  // Long enough for a store that answers at all to have answered.
  static constexpr qint64 kSecretsWaitMs = 3000;
  // How long the store must have had nothing to answer before the words go.
  static constexpr qint64 kSecretsQuietMs = 1000;

  using HomeFactory = std::function<QObject*(state::Ref, QObject* parent)>;
  // `secrets`: the store start-up reads, watched for calls it leaves unanswered; may be null.
  BootGateState(state::Ref ref, HomeFactory makeHome, std::shared_ptr<core::WatchedSecretStore> secrets = nullptr,
                QObject* parent = nullptr);
  ~BootGateState() override;

  Phase phase() const { return phase_; }
  QObject* home() const { return home_; }
  // Start-up has waited kSecretsWaitMs or more for the secret store, and still does.
  bool waitingForSecrets() const { return waitingForSecrets_; }

  // Runs the bootstrap again; the error view stays while it runs.
  Q_INVOKABLE void retry();

 Q_SIGNALS:
  void phaseChanged();
  void waitingForSecretsChanged();

 private:
  void refresh();
  void followSecrets();
  void setWaitingForSecrets(bool waiting);

  state::StateWatcher watcher_;
  HomeFactory makeHome_;
  Phase phase_ = Running;
  QPointer<QObject> home_;
  std::shared_ptr<core::WatchedSecretStore> secrets_;
  state::Timer secretsTimer_;
  bool waitingForSecrets_ = false;
};

}  // namespace oskelu::app
