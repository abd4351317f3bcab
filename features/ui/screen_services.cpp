#include "features/ui/screen_services.h"

#include <QLocale>

#include "core/l10n/text_helpers.h"
#include "core/providers/channel_grouping.h"
#include "core/providers/locale_notifier.h"
#include "core/providers/parental_pin.h"
#include "core/services/redaction.h"
#include "core/state/clock.h"

namespace oskelu::ui {

using namespace oskelu::core;

ScreenServices::ScreenServices(state::Ref ref, QObject* parent)
    : QObject(parent), ref_(ref), snackBar_(new SnackBarQueue(ref.read(state::clockProvider), this)) {
  navigator_.push(QStringLiteral("home"));
}

// Steps waiting on a dialog end while every member is still alive.
ScreenServices::~ScreenServices() { dialogs_.dismissAll(); }

std::unique_ptr<l10n::AppLocalizations> ScreenServices::texts() {
  const auto& locale = ref_.read(localeProvider);
  return l10n::currentL10n(locale ? std::optional<QString>(locale->languageCode) : std::nullopt,
                           QLocale::system().uiLanguages());
}

QCoro::Task<void> ScreenServices::guardAdultContent(std::optional<QString> group, std::function<void()> action) {
  QPointer<ScreenServices> self(this);
  state::Ref ref = ref_;
  // Only adult content depends on the PIN: everything else plays whatever the secret
  // store does.
  if (isAdultContent(group)) {
    auto checking = adultContentCheckable();
    const bool checkable = co_await checking;
    if (!self || !checkable) co_return;
  }
  const bool locked = isAdultContent(group) && ref.read(parentalPinProvider).has_value() &&
                      !ref.notifier(unlockedAdultProvider).isUnlocked();
  if (locked) {
    const bool ok = co_await askPin();
    if (!self || !ok) co_return;
    ref.notifier(unlockedAdultProvider).unlock();
    snackBar_->show(texts()->parentalUnlockedNotice(), SnackBarQueue::Neutral, kNoticeMs);
  }
  if (!action) co_return;
  try {
    action();
  } catch (const std::exception& e) {
    // Told here for every caller of both interfaces, none of which waits for the guard.
    if (self) snackBar_->show(redactText(QString::fromUtf8(e.what())), SnackBarQueue::Failure);
  }
}

QCoro::Task<bool> ScreenServices::adultContentCheckable() {
  QPointer<ScreenServices> self(this);
  state::Ref ref = ref_;
  const int choice = ++adultChoice_;
  auto checking = ref.notifier(parentalPinProvider).checkable(kSecretsLineAfterMs);
  auto check = co_await checking;
  if (!self) co_return false;
  if (check == ParentalPinNotifier::PinCheck::pending) {
    // The choice stands until the store answers; meanwhile the user is told why nothing opens.
    const QString line = texts()->waitingForSecretStore();
    snackBar_->show(line, SnackBarQueue::Neutral, kSecretsLineMs);
    auto answered = ref.notifier(parentalPinProvider).checkable(-1);
    check = co_await answered;
    if (!self) co_return false;
    if (snackBar_->text() == line) snackBar_->dismiss();
    if (choice != adultChoice_) co_return false;  // a later choice took its place
  }
  if (check == ParentalPinNotifier::PinCheck::ready) co_return true;
  // The stored PIN is unknown: adult content stays locked, and the user is told why.
  snackBar_->show(texts()->pinCannotBeChecked(), SnackBarQueue::Failure, kNoticeMs);
  co_return false;
}

QCoro::Task<bool> ScreenServices::askPin(QVariantMap props) {
  QPointer<ScreenServices> self(this);
  expectedPin_ = ref_.notifier(parentalPinProvider).effectivePin();
  const QVariant answer = co_await dialogs_.open(pinDialog_, std::move(props));
  if (!self) co_return false;
  expectedPin_.reset();
  co_return answer.toBool();
}

bool ScreenServices::checkPin(const QString& typed) const { return expectedPin_ && typed == *expectedPin_; }

void ScreenServices::setImporting(bool on) {
  if (importing_ == on) return;
  importing_ = on;
  Q_EMIT importingChanged();
}

bool ScreenServices::isFourDigits(const QString& pin) {
  if (pin.size() != 4) return false;
  for (QChar c : pin)
    if (c < u'0' || c > u'9') return false;
  return true;
}

QString ScreenServices::pinSetupError(const QString& pin, const QString& confirmation) {
  if (!isFourDigits(pin)) return texts()->pinMustBe4Digits();
  if (confirmation != pin) return texts()->pinsDontMatch();
  return {};
}

}  // namespace oskelu::ui

#include "moc_screen_services.cpp"
