/*
 * Turns the bootstrap's progress into a phase and the secret store's pending calls into a delayed
 * flag. The watcher drives refresh() and the store drives followSecrets(); refresh() also calls
 * the latter on a phase change, because the flag may be up only while Running. Done is final and
 * ends the watching.
 */
#include "app/boot_gate_state.h"

#include <QtDebug>

#include "core/providers/bootstrap.h"
#include "core/services/redaction.h"
#include "core/services/secret_store.h"
#include "core/state/container.h"

namespace oskelu::app {

BootGateState::BootGateState(state::Ref ref, HomeFactory makeHome, std::shared_ptr<core::WatchedSecretStore> secrets,
                             QObject* parent)
    : QObject(parent), watcher_(ref, this), makeHome_(std::move(makeHome)), secrets_(std::move(secrets)) {
  connect(&watcher_, &state::StateWatcher::changed, this, &BootGateState::refresh);
  if (secrets_) {
    // The store is shared and can outlive the gate, so its callback holds a guarded pointer.
    QPointer<BootGateState> self = this;
    secrets_->onPendingChanged([self] {
      if (self) self->followSecrets();
    });
  }
  refresh();
  // refresh() returns early while the phase stays Running, so calls already pending are picked up
  // here.
  followSecrets();
}

BootGateState::~BootGateState() {
  if (secrets_) secrets_->onPendingChanged({});
}

void BootGateState::followSecrets() {
  if (phase_ != Running || !secrets_) {
    secretsTimer_.cancel();
    setWaitingForSecrets(false);
    return;
  }
  auto clock = watcher_.ref().read(state::clockProvider);
  // One timer serves both delays, and the flag tells which is running. A second call 2000 ms into
  // the wait does not restart it: the flag still rises at 3000.
  if (secrets_->pending() > 0) {
    // A store that answers within the wait is never named.
    if (waitingForSecrets_) secretsTimer_.cancel();
    else if (!secretsTimer_.isActive()) secretsTimer_ = clock->singleShot(kSecretsWaitMs, [this] { setWaitingForSecrets(true); });
    return;
  }
  // Start-up asks one thing after another: the words go only once the store has had
  // nothing to answer for a moment, so that they do not flicker between two calls.
  if (!waitingForSecrets_) secretsTimer_.cancel();
  else if (!secretsTimer_.isActive()) secretsTimer_ = clock->singleShot(kSecretsQuietMs, [this] { setWaitingForSecrets(false); });
}

void BootGateState::setWaitingForSecrets(bool waiting) {
  if (waiting == waitingForSecrets_) return;
  waitingForSecrets_ = waiting;
  Q_EMIT waitingForSecretsChanged();
}

void BootGateState::refresh() {
  if (phase_ == Done) return;
  const auto& boot = watcher_.watch(core::bootstrapProvider);
  // A rerun still loading without an error keeps the current phase.
  Phase next = phase_;
  if (boot.hasError()) {
    next = Failed;
  } else if (boot.hasValue() && !boot.isLoading()) {
    next = Done;
  }
  if (next == phase_) return;
  if (next == Failed) {
    try {
      std::rethrow_exception(boot.error());
    } catch (const std::exception& e) {
      qWarning("Start-up failed: %s", qPrintable(core::redactText(QString::fromUtf8(e.what()))));
    } catch (...) {
    }
  }
  phase_ = next;
  followSecrets();
  if (phase_ == Done) {
    watcher_.unwatchAll();
    home_ = makeHome_ ? makeHome_(watcher_.ref(), this) : nullptr;
  }
  // Sent after home_ is set, since home shares this signal.
  Q_EMIT phaseChanged();
}

void BootGateState::retry() {
  if (phase_ != Failed) return;
  watcher_.ref().invalidate(core::bootstrapProvider);
}

}  // namespace oskelu::app

#include "moc_boot_gate_state.cpp"
