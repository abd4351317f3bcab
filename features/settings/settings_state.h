#pragma once
// The settings page: appearance and language follow the theme and locale holders at
// once; the playlist refresh, backup and cloud rows run longer actions, guarded by the
// busy flags, and report in snack bars. The page keeps nothing else.
#include <QColor>
#include <QObject>
#include <QVariantList>

#include <optional>

#include <QCoroTask>

#include "core/state/container.h"
#include "features/ui/watched_screen_state.h"

namespace oskelu::features {

// Makes an imported configuration visible: the library holders read storage again and
// the stored seed colour and brightness apply. Needs no page.
void applyImportedPrefsLive(state::Ref ref);

// A guide address as the address dialog shows it: whatever may be secret masked (user
// info, the values of secret keys among the parameters of the query and the fragment,
// parted by "&" or ";", the account segments of a stream path, and every segment of a
// path of any other shape).
QString guideAddressShown(const QString& address);
// What the dialog's answer loads: the stored address when the shown one came back
// unchanged, or an edited one with its masked parts taken from the stored address. None
// when masked parts would go to another server (scheme, host or port changed).
std::optional<QString> guideAddressToLoad(const QString& answer, const QString& stored);

class SettingsState : public ui::WatchedScreenState {
  Q_OBJECT
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY busyChanged)
  // A cloud action runs (one at a time): both cloud rows refuse taps; the row of the one
  // running shows the spinner.
  Q_PROPERTY(bool syncing READ syncing NOTIFY busyChanged)
  Q_PROPERTY(bool uploading READ uploading NOTIFY busyChanged)
  Q_PROPERTY(bool downloading READ downloading NOTIFY busyChanged)
  // A backup import runs: its row shows a spinner and a second one is refused.
  Q_PROPERTY(bool importing READ importing NOTIFY busyChanged)
  Q_PROPERTY(bool followSystem READ followSystem NOTIFY changed)
  Q_PROPERTY(bool darkMode READ darkMode NOTIFY changed)
  Q_PROPERTY(QColor seedColor READ seedColor NOTIFY changed)
  // "" while the system language is followed.
  Q_PROPERTY(QString languageCode READ languageCode NOTIFY changed)
  Q_PROPERTY(QString languageName READ languageName NOTIFY changed)
  // The pickers' languages: { code, name } in the pickers' order.
  Q_PROPERTY(QVariantList languages READ languages CONSTANT)
  Q_PROPERTY(bool versionLoading READ versionLoading NOTIFY changed)
  Q_PROPERTY(QString version READ version NOTIFY changed)
  Q_PROPERTY(bool pinSet READ pinSet NOTIFY changed)

 public:
  explicit SettingsState(ui::ScreenServices* services, QObject* parent = nullptr);

  bool refreshing() const { return refreshing_; }
  bool syncing() const { return sync_ != Sync::none; }
  bool uploading() const { return sync_ == Sync::upload; }
  bool downloading() const { return sync_ == Sync::download; }
  bool importing() const;
  bool followSystem() const { return followSystem_; }
  bool darkMode() const { return darkMode_; }
  QColor seedColor() const { return seedColor_; }
  QString languageCode() const { return languageCode_; }
  QString languageName() const;
  QVariantList languages() const;
  bool versionLoading() const { return versionLoading_; }
  QString version() const { return version_; }
  bool pinSet() const { return pinSet_; }

  Q_INVOKABLE void setFollowSystem(bool follow);
  Q_INVOKABLE void toggleDarkMode();
  Q_INVOKABLE void setColor(const QColor& color);
  // "" for the system language.
  Q_INVOKABLE void setLanguage(const QString& code);

  Q_INVOKABLE void showEpgDialog() { _showEpgDialog(); }
  Q_INVOKABLE void refreshActivePlaylist() { _refreshActivePlaylist(); }
  Q_INVOKABLE void exportBackup() { _exportBackup(); }
  Q_INVOKABLE void importBackup() { _importBackup(); }
  Q_INVOKABLE void syncUpload() { _syncUpload(); }
  Q_INVOKABLE void syncDownload() { _syncDownload(); }
  Q_INVOKABLE void showParentalSetup() { _showParentalSetup(); }
  Q_INVOKABLE void showChangePin() { _showChangePin(); }
  Q_INVOKABLE void showDisableParental() { _showDisableParental(); }
  // The dialog a new PIN is typed in: the desktop's, unless an interface has its own.
  void setPinSetupDialog(const QString& name) { pinSetupDialog_ = name; }
  // The maker's pages and the store page, in the system browser.
  Q_INVOKABLE void openPrivacyPolicy();
  Q_INVOKABLE void openTermsOfService();
  Q_INVOKABLE void rateApp();

  QCoro::Task<void> _showEpgDialog();
  QCoro::Task<void> _refreshActivePlaylist();
  QCoro::Task<void> _exportBackup();
  QCoro::Task<void> _importBackup();
  QCoro::Task<void> _syncUpload();
  QCoro::Task<void> _syncDownload();
  QCoro::Task<void> _showParentalSetup();
  QCoro::Task<void> _showChangePin();
  QCoro::Task<void> _showDisableParental();

 Q_SIGNALS:
  void busyChanged();

 private:
  void refresh() override;
  enum class Sync { none, upload, download };
  void setBusy(bool* flag, bool value);
  void setSync(Sync sync);
  void openUrl(const QString& url);

  bool refreshing_ = false;
  Sync sync_ = Sync::none;
  bool followSystem_ = false;
  bool darkMode_ = false;
  QColor seedColor_;
  QString languageCode_;
  bool versionLoading_ = true;
  QString version_;
  bool pinSet_ = false;
  QString pinSetupDialog_ = QStringLiteral("PinSetupDialog");
};

}  // namespace oskelu::features
