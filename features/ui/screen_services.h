#pragma once
// What every screen of the mouse-and-keyboard interface shares for the window's life:
// the navigator, dialogs, snack bars, the current texts, and the adult-content guard
// (whose action runs even when the page that asked has gone).
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "core/l10n/app_localizations.h"
#include "core/state/container.h"
#include "features/ui/dialog_requests.h"
#include "features/ui/navigator.h"
#include "features/ui/snack_bar_queue.h"

namespace oskelu::ui {

class ScreenServices : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* navigator READ navigatorObject CONSTANT)
  Q_PROPERTY(QObject* snackBar READ snackBarObject CONSTANT)
  Q_PROPERTY(QObject* dialogs READ dialogsObject CONSTANT)
  // A backup import is being applied (whichever page started it).
  Q_PROPERTY(bool importing READ importing NOTIFY importingChanged)

 public:
  static constexpr qint64 kNoticeMs = 3000;

  explicit ScreenServices(state::Ref ref, QObject* parent = nullptr);
  ~ScreenServices() override;

  state::Ref& ref() { return ref_; }
  Navigator& navigator() { return navigator_; }
  SnackBarQueue& snackBar() { return *snackBar_; }
  DialogRequests& dialogs() { return dialogs_; }
  QObject* navigatorObject() { return &navigator_; }
  QObject* snackBarObject() { return snackBar_; }
  QObject* dialogsObject() { return &dialogs_; }

  // The texts of the language chosen now (read afresh, so a change applies at once).
  std::unique_ptr<l10n::AppLocalizations> texts();

  // Runs `action` at once unless `group` is adult content, a PIN is set and nothing is
  // unlocked; then asks for the PIN and runs it after a correct one. While the stored
  // PIN cannot be read, adult content does not run and the user is told so. A failure of
  // the action itself is shown in a snack bar; the guard never throws it on.
  QCoro::Task<void> guardAdultContent(std::optional<QString> group, std::function<void()> action);
  // Whether the stored PIN is known, so that adult content can be judged; otherwise
  // says so in a snack bar. A failed read is tried again on each call. A secret store
  // that is slow to answer keeps the choice: after kSecretsLineAfterMs a line says what
  // it waits for, and the answer (true once the store has given the PIN) comes when the
  // store answers. Only the latest choice waited for goes on.
  QCoro::Task<bool> adultContentCheckable();
  static constexpr qint64 kSecretsLineAfterMs = 1000;
  static constexpr qint64 kSecretsLineMs = 30'000;
  // Asks for the PIN (the stored one, or the fallback setting); true when it was given.
  // `props` are the dialog's (a "title" in place of the adult-content heading).
  QCoro::Task<bool> askPin(QVariantMap props);
  QCoro::Task<bool> askPin() { return askPin(QVariantMap()); }
  // The dialog askPin() opens: the desktop's, unless an interface chooses its own.
  void setPinDialog(const QString& name) { pinDialog_ = name; }

  // The PIN dialog checks what was typed here, so the PIN never reaches the view.
  Q_INVOKABLE bool checkPin(const QString& typed) const;
  // The set-up rule: exactly four digits, and the confirmation equal; "" when valid.
  Q_INVOKABLE QString pinSetupError(const QString& pin, const QString& confirmation);
  static bool isFourDigits(const QString& pin);

  bool importing() const { return importing_; }
  void setImporting(bool on);

 Q_SIGNALS:
  void importingChanged();

 private:
  state::Ref ref_;
  std::optional<QString> expectedPin_;
  int adultChoice_ = 0;  // counts adultContentCheckable() calls
  QString pinDialog_ = QStringLiteral("PinDialog");
  bool importing_ = false;
  Navigator navigator_;
  SnackBarQueue* snackBar_;
  DialogRequests dialogs_;
};

}  // namespace oskelu::ui
