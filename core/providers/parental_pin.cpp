/*
 * Keeps the parental PIN in step with the secret store and times the unlock of adult content. The
 * constructor starts a read whose end is signalled through loaded_; the changes wait for that
 * signal, write to their store and only then touch the notifier, so a slow read cannot replace a
 * newer PIN. check_ tells a store that holds no PIN from one that has not answered or has failed.
 * The unlock is a separate notifier that compares a published end time with the clock.
 */
#include "core/providers/parental_pin.h"

#include <QtDebug>

#include <exception>

#include "core/services/secure_store.h"
#include "core/state/clock.h"
#include "core/state/preferences.h"

#ifndef OSKELU_FALLBACK_PARENTAL_PIN
#error "OSKELU_FALLBACK_PARENTAL_PIN is set by the build"
#endif

namespace oskelu::core {

const state::Provider<QString> fallbackParentalPinProvider{
    [](state::Ref) { return QStringLiteral(OSKELU_FALLBACK_PARENTAL_PIN); }, "fallbackParentalPin"};

ParentalPinNotifier::ParentalPinNotifier(state::Ref ref)
    : Notifier(ref, std::nullopt),
      fallback_(ref.read(fallbackParentalPinProvider)) {
  load(ref, this, loaded_);
}

ParentalPinNotifier::~ParentalPinNotifier() = default;

QCoro::Task<void> ParentalPinNotifier::load(state::Ref ref, ParentalPinNotifier* self, state::OneShot gate) {
  try {
    auto prefs = ref.read(state::preferencesProvider);
    auto store = ref.read(secretStoreProvider);
    const std::optional<QString> pin = co_await SecureStore::readPin(store);
    // The notifier may be gone after the wait, so self is untouched until this check; the gate
    // finishes even then, or its waiters would hang.
    if (!ref.mounted()) {
      gate.finish();
      co_return;
    }
    // Set before publishing, so that a listener asking pinCheck() finds it ready along with the
    // PIN.
    self->check_ = PinCheck::ready;
    self->publish(pin);
    // Asking the set-up question again is the safe reading of a damaged flag.
    self->setupDone_ = prefs->boolOrAbsent(kParentalSetupDonePreference).value_or(false);
    gate.finish();
  } catch (...) {
    // An error after the PIN was read finds check_ already ready and leaves that PIN usable; the
    // gate still passes the error on.
    if (ref.mounted() && self->check_ == PinCheck::pending) {
      self->check_ = PinCheck::unavailable;
      self->publish(std::nullopt);
    }
    gate.finish(std::current_exception());
  }
}

// The state is none both when nothing is stored and when the read failed, so check_ decides first
// whether the fallback may step in.
std::optional<QString> ParentalPinNotifier::effectivePin() const {
  if (check_ != PinCheck::ready) return std::nullopt;
  return state().value_or(fallback_);
}

bool ParentalPinNotifier::accepts(const QString& entered) const {
  const auto pin = effectivePin();
  return pin && !entered.isEmpty() && entered == *pin;
}

QCoro::Task<void> ParentalPinNotifier::loaded() const { return loaded_.wait(); }

// Takes both gates by value, so replacing loaded_ meanwhile does no harm, and drops the load's
// error so that checkable() does not throw it.
QCoro::Task<void> ParentalPinNotifier::relay(state::OneShot from, state::OneShot to) {
  co_await from.settle();
  to.finish();
}

QCoro::Task<ParentalPinNotifier::PinCheck> ParentalPinNotifier::checkable(qint64 waitMs) {
  state::Ref self = ref();
  if (check_ == PinCheck::unavailable) {
    // The store may be unlocked or awake again: read afresh.
    check_ = PinCheck::pending;
    // The old gate has already finished with the failure and would end the wait below at once.
    loaded_ = state::OneShot();
    load(self, this, loaded_);
  }
  if (check_ != PinCheck::pending) co_return check_;
  const state::OneShot settled;
  state::Timer bound;
  // The timer and the relayed load share one gate, and the first to finish ends the wait. After a
  // timeout the load runs on and check_ is still pending.
  if (waitMs >= 0) bound = self.read(state::clockProvider)->singleShot(waitMs, [settled] { settled.finish(); });
  relay(loaded_, settled);
  co_await settled.settle();
  if (!self.mounted()) co_return PinCheck::unavailable;
  co_return check_;
}

// A failed load leaves the state as it was; the change that waits still applies.
QCoro::Task<void> ParentalPinNotifier::settleLoad() const { return loaded_.settle(); }

// Both stores are fetched before the first wait, as the notifier may not outlive it. A failed PIN
// write throws before the state, check_ or the flag changes.
QCoro::Task<void> ParentalPinNotifier::setPin(QString pin) {
  state::Ref self = ref();
  auto store = self.read(secretStoreProvider);
  auto prefs = self.read(state::preferencesProvider);
  co_await settleLoad();
  if (!self.mounted()) co_return;
  co_await SecureStore::writePin(store, pin);
  if (!self.mounted()) co_return;
  check_ = PinCheck::ready;  // the stored PIN is known now, whatever the load did
  publish(pin);  // the state follows the secret store, whatever the flag write does
  co_await prefs->setBool(kParentalSetupDonePreference, true);
  if (!self.mounted()) co_return;
  setupDone_ = true;
}

// Records only the answer: the PIN and check_ stay as they are, and nothing is published.
QCoro::Task<void> ParentalPinNotifier::decline() {
  state::Ref self = ref();
  auto prefs = self.read(state::preferencesProvider);
  co_await settleLoad();
  if (!self.mounted()) co_return;
  co_await prefs->setBool(kParentalSetupDonePreference, true);
  if (!self.mounted()) co_return;
  setupDone_ = true;
}

// Once the PIN is deleted, effectivePin() gives the fallback; the flag stays set, so the set-up
// still counts as answered.
QCoro::Task<void> ParentalPinNotifier::disable() {
  state::Ref self = ref();
  auto store = self.read(secretStoreProvider);
  auto prefs = self.read(state::preferencesProvider);
  co_await settleLoad();
  if (!self.mounted()) co_return;
  co_await SecureStore::deletePin(store);
  if (!self.mounted()) co_return;
  check_ = PinCheck::ready;
  publish(std::nullopt);
  co_await prefs->setBool(kParentalSetupDonePreference, true);
  if (!self.mounted()) co_return;
  setupDone_ = true;
}

const state::NotifierProvider<ParentalPinNotifier> parentalPinProvider{
    [](state::Ref ref) { return std::make_unique<ParentalPinNotifier>(ref); }, "parentalPin"};

UnlockedAdultNotifier::UnlockedAdultNotifier(state::Ref ref)
    : Notifier(ref, std::nullopt), clock_(ref.read(state::clockProvider)) {}

QDateTime UnlockedAdultNotifier::unlock() {
  const QDateTime end = QDateTime::fromMSecsSinceEpoch(clock_->nowMs() + kUnlockSeconds * 1000);
  publish(end);
  return end;
}

// The end itself is already locked. Nothing is published when time runs out and the state keeps
// the past end, so a non-empty state alone does not mean unlocked.
bool UnlockedAdultNotifier::isUnlocked() const {
  return state() && clock_->nowMs() < state()->toMSecsSinceEpoch();
}

const state::NotifierProvider<UnlockedAdultNotifier> unlockedAdultProvider{
    [](state::Ref ref) { return std::make_unique<UnlockedAdultNotifier>(ref); }, "unlockedAdult"};

}  // namespace oskelu::core
