#pragma once
// The sign-in page: e-mail and password, registration, the reset e-mail and Google in the
// browser. It checks the form, calls the account holder and turns its failures into
// short messages; it closes itself after a sign-in or registration.
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <optional>

#include "core/state/container.h"

namespace oskelu::l10n {
class AppLocalizations;
}
namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::features {

// The short words for a failure of the account service that both interfaces know (a
// wrong address or password, an address taken, no network), or none.
std::optional<QString> knownAuthError(const QString& failure, const l10n::AppLocalizations& texts);
// The message for a failure of the account service: the known codes in short words,
// anything else as it came.
QString friendlyAuthError(const QString& failure, const l10n::AppLocalizations& texts);

class SignInState : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isLogin READ isLogin NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool obscurePassword READ obscurePassword NOTIFY changed)
  Q_PROPERTY(QString email MEMBER email_ NOTIFY fieldsChanged)
  Q_PROPERTY(QString password MEMBER password_ NOTIFY fieldsChanged)
  Q_PROPERTY(QString confirmation MEMBER confirmation_ NOTIFY fieldsChanged)
  Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
  Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
  Q_PROPERTY(QString confirmationError READ confirmationError NOTIFY changed)

 public:
  static constexpr int kMinPassword = 6;

  explicit SignInState(ui::ScreenServices* services, QObject* parent = nullptr);
  // A Google sign-in still waiting for the browser ends with the page.
  ~SignInState() override;

  bool isLogin() const { return isLogin_; }
  bool loading() const { return loading_; }
  bool obscurePassword() const { return obscure_; }
  QString emailError() const { return emailError_; }
  QString passwordError() const { return passwordError_; }
  QString confirmationError() const { return confirmationError_; }

  // Flips between sign-in and registration; the confirmation starts empty.
  Q_INVOKABLE void switchMode();
  Q_INVOKABLE void toggleObscure();
  Q_INVOKABLE void submit() { _submit(); }
  Q_INVOKABLE void resetPassword() { _resetPassword(); }
  Q_INVOKABLE void loginWithGoogle() { _loginWithGoogle(); }

  QCoro::Task<void> _submit();
  QCoro::Task<void> _resetPassword();
  QCoro::Task<void> _loginWithGoogle();

 Q_SIGNALS:
  void changed();
  void fieldsChanged();
  // Signed in: the page closes.
  void closed();

 private:
  bool validate();
  void setLoading(bool value);

  QPointer<ui::ScreenServices> services_;
  bool isLogin_ = true;
  bool loading_ = false;
  bool obscure_ = true;
  QString email_, password_, confirmation_;
  QString emailError_, passwordError_, confirmationError_;
};

}  // namespace oskelu::features
