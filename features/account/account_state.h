#pragma once
// The signed-in account as the settings and the account page show it: who is signed in,
// the e-mail confirmation, the account id, sign-out and the deletion of the account with
// a fresh sign-in when the service asks for one.
#include <QObject>

#include <QCoroTask>

#include <optional>

#include "features/ui/watched_screen_state.h"

namespace oskelu::features {

class AccountState : public ui::WatchedScreenState {
  Q_OBJECT
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
  Q_PROPERTY(QString email READ email NOTIFY changed)
  Q_PROPERTY(QString uid READ uid NOTIFY changed)
  Q_PROPERTY(bool emailVerified READ emailVerified NOTIFY changed)
  Q_PROPERTY(bool deleting READ deleting NOTIFY changed)

 public:
  explicit AccountState(ui::ScreenServices* services, QObject* parent = nullptr);

  bool loading() const { return loading_; }
  bool signedIn() const { return !uid_.isEmpty(); }
  QString email() const { return email_; }
  QString uid() const { return uid_; }
  bool emailVerified() const { return verified_; }
  bool deleting() const { return deleting_; }

  Q_INVOKABLE void resendVerification() { _resendVerification(); }
  Q_INVOKABLE void confirmVerified() { _confirmVerified(); }
  Q_INVOKABLE void copyId();
  // A failure (the stored session could not be deleted) is shown; the user stays signed in.
  Q_INVOKABLE void logout() { _logout(); }
  QCoro::Task<void> _logout();
  Q_INVOKABLE void deleteAccount() { _confirmAndDeleteAccount(); }

  QCoro::Task<void> _resendVerification();
  QCoro::Task<void> _confirmVerified();
  QCoro::Task<void> _confirmAndDeleteAccount();
  // The password typed (possibly empty), or none when cancelled.
  QCoro::Task<std::optional<QString>> _askPasswordForDeletion();

 private:
  void refresh() override;
  void setDeleting(bool value);

  bool loading_ = true;
  QString email_;
  QString uid_;
  bool verified_ = false;
  bool deleting_ = false;
};

}  // namespace oskelu::features
