#include "app/boot_gate_state.h"

#include <QtDebug>

#include "core/providers/bootstrap.h"
#include "core/services/redaction.h"

namespace oskelu::app {

BootGateState::BootGateState(state::Ref ref, HomeFactory makeHome, QObject* parent)
    : QObject(parent), watcher_(ref, this), makeHome_(std::move(makeHome)) {
  connect(&watcher_, &state::StateWatcher::changed, this, &BootGateState::refresh);
  refresh();
}

void BootGateState::refresh() {
  if (phase_ == Done) return;
  const auto& boot = watcher_.watch(core::bootstrapProvider);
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
  if (phase_ == Done) {
    watcher_.unwatchAll();
    home_ = makeHome_ ? makeHome_(watcher_.ref(), this) : nullptr;
  }
  Q_EMIT phaseChanged();
}

void BootGateState::retry() {
  if (phase_ != Failed) return;
  watcher_.ref().invalidate(core::bootstrapProvider);
}

}  // namespace oskelu::app

#include "moc_boot_gate_state.cpp"
