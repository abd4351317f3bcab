/*
 * Turns one snapshot of settings into a list of rows and runs the action of the highlighted one.
 * rebuild() gathers the snapshot in in_ from the providers and the desktop settings state,
 * tvSettingsRows() makes rows_ from it, focusable_ maps highlight positions to rows, and changed()
 * tells the view to read again. Keys move focused_ or reach activate(), whose effects come back
 * through the watcher, the desktop state's signals or a direct rebuild(). Dialogs and cloud work
 * are coroutines, so they hold guarded pointers for what they use after waiting. focused_ counts
 * focusable rows, not list entries.
 */
#include "features/tv/settings/tv_settings_panel_state.h"

#include <QQmlEngine>

#include <algorithm>

#include <mutex>

#include "core/config/app_languages.h"
#include "core/l10n/locale_id.h"
#include "core/providers/auth_notifier.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/sync_service.h"
#include "core/providers/theme_notifier.h"
#include "core/providers/tv_overscan.h"
#include "core/providers/tv_player.h"
#include "core/state/preferences.h"
#include "features/tv/keys/tv_keys.h"
#include "features/ui/screen_services.h"

namespace oskelu::tv {

using namespace oskelu::core;
using Action = TvSettingsAction;
using Tone = TvSettingsTone;

namespace {

// The order here is the order OK steps through, and the first entry is also where an unknown mode
// lands.
const QStringList& resizeModes() {
  static const QStringList modes{"fit", "fill", "zoom", "ratio_16_9", "ratio_4_3"};
  return modes;
}

// Minutes in cycling order. "Off" is not listed: it is nullopt, which comes before the first entry
// and after the last.
constexpr int kSleepChoices[] = {30, 60, 90, 120};

// Also the base of the about line. The action stays none and the row is skipped by the highlight.
TvSettingsRow title(const QString& text) {
  TvSettingsRow r;
  r.focusable = false;
  r.title = text;
  return r;
}

// The row stays focusable whatever its action, so a row with Action::none can still be
// highlighted.
TvSettingsRow row(const QString& icon, const QString& title, const QString& subtitle, Action action,
                  Tone tone = Tone::normal) {
  TvSettingsRow r;
  r.icon = icon;
  r.title = title;
  r.subtitle = subtitle;
  r.action = action;
  r.tone = tone;
  return r;
}

// Starts a core call nobody waits for; its failure is only logged.
template <class Start>
void startLogged(Start start, const char* what) {
  // start and what are parameters rather than captures because a coroutine copies its parameters
  // into its frame, while captures would die with this temporary lambda at the first suspension.
  // The frame thus keeps start, and the ref inside it, until the call ends. Of what just the
  // pointer is kept, so pass a string literal.
  [](Start start, const char* what) -> QCoro::Task<void> {
    try {
      co_await start();
    } catch (const std::exception& e) {
      qWarning("%s: %s", what, e.what());
    }
  }(std::move(start), what);
}

}  // namespace

// For example "ratio_4_3" is at index 4, and (4 + 1) % 5 gives 0, which is "fit". An unknown mode
// has index -1 and gives "fit" directly.
QString nextResizeMode(const QString& mode) {
  const qsizetype i = resizeModes().indexOf(mode);
  return i < 0 ? resizeModes().first() : resizeModes()[(i + 1) % resizeModes().size()];
}

// No timer gives 30, 90 gives 120, and 120 gives nullopt, which switches the timer off. The loop
// stops one short of the end so that the entry at i + 1 exists.
std::optional<int> nextSleepMinutes(std::optional<int> minutes) {
  if (!minutes) return kSleepChoices[0];
  for (size_t i = 0; i + 1 < std::size(kSleepChoices); ++i)
    if (kSleepChoices[i] == *minutes) return kSleepChoices[i + 1];
  return std::nullopt;  // 120 and any value off the list
}

// An unknown mode is labelled like "fit", which is also the mode nextResizeMode() gives for it, so
// the first OK on such a value leaves the label as it was.
QString resizeLabel(const QString& mode, const l10n::AppLocalizations& t) {
  if (mode == QLatin1String("fill")) return t.aspectFill();
  if (mode == QLatin1String("zoom")) return t.aspectZoom();
  if (mode == QLatin1String("ratio_16_9")) return t.aspectForce169();
  if (mode == QLatin1String("ratio_4_3")) return t.aspectForce43();
  return t.aspectFit();
}

// The level is the overscan enum cast to int in rebuild(), so these numbers must stay in step with
// that enum. Level 1 and unlisted values read as standard.
QString overscanLabel(int level, const l10n::AppLocalizations& t) {
  switch (level) {
    case 0: return t.screenMarginSmall();
    case 2: return t.screenMarginMedium();
    case 3: return t.screenMarginLarge();
    default: return t.screenMarginStandard();
  }
}

// Depends on nothing but its arguments, so it can be called without a panel. Signed out and
// without a PIN it gives 12 focusable rows: one for the account, one parental, three for
// appearance, four for the player, one for groups and two for the cloud. A signed-in user adds
// one, or two while the e-mail is unverified, and a PIN adds one.
std::vector<TvSettingsRow> tvSettingsRows(const TvSettingsInputs& in, const l10n::AppLocalizations& t) {
  std::vector<TvSettingsRow> out;
  out.push_back(title(t.account()));
  if (!in.user) {
    out.push_back(row("login", t.signInAccount(), {}, Action::signIn));
  } else {
    // Informative row: it can be highlighted, but OK on it does nothing.
    out.push_back(row("account_circle", in.user->email, in.user->emailVerified ? QString() : t.emailNotVerifiedSuffix(),
                      Action::none));
    if (!in.user->emailVerified)
      out.push_back(row("mark_email_unread", t.verifyEmail(), t.resendVerificationSubtitle(), Action::verifyEmail,
                        Tone::warning));
    out.push_back(row("logout", t.signOutAccount(), {}, Action::signOut, Tone::danger));
  }
  TvSettingsRow parental = title(t.parentalControl());
  parental.badge = in.pinSet ? t.enabled() : t.disabled();
  parental.badgeOn = in.pinSet;
  out.push_back(parental);
  // Setting a PIN turns one row into two, so the focusable index of the rows below shifts by one.
  if (in.pinSet) {
    out.push_back(row("password", t.changePin(), {}, Action::changePin));
    out.push_back(row("lock_open", t.disableParental(), {}, Action::disableParental, Tone::danger));
  } else {
    out.push_back(row("lock", t.setupParentalControl(), {}, Action::setupPin));
  }
  out.push_back(title(t.appearance()));
  TvSettingsRow color = row("palette", t.themeColor(), {}, Action::themeColor);
  color.swatch = true;
  out.push_back(color);
  // Deprecated codes ("in") read as their canonical one ("id").
  const QString language = l10n::canonicalLanguageCode(in.languageCode);
  out.push_back(row("language", t.language(), language.isEmpty() ? t.systemDefault() : config::languageNameFor(language),
                    Action::language));
  out.push_back(row("settings_overscan", t.screenMargin(), overscanLabel(in.overscan, t), Action::screenMargin));
  out.push_back(title(t.playerSection()));
  out.push_back(row("aspect_ratio", t.videoAspectRatio(), resizeLabel(in.resizeMode, t), Action::aspectRatio));
  out.push_back(row("timer", t.sleepTimer(), in.sleepMinutes ? t.sleepTimerActive(*in.sleepMinutes) : t.off(),
                    Action::sleepTimer));
  out.push_back(row("history", t.autoplayLastChannel(), in.autoplayLast ? t.enabled() : t.disabled(),
                    Action::autoplayLast));
  // While busy the row loses its action but stays focusable, so the indexes do not move under the
  // highlight and a second OK starts nothing.
  out.push_back(row("refresh", in.refreshing ? t.syncingProgress() : t.refreshPlaylistNow(), t.refreshPlaylistSubtitle(),
                    in.refreshing ? Action::none : Action::refresh));
  out.push_back(title(t.groups()));
  out.push_back(row("reorder", t.manageGroups(), t.manageGroupsSubtitle(), Action::manageGroups));
  out.push_back(title(t.backupCloud()));
  // Either copy blocks both rows, but just the running one shows the progress text.
  const bool syncing = in.uploading || in.downloading;
  out.push_back(row("cloud_upload", in.uploading ? t.syncingProgress() : t.uploadToCloud(), t.uploadToCloudSubtitle(),
                    syncing ? Action::none : Action::upload));
  out.push_back(row("cloud_download", in.downloading ? t.syncingProgress() : t.downloadFromCloud(),
                    t.downloadFromCloudSubtitle(), syncing ? Action::none : Action::download));
  // The about section only once the version is known: a lone title says nothing.
  if (!in.version.isEmpty()) {
    out.push_back(title(t.about()));
    TvSettingsRow about = title(QStringLiteral("Oskelu"));
    about.icon = QStringLiteral("info");
    // The subtitle is what makes items() report this row as "about" rather than "title", so it has
    // to be non-empty.
    about.subtitle = t.appVersion(in.version);
    out.push_back(about);
  }
  return out;
}

// The two stored preferences are read before the first rebuild(), which uses them but does not
// load them.
TvSettingsPanelState::TvSettingsPanelState(ui::ScreenServices* services, QObject* parent)
    : QObject(parent), services_(services), watcher_(services->ref(), this), desktop_(services) {
  desktop_.setPinSetupDialog(QStringLiteral("TvPinSetupDialog"));
  connect(&watcher_, &state::StateWatcher::changed, this, &TvSettingsPanelState::rebuild);
  connect(&desktop_, &features::SettingsState::changed, this, &TvSettingsPanelState::rebuild);
  connect(&desktop_, &features::SettingsState::busyChanged, this, &TvSettingsPanelState::rebuild);
  // The panel's own copies of two preferences.
  auto prefs = services->ref().read(state::preferencesProvider);
  // rebuild() does not refresh these two fields, so a change made to the stored values elsewhere
  // is not shown by this panel. When absent they become "fit" and true; an unknown stored mode is
  // kept until the next cycle.
  in_.resizeMode = prefs->stringOrAbsent(QLatin1String(kResizePreference)).value_or(QStringLiteral("fit"));
  in_.autoplayLast = prefs->boolOrAbsent(QLatin1String(kAutoplayPreference)).value_or(true);
  rebuild();
}

TvSettingsPanelState::~TvSettingsPanelState() = default;

// The outer optional of testUser_ says that there is an override and the inner one who it is.
// Passing nullopt therefore shows the signed-out rows and does not bring the real user back.
void TvSettingsPanelState::setUserForTest(std::optional<AppUser> user) {
  testUser_ = std::move(user);
  rebuild();
}

// Recomputes everything from scratch, so it can be called after any change. It does nothing once
// the services are gone, which leaves the old rows in place.
void TvSettingsPanelState::rebuild() {
  if (!services_) return;
  in_.user = testUser_ ? *testUser_ : watcher_.watch(currentUserProvider);
  in_.pinSet = desktop_.pinSet();
  in_.languageCode = desktop_.languageCode();
  in_.overscan = int(watcher_.watch(tvOverscanProvider));
  // Read from the notifier rather than watched, which is why _cycleSleepTimer() calls rebuild()
  // itself.
  in_.sleepMinutes = watcher_.ref().notifier(tvPlayerProvider).sleepMinutes();
  in_.refreshing = desktop_.refreshing();
  in_.uploading = desktop_.uploading();
  // A download can be the panel's own or one run by the desktop state; both mark the row as busy.
  in_.downloading = downloading_ || desktop_.downloading();
  in_.version = desktop_.version();
  rows_ = tvSettingsRows(in_, *services_->texts());
  // Must be refilled whenever rows_ is replaced: row() looks up rows_ through these indexes
  // without checking them.
  focusable_.clear();
  for (int i = 0; i < int(rows_.size()); ++i)
    if (rows_[i].focusable) focusable_.push_back(i);
  // Fewer rows (after signing out): the highlight keeps its index, or the last row.
  focused_ = std::clamp(focused_, 0, std::max(0, rowCount() - 1));
  // Sent last, so a view that reads back at once finds rows, indexes and highlight in agreement.
  Q_EMIT changed();
}

// "row" counts focusable rows and is -1 for the others, so the view can compare it with
// focusedRow. Signed out the list starts with the account title at -1, sign in at 0, the parental
// title at -1 and the PIN setup at 1.
QVariantList TvSettingsPanelState::items() const {
  QVariantList out;
  int index = 0;
  for (const auto& r : rows_) {
    const QString kind = r.focusable ? QStringLiteral("row") : r.subtitle.isEmpty() ? QStringLiteral("title")
                                                                                       : QStringLiteral("about");
    out << QVariantMap{{QStringLiteral("kind"), kind},
                       {QStringLiteral("row"), r.focusable ? index++ : -1},
                       {QStringLiteral("icon"), r.icon},
                       {QStringLiteral("title"), r.title},
                       {QStringLiteral("subtitle"), r.subtitle},
                       {QStringLiteral("tone"), r.tone == Tone::warning  ? QStringLiteral("warning")
                                                : r.tone == Tone::danger ? QStringLiteral("danger")
                                                                         : QString()},
                       {QStringLiteral("action"), r.action != Action::none},
                       {QStringLiteral("swatch"), r.swatch},
                       {QStringLiteral("badge"), r.badge},
                       {QStringLiteral("badgeOn"), r.badgeOn}};
  }
  return out;
}

// Accepts presses and repeats; a release is left to the caller. Repeats move the highlight, so
// holding Up or Down walks through the list.
bool TvSettingsPanelState::key(int kind, int qtKey, const QString&) {
  const bool down = kind == int(KeyKind::down);
  if (!down && kind != int(KeyKind::repeat)) return false;
  switch (keyRole(qtKey)) {
    case KeyRole::up:
      if (focused_ == 0) return false;
      --focused_;
      Q_EMIT changed();
      return true;
    case KeyRole::down:
      // With no rows the right side is -1, so Down is refused in that case too.
      if (focused_ >= rowCount() - 1) return false;
      ++focused_;
      Q_EMIT changed();
      return true;
    case KeyRole::ok:
      // A held OK is taken on its repeats but runs the action once, on the first press.
      if (down) activate();
      return true;
    default: return false;
  }
}

// The range check comes first because row() does not check its index. Tasks returned by the
// coroutines below are dropped on purpose: a QCoro task starts at once and goes on without its
// handle.
void TvSettingsPanelState::activate() {
  if (!services_ || focused_ >= rowCount()) return;
  switch (row(focused_).action) {
    case Action::none: break;
    case Action::signIn: services_->navigator().push(QString::fromLatin1(kAuthRoute)); break;
    case Action::verifyEmail: resendVerification(); break;
    case Action::signOut:
      // The lambda owns a copy of the ref and does not use the panel, so signing out can finish
      // after the panel is destroyed.
      startLogged([ref = services_->ref()]() mutable { return ref.notifier(authProvider).logout(); }, "Sign-out failed");
      break;
    case Action::changePin: desktop_.showChangePin(); break;
    case Action::disableParental: desktop_.showDisableParental(); break;
    case Action::setupPin: desktop_.showParentalSetup(); break;
    case Action::themeColor: _showColorPicker(); break;
    case Action::language: _showLanguagePicker(); break;
    case Action::screenMargin:
      // No rebuild() is needed, since the overscan level is watched and its change comes back
      // through the watcher.
      startLogged([ref = services_->ref()]() mutable { return ref.notifier(tvOverscanProvider).cycle(); },
                  "Screen margin not stored");
      break;
    case Action::aspectRatio: _cycleResizeMode(); break;
    case Action::sleepTimer: _cycleSleepTimer(); break;
    case Action::autoplayLast: _toggleAutoplayLast(); break;
    case Action::refresh: desktop_.refreshActivePlaylist(); break;
    case Action::manageGroups: _showGroupManager(); break;
    case Action::upload: desktop_.syncUpload(); break;
    case Action::download: _syncDownload(); break;
  }
}

QCoro::Task<void> TvSettingsPanelState::resendVerification() {
  // Both pointers are copied to locals because after the wait this may be gone, and then services_
  // could not even be read.
  QPointer<TvSettingsPanelState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  co_await services->ref().notifier(authProvider).resendVerification();
  if (self && services) services->snackBar().show(services->texts()->verificationEmailResent());
}

void TvSettingsPanelState::_cycleResizeMode() {
  // The row shows the new mode before the player has applied or stored it.
  in_.resizeMode = nextResizeMode(in_.resizeMode);
  rebuild();
  // Applies the mode to the player and stores it; its failures are its own.
  services_->ref().notifier(tvPlayerProvider).setResizeMode(in_.resizeMode);
}

void TvSettingsPanelState::_cycleSleepTimer() {
  auto& player = services_->ref().notifier(tvPlayerProvider);
  // The step starts from the timer's present value and not from in_.sleepMinutes, which may be
  // older.
  player.setSleepTimer(nextSleepMinutes(player.sleepMinutes()));
  rebuild();
}

// The new choice is shown before it is stored. If storing fails, the panel keeps showing it and
// the failure is logged.
void TvSettingsPanelState::_toggleAutoplayLast() {
  in_.autoplayLast = !in_.autoplayLast;
  rebuild();
  storeAutoplay(in_.autoplayLast);
}

// Members are used before the first suspension and not after it, so no guard on the panel is
// needed here.
QCoro::Task<void> TvSettingsPanelState::storeAutoplay(bool on) {
  const QString key = QString::fromLatin1(kAutoplayPreference);
  try {
    co_await services_->ref().read(state::preferencesProvider)->setBool(key, on);
  } catch (const std::exception& e) {
    qWarning("Autoplay choice not stored: %s", e.what());
  }
}

QCoro::Task<void> TvSettingsPanelState::_showColorPicker() {
  QPointer<TvSettingsPanelState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  const QVariantMap props{{QStringLiteral("current"), desktop_.seedColor()}, {QStringLiteral("dismissible"), true}};
  const QVariant chosen = co_await services->dialogs().open(QStringLiteral("TvColorPickerDialog"), props);
  // An invalid answer means the dialog was dismissed, and the colour stays as it is.
  if (!self || !services || !chosen.isValid()) co_return;
  desktop_.setColor(chosen.value<QColor>());
}

QCoro::Task<void> TvSettingsPanelState::_showLanguagePicker() {
  QPointer<TvSettingsPanelState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  // The code is made canonical so that a stored "in" is passed to the dialog as "id".
  const QVariantMap props{{QStringLiteral("current"), l10n::canonicalLanguageCode(desktop_.languageCode())},
                          {QStringLiteral("dismissible"), true}};
  const QVariant chosen = co_await services->dialogs().open(QStringLiteral("TvLanguageDialog"), props);
  // An empty string is still a valid QVariant and goes on to setLanguage(), whereas a dismissed
  // dialog gives an invalid one and changes nothing.
  if (!self || !services || !chosen.isValid()) co_return;
  desktop_.setLanguage(chosen.toString());
}

// Without an active playlist it returns before opening anything. Nothing of the panel is used
// after the wait, so there is no guard for it.
QCoro::Task<void> TvSettingsPanelState::_showGroupManager() {
  QPointer<ui::ScreenServices> services = services_;
  const std::optional<QString> active = services->ref().read(activePlaylistIdProvider);
  if (!active) co_return;
  const QVariantMap props{{QStringLiteral("playlistId"), *active}, {QStringLiteral("dismissible"), true}};
  co_await services->dialogs().open(QStringLiteral("TvGroupManagerDialog"), props);
}

// As the desktop's, but without asking first.
QCoro::Task<void> TvSettingsPanelState::_syncDownload() {
  QPointer<TvSettingsPanelState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  // syncing() reads the last snapshot and desktop_.syncing() the live state. The flag is set
  // before the first co_await, so a second call made while this one waits stops here.
  if (syncing() || desktop_.syncing()) co_return;
  downloading_ = true;
  rebuild();
  // A local copy of the ref lets the download finish and its preferences be applied even if the
  // panel has gone meanwhile.
  state::Ref ref = services->ref();
  try {
    const auto [summary, when] = co_await SyncService::download(ref);
    Q_UNUSED(when);
    features::applyImportedPrefsLive(ref);
    if (services) services->snackBar().show(services->texts()->syncedMsg(summary));
  } catch (const SyncSupersededError&) {
    // A newer download took over; it reports.
  } catch (const SyncStateError& e) {
    // This error's text is shown as it stands, while other failures are wrapped in the download
    // message. Handlers are tried in order, so the general one has to stay last.
    if (services) services->snackBar().show(QString::fromUtf8(e.what()), ui::SnackBarQueue::Failure);
  } catch (const std::exception& e) {
    if (services)
      services->snackBar().show(services->texts()->downloadErrorMsg(QString::fromUtf8(e.what())),
                                ui::SnackBarQueue::Failure);
  }
  // The handled failures end up here as well as success, so the flag is cleared and the row gets
  // its action back in both cases.
  if (!self) co_return;
  self->downloading_ = false;
  self->rebuild();
}

// Can be called repeatedly; the once_flag keeps the registration to a single run. The type is
// uncreatable, so QML can use a panel handed to it but not make one.
void registerSettingsTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    qmlRegisterUncreatableType<TvSettingsPanelState>("Oskelu.Tv", 1, 0, "TvSettingsPanelState", "made by the home");
  });
}

}  // namespace oskelu::tv

#include "moc_tv_settings_panel_state.cpp"
