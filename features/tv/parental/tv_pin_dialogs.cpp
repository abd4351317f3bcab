/*
 * Runs the parental dialogs from key-downs and taps to a single answer. On the keypad, arrows move
 * the focus while OK and taps meet in press(), which sorts the key into digit, backspace or cancel
 * and leaves the meaning to the dialog. An answer sets finished_ before the signal goes out, and
 * from then on keys and presses change nothing. Nothing resets that flag, so each question needs a
 * new object.
 */
#include "features/tv/parental/tv_pin_dialogs.h"

#include <QQmlEngine>

#include <mutex>

#include "features/tv/keys/tv_keys.h"
#include "features/ui/screen_services.h"

namespace oskelu::tv {

// The order is the layout: press() uses an index here both to find the digit and to recognise
// kBackspaceKey and kCancelKey, so they must change together.
const QStringList& TvPinPadState::keyLabels() {
  static const QStringList labels{"1", "2", "3", "4", "5", "6", "7", "8", "9", QStringLiteral("\u232B"), "0",
                                  QStringLiteral("\u2715")};
  return labels;
}

bool TvPinPadState::key(int kind, int qtKey, const QString&) {
  if (finished_ || kind != int(KeyKind::down)) return true;
  // Key 10 is row 3, column 1. The edge checks below keep the focus within 0 to 11 and stop it
  // from wrapping to the next row.
  const int row = focused_ / 3, column = focused_ % 3;
  switch (keyRole(qtKey)) {
    case KeyRole::up:
      if (row > 0) focused_ -= 3;
      break;
    case KeyRole::down:
      if (row < 3) focused_ += 3;
      break;
    case KeyRole::left:
      if (column > 0) focused_ -= 1;
      break;
    case KeyRole::right:
      if (column < 2) focused_ += 1;
      break;
    // Returns at once because press() emits changed itself.
    case KeyRole::ok: press(focused_); return true;
    // Back skips pressCancel(), so it closes the set-up even on the confirmation, where the cancel
    // key would only go back a step.
    case KeyRole::back: finish(cancelValue()); return true;
    default: return true;
  }
  Q_EMIT changed();
  return true;
}

void TvPinPadState::press(int index) {
  if (finished_ || index < 0 || index >= keyLabels().size()) return;
  if (index == kCancelKey) {
    pressCancel();
  } else if (index == kBackspaceKey) {
    pressBackspace();
  } else if (entered_.size() < kDigits) {
    pressDigit(keyLabels()[index].at(0));
  }
  if (!finished_) Q_EMIT changed();
}

void TvPinPadState::finish(const QVariant& answer) {
  if (finished_) return;
  // Set before the signal, so a slot that calls back into the dialog cannot cause a second answer.
  finished_ = true;
  Q_EMIT finished(answer);
}

QObject* TvPinDialogState::services() const { return services_; }

void TvPinDialogState::setServices(QObject* services) {
  // An object of another type becomes null, and without a checker each PIN is then refused.
  services_ = qobject_cast<ui::ScreenServices*>(services);
  Q_EMIT servicesChanged();
}

void TvPinDialogState::pressDigit(QChar digit) {
  wrong_ = false;
  entered_ += digit;
  if (entered_.size() < kDigits) return;
  // A checker, when set, wins over the services.
  const bool right = check_ ? check_(entered_) : services_ && services_->checkPin(entered_);
  if (right) {
    finish(true);
    return;
  }
  wrong_ = true;
  entered_.clear();
}

void TvPinDialogState::pressBackspace() {
  wrong_ = false;
  // On an empty entry chop does nothing.
  entered_.chop(1);
}

void TvPinDialogState::pressCancel() { finish(false); }

void TvPinSetupDialogState::pressDigit(QChar digit) {
  mismatch_ = false;
  entered_ += digit;
  if (entered_.size() < kDigits) return;
  if (step_ == 0) {
    first_ = entered_;
    entered_.clear();
    step_ = 1;
  } else if (entered_ == first_) {
    finish(entered_);
  } else {
    mismatch_ = true;
    // The first entry goes too, as there is no telling which of the two was mistyped.
    first_.clear();
    entered_.clear();
    step_ = 0;
  }
}

void TvPinSetupDialogState::pressBackspace() {
  mismatch_ = false;
  entered_.chop(1);
}

void TvPinSetupDialogState::pressCancel() {
  if (step_ == 0) {
    finish(cancelValue());
    return;
  }
  step_ = 0;
  first_.clear();
  entered_.clear();
  mismatch_ = false;
}

bool TvParentalChoiceState::key(int kind, int qtKey, const QString&) {
  if (finished_ || kind != int(KeyKind::down)) return true;
  switch (keyRole(qtKey)) {
    case KeyRole::left:
    case KeyRole::right:
      yes_ = !yes_;
      Q_EMIT changed();
      break;
    case KeyRole::ok: choose(yes_); break;
    case KeyRole::back: choose(false); break;
    default: break;
  }
  return true;
}

void TvParentalChoiceState::choose(bool yes) {
  if (finished_) return;
  finished_ = true;
  Q_EMIT finished(yes);
}

void registerParentalTypes() {
  // Later calls register nothing again.
  static std::once_flag once;
  std::call_once(once, [] {
    qmlRegisterType<TvPinDialogState>("Oskelu.Tv", 1, 0, "TvPinDialogState");
    qmlRegisterType<TvPinSetupDialogState>("Oskelu.Tv", 1, 0, "TvPinSetupDialogState");
    qmlRegisterType<TvParentalChoiceState>("Oskelu.Tv", 1, 0, "TvParentalChoiceState");
    qmlRegisterUncreatableType<TvPinPadState>("Oskelu.Tv", 1, 0, "TvPinPadState", "a dialog's keypad");
  });
}

}  // namespace oskelu::tv

#include "moc_tv_pin_dialogs.cpp"
