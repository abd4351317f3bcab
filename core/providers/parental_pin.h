#pragma once
// The parental PIN (kept in the secret store only) with the set-up flag, and the
// time-limited unlock of adult content.
#include <QDateTime>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "core/state/container.h"
#include "core/state/one_shot.h"

namespace oskelu::state {
class Clock;
}

namespace oskelu::core {

inline constexpr char kParentalSetupDonePreference[] = "parental_setup_done";

// The PIN the dialogs accept while none is stored: a build setting (default "7294"),
// overridable per container. Never logged.
extern const state::Provider<QString> fallbackParentalPinProvider;

// State: the stored PIN, or none (also while the load is pending or after it failed).
// Each change of pinCheck() publishes too.
class ParentalPinNotifier : public state::Notifier<std::optional<QString>> {
 public:
  // Whether an entered PIN can be checked. Until the secret store has answered, or when it
  // could not be read (locked, slow, gone), no PIN unlocks: the stored one is unknown, and
  // the fallback must not stand in for it. Invalidating the provider reads it again.
  enum class PinCheck { pending, ready, unavailable };

  explicit ParentalPinNotifier(state::Ref ref);
  ~ParentalPinNotifier() override;

  // Finishes when the PIN and the set-up flag have been read; rethrows a failed read.
  // Await it before reading setupDone().
  QCoro::Task<void> loaded() const;
  // For a check of adult content: reads the PIN again when the last read failed, and
  // waits for the read at most `waitMs` (a stalled secret store must not hold a tap up
  // for ever), or until the store answers when it is negative. ready: state() is the
  // stored PIN; pending: the store has not answered yet. Never throws.
  QCoro::Task<PinCheck> checkable(qint64 waitMs = kCheckWaitMs);
  static constexpr qint64 kCheckWaitMs = 5000;
  // The user answered the parental set-up (set a PIN or declined); stays true.
  bool setupDone() const { return setupDone_; }
  PinCheck pinCheck() const { return check_; }
  // The stored PIN, or the fallback setting when none is stored; none while the stored
  // PIN is unknown.
  std::optional<QString> effectivePin() const;
  // True only for the effective PIN, and never while the stored PIN is unknown.
  bool accepts(const QString& entered) const;

  // A failing secret store throws and leaves the state as it was. Each waits for the
  // initial load first, so that the load never overwrites a fresher change.
  QCoro::Task<void> setPin(QString pin);
  QCoro::Task<void> decline();
  QCoro::Task<void> disable();

 private:
  static QCoro::Task<void> load(state::Ref ref, ParentalPinNotifier* self, state::OneShot gate);
  static QCoro::Task<void> relay(state::OneShot from, state::OneShot to);
  QCoro::Task<void> settleLoad() const;

  state::OneShot loaded_;
  QString fallback_;
  bool setupDone_ = false;
  PinCheck check_ = PinCheck::pending;
};

extern const state::NotifierProvider<ParentalPinNotifier> parentalPinProvider;

// State: when the adult-content unlock ends, or none. Not stored: a restart locks again.
class UnlockedAdultNotifier : public state::Notifier<std::optional<QDateTime>> {
 public:
  static constexpr qint64 kUnlockSeconds = 900;

  explicit UnlockedAdultNotifier(state::Ref ref);
  // Unlocks for 900 s from now (again from now on every call); returns and publishes the end.
  QDateTime unlock();
  bool isUnlocked() const;

 private:
  std::shared_ptr<state::Clock> clock_;
};

extern const state::NotifierProvider<UnlockedAdultNotifier> unlockedAdultProvider;

}  // namespace oskelu::core
