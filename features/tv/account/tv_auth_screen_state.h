#pragma once
// The ten-foot sign-in: a chooser (Google, or e-mail and password) and the e-mail form,
// which signs in, creates an account or sends the reset e-mail. Failures land in the
// page's own error box in short words; a page closed while the service works is not
// touched afterwards. A successful e-mail sign-in closes the form and the chooser.
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "features/tv/forms/tv_edit_field.h"

namespace oskelu::l10n {
class AppLocalizations;
}
namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::tv {

inline constexpr char kTvAuthRoute[] = "tvAuth";
inline constexpr char kTvEmailAuthRoute[] = "tvEmailAuth";

// The account service's failure in short words; anything unknown as "Unknown error".
QString tvFriendlyAuthError(const QString& failure, const l10n::AppLocalizations& texts);

class TvAuthScreenState : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)

 public:
  TvAuthScreenState(ui::ScreenServices* services, int routeKey, QObject* parent = nullptr);
  // A Google sign-in still waiting for the browser ends with the page.
  ~TvAuthScreenState() override;

  bool busy() const { return busy_; }
  QString error() const { return error_; }

  Q_INVOKABLE void loginWithGoogle() { _loginWithGoogle(); }
  Q_INVOKABLE void openEmail() { _openEmail(); }
  QCoro::Task<void> _loginWithGoogle();
  QCoro::Task<void> _openEmail();

 Q_SIGNALS:
  void changed();

 private:
  void close();

  QPointer<ui::ScreenServices> services_;
  int routeKey_;
  bool busy_ = false;
  QString error_;
};

class TvEmailAuthScreenState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* services READ servicesObject CONSTANT)
  Q_PROPERTY(bool isLogin READ isLogin NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(QObject* email READ emailHolder CONSTANT)
  Q_PROPERTY(QObject* password READ passwordHolder CONSTANT)
  Q_PROPERTY(QObject* confirmation READ confirmationHolder CONSTANT)

 public:
  static constexpr int kMinPassword = 6;

  // `reply`: the chooser's rendezvous (may be null); `routeKey`: this page's route.
  TvEmailAuthScreenState(ui::ScreenServices* services, QObject* reply, int routeKey, QObject* parent = nullptr);

  QObject* servicesObject() const;
  bool isLogin() const { return isLogin_; }
  bool busy() const { return busy_; }
  QString error() const { return error_; }
  TvTextHolder* emailHolder() { return &email_; }
  TvTextHolder* passwordHolder() { return &password_; }
  TvTextHolder* confirmationHolder() { return &confirmation_; }

  // Between sign-in and account creation: the error goes, the confirmation empties.
  Q_INVOKABLE void switchMode();
  // Done on a field's keyboard.
  Q_INVOKABLE void clearError();
  Q_INVOKABLE void submit() { _submit(); }
  Q_INVOKABLE void resetPassword() { _resetPassword(); }
  QCoro::Task<void> _submit();
  QCoro::Task<void> _resetPassword();

 Q_SIGNALS:
  void changed();

 private:
  void fail(const QString& text);

  QPointer<ui::ScreenServices> services_;
  QPointer<QObject> reply_;
  int routeKey_;
  bool isLogin_ = true;
  bool busy_ = false;
  QString error_;
  TvTextHolder email_, password_, confirmation_;
};

// The pages' states for QML: the factory the TV root calls for the two routes.
class TvAccountPages : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  Q_INVOKABLE QObject* newAuthScreen(QObject* services, int routeKey, QObject* page);
  Q_INVOKABLE QObject* newEmailAuthScreen(QObject* services, QObject* reply, int routeKey, QObject* page);
};

void registerTvAccountTypes();

}  // namespace oskelu::tv
