#pragma once
// The settings section of the TV home: one list of rows under section titles, driven by
// Up and Down with one highlighted row; OK runs the highlighted row's action. The panel
// keeps only what it shows and edits itself (the aspect ratio, whether the last channel
// opens at start); everything else is read from and written through the core holders.
// The desktop settings page does the longer actions (refresh, upload, parental flows).
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <QCoroTask>

#include <optional>
#include <vector>

#include "core/models/app_user.h"
#include "core/state/state_watcher.h"
#include "features/settings/settings_state.h"

namespace oskelu::l10n {
class AppLocalizations;
}

namespace oskelu::tv {

enum class TvSettingsAction {
  none,
  signIn,
  verifyEmail,
  signOut,
  changePin,
  disableParental,
  setupPin,
  themeColor,
  language,
  screenMargin,
  aspectRatio,
  sleepTimer,
  autoplayLast,
  refresh,
  manageGroups,
  upload,
  download,
};

enum class TvSettingsTone { normal, warning, danger };

// One focusable row, or (focusable false) a section title or the about line.
struct TvSettingsRow {
  bool focusable = true;
  QString icon, title, subtitle;
  TvSettingsTone tone = TvSettingsTone::normal;
  TvSettingsAction action = TvSettingsAction::none;
  bool swatch = false;  // the current colour at the row's end
  // Section titles only: the parental badge, "on" or "off"; empty for none.
  QString badge;
  bool badgeOn = false;
};

// What the rows show.
struct TvSettingsInputs {
  std::optional<core::AppUser> user;
  bool pinSet = false;
  QString languageCode;  // "" while the system language is followed
  int overscan = 1;
  QString resizeMode = QStringLiteral("fit");
  std::optional<int> sleepMinutes;
  bool autoplayLast = true;
  bool refreshing = false;
  // A cloud copy under way; each row shows its own, and neither starts while one runs.
  bool uploading = false;
  bool downloading = false;
  QString version;  // empty while unknown
};

// The rows in order, section titles included.
std::vector<TvSettingsRow> tvSettingsRows(const TvSettingsInputs& in, const l10n::AppLocalizations& t);

// The next aspect mode and sleep choice, wrapping; an unknown value starts the cycle.
QString nextResizeMode(const QString& mode);
std::optional<int> nextSleepMinutes(std::optional<int> minutes);
QString resizeLabel(const QString& mode, const l10n::AppLocalizations& t);
QString overscanLabel(int level, const l10n::AppLocalizations& t);

class TvSettingsPanelState : public QObject {
  Q_OBJECT
  // { kind: "title" | "row" | "about", row (index among the focusable rows), icon,
  //   title, subtitle, tone ("", "warning", "danger"), action (bool), swatch, badge,
  //   badgeOn }
  Q_PROPERTY(QVariantList items READ items NOTIFY changed)
  Q_PROPERTY(int focusedRow READ focusedRow NOTIFY changed)
  Q_PROPERTY(int rowCount READ rowCount NOTIFY changed)
  Q_PROPERTY(QColor seedColor READ seedColor NOTIFY changed)

 public:
  static constexpr char kResizePreference[] = "tv_resize_mode";
  static constexpr char kAutoplayPreference[] = "tv_autoplay_last_channel";
  static constexpr char kAuthRoute[] = "tvAuth";

  explicit TvSettingsPanelState(ui::ScreenServices* services, QObject* parent = nullptr);
  ~TvSettingsPanelState() override;

  QVariantList items() const;
  int focusedRow() const { return focused_; }
  int rowCount() const { return int(focusable_.size()); }
  QColor seedColor() const { return desktop_.seedColor(); }
  const std::vector<TvSettingsRow>& rows() const { return rows_; }
  const TvSettingsInputs& inputs() const { return in_; }
  // The focusable row at `index`.
  const TvSettingsRow& row(int index) const { return rows_[focusable_[index]]; }
  bool refreshing() const { return desktop_.refreshing(); }
  bool syncing() const { return in_.uploading || in_.downloading; }

  // A key on the panel; true when taken. Left and Back are left to the page, which then
  // returns to the sidebar; so are Up on the first row, Down on the last and Right.
  Q_INVOKABLE bool key(int kind, int key, const QString& text = {});
  // Runs the focused row's action.
  Q_INVOKABLE void activate();
  // For tests: the user the account rows show, in place of the signed-in one.
  void setUserForTest(std::optional<core::AppUser> user);

  // The actions.
  QCoro::Task<void> _showColorPicker();
  QCoro::Task<void> _showLanguagePicker();
  QCoro::Task<void> _showGroupManager();
  QCoro::Task<void> _syncDownload();
  void _cycleResizeMode();
  void _cycleSleepTimer();
  void _toggleAutoplayLast();

 Q_SIGNALS:
  void changed();

 private:
  void rebuild();
  QCoro::Task<void> storeAutoplay(bool on);
  QCoro::Task<void> resendVerification();

  QPointer<ui::ScreenServices> services_;
  state::StateWatcher watcher_;
  features::SettingsState desktop_;
  TvSettingsInputs in_;
  std::optional<std::optional<core::AppUser>> testUser_;
  std::vector<TvSettingsRow> rows_;
  std::vector<int> focusable_;  // indices into rows_
  int focused_ = 0;
  bool downloading_ = false;
};

void registerSettingsTypes();

}  // namespace oskelu::tv
