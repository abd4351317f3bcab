#include "features/settings/settings_state.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

#include "core/config/app_languages.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/channel_sort.h"
#include "core/providers/cloud_channels.h"
#include "core/providers/content_prefs.h"
#include "core/providers/epg_providers.h"
#include "core/providers/favorite_order.h"
#include "core/providers/group_prefs.h"
#include "core/providers/locale_notifier.h"
#include "core/providers/parental_pin.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/recorder.h"
#include "core/providers/session_values.h"
#include "core/providers/sync_service.h"
#include "core/providers/theme_notifier.h"
#include "core/services/backup_service.h"
#include "core/services/epg_service.h"
#include "core/services/redaction.h"
#include "core/services/secure_store.h"
#include "core/state/preferences.h"
#include "engine/messenger.h"
#include "features/ui/screen_services.h"

#ifndef OSKELU_SITE_URL
#define OSKELU_SITE_URL "https://oskelu.app/"
#endif
#ifndef OSKELU_STORE_URL
#define OSKELU_STORE_URL "https://oskelu.app/download"
#endif

namespace oskelu::features {

using namespace oskelu::core;
using Kind = ui::SnackBarQueue::Kind;

namespace {

constexpr qint64 kLongSnackMs = 5000;

QClipboard* clipboard() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  return app ? app->clipboard() : nullptr;
}

const QString kMasked = QStringLiteral("***");

// The "key=value" parameters of a query or a fragment, as written. Servers part them with
// "&" or ";", and a fragment carries them as well as a query does (tokens handed back in
// one): each separator is kept where it stood.
struct Params {
  QStringList parts;
  QString separators;  // the one after each part but the last

  static Params of(const QString& text) {
    Params p;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] != u'&' && text[i] != u';') continue;
      p.parts << text.mid(from, i - from);
      if (i < text.size()) p.separators += text[i];
      from = i + 1;
    }
    return p;
  }
  QString joined() const {
    QString out;
    for (qsizetype i = 0; i < parts.size(); ++i) out += parts[i] + (i < separators.size() ? QString(separators[i]) : QString());
    return out;
  }
};

QString partKey(const QString& part) {
  return QUrl::fromPercentEncoding(part.section(u'=', 0, 0).toUtf8());
}

bool hasSecretValue(const QString& part) {
  return isSecretQueryKey(partKey(part)) && part.contains(u'=') && !part.section(u'=', 1).isEmpty();
}

// The parameters with every secret value masked; true in `masked` when one was.
QString maskedParams(const QString& text, bool* masked) {
  Params p = Params::of(text);
  for (QString& part : p.parts)
    if (hasSecretValue(part)) {
      part = part.section(u'=', 0, 0) + u'=' + kMasked;
      *masked = true;
    }
  return p.joined();
}

// The masked values of `edited` taken from the parameters of the same name in `stored`.
QString filledParams(const QString& edited, const QString& stored) {
  const Params from = Params::of(stored);
  Params to = Params::of(edited);
  for (QString& part : to.parts) {
    if (!isSecretQueryKey(partKey(part)) || part.section(u'=', 1) != kMasked) continue;
    for (const QString& original : from.parts)
      if (partKey(original) == partKey(part)) part = original;
  }
  return to.joined();
}

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A guide loaded after a refresh replaces the shown one only while the page is shown
// and when it holds something; its failure is not reported.
QCoro::Task<void> loadGuideWhileShown(QPointer<SettingsState> page, state::Ref ref, QString url) {
  try {
    auto service = ref.read(epgServiceProvider);
    EpgData guide = co_await service->loadEpg(url);
    if (page && !guide.empty()) showGuide(ref, std::move(guide));
  } catch (const std::exception&) {
  }
}

}  // namespace

void applyImportedPrefsLive(state::Ref ref) {
  // The channels first: the new playlists can make one active at once, and the home's
  // load of it must not run on channel state that is reset after it started.
  ref.invalidate(channelsProvider);
  ref.invalidate(groupPrefsProvider);
  ref.invalidate(channelSortProvider);
  ref.invalidate(favoriteOrderProvider);
  ref.invalidate(playlistsProvider);
  ref.invalidate(activePlaylistIdProvider);
  // Built again now, so that whoever listens (the home loads a new active playlist) hears it.
  ref.read(activePlaylistIdProvider);
  auto prefs = ref.read(state::preferencesProvider);
  // A backup may carry these as texts (the import copies them as they are): the look
  // then stays as it is, and the import still counts as done.
  auto integer = [&prefs](const char* key) -> std::optional<qint64> {
    try {
      return prefs->getInt(QLatin1String(key));
    } catch (const state::PreferencesError&) {
      return std::nullopt;
    }
  };
  if (const auto color = integer(kThemeColorPreference))
    ref.notifier(themeProvider).setColor(theme::Argb(quint32(*color)));
  if (const auto brightness = integer(kBrightnessPreference)) {
    const bool wantDark = *brightness == 1;
    const bool dark = ref.read(themeProvider).brightness == theme::Brightness::dark;
    if (wantDark != dark) ref.notifier(themeProvider).toggleDarkMode();
  }
}

SettingsState::SettingsState(ui::ScreenServices* services, QObject* parent)
    : WatchedScreenState(services, parent) {
  if (services) connect(services, &ui::ScreenServices::importingChanged, this, &SettingsState::busyChanged);
  refresh();
}

bool SettingsState::importing() const { return services_ && services_->importing(); }

void SettingsState::refresh() {
  const ThemeState& theme = watcher_.watch(themeProvider);
  followSystem_ = theme.followSystem;
  darkMode_ = theme.brightness == theme::Brightness::dark;
  seedColor_ = QColor::fromRgba(theme.seedColor);
  const auto& locale = watcher_.watch(localeProvider);
  languageCode_ = locale ? locale->languageCode : QString();
  const auto& version = watcher_.watch(appVersionProvider);
  versionLoading_ = !version.hasValue() && !version.hasError();
  version_ = version.hasValue() ? *version.valueOrNull() : QString();
  pinSet_ = watcher_.watch(parentalPinProvider).has_value();
  Q_EMIT changed();
}

QString SettingsState::languageName() const { return config::languageNameFor(languageCode_); }

QVariantList SettingsState::languages() const {
  QVariantList out;
  for (const auto& l : config::appLanguages())
    out << QVariantMap{{QStringLiteral("code"), l.code.toString()}, {QStringLiteral("name"), l.name.toString()}};
  return out;
}

void SettingsState::setBusy(bool* flag, bool value) {
  if (*flag == value) return;
  *flag = value;
  Q_EMIT busyChanged();
}

void SettingsState::setSync(Sync sync) {
  if (sync_ == sync) return;
  sync_ = sync;
  Q_EMIT busyChanged();
}

void SettingsState::setFollowSystem(bool follow) { watcher_.ref().notifier(themeProvider).setFollowSystem(follow); }

void SettingsState::toggleDarkMode() {
  // The switch is disabled while the system decides.
  if (!followSystem_) watcher_.ref().notifier(themeProvider).toggleDarkMode();
}

void SettingsState::setColor(const QColor& color) { watcher_.ref().notifier(themeProvider).setColor(color.rgba()); }

void SettingsState::setLanguage(const QString& code) {
  auto& locale = watcher_.ref().notifier(localeProvider);
  if (code.isEmpty())
    locale.setLocale(std::nullopt);
  else
    locale.setLocale(l10n::LocaleId::fromLanguageCode(code));
}

QString guideAddressShown(const QString& address) {
  QUrl url(address);
  if (!url.isValid()) return redactUrl(address);
  bool masked = false;
  if (!url.userName().isEmpty()) {
    url.setUserName(kMasked);
    masked = true;
  }
  if (!url.password().isEmpty()) {
    url.setPassword(kMasked);
    masked = true;
  }
  if (url.hasQuery()) url.setQuery(maskedParams(url.query(QUrl::FullyEncoded), &masked));
  if (url.hasFragment()) url.setFragment(maskedParams(url.fragment(QUrl::FullyEncoded), &masked));
  QStringList segments = url.path(QUrl::FullyEncoded).split(u'/');
  const QList<qsizetype> secret = secretPathSegments(segments);
  for (qsizetype i : secret) segments[i] = kMasked;
  if (!secret.isEmpty()) {
    url.setPath(segments.join(u'/'), QUrl::TolerantMode);
    masked = true;
  }
  // An address without a secret is shown as it was typed.
  return masked ? url.toString(QUrl::FullyEncoded) : address;
}

namespace {

int portOf(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.port(scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1);
}

// Scheme, host and port: where a request goes.
bool sameServer(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

// The edited address with its masked parts taken from the stored one.
QUrl withStoredAccount(QUrl to, const QUrl& from) {
  if (to.userName() == kMasked) to.setUserName(from.userName());
  if (to.password() == kMasked) to.setPassword(from.password());
  if (to.hasQuery()) to.setQuery(filledParams(to.query(QUrl::FullyEncoded), from.query(QUrl::FullyEncoded)));
  if (to.hasFragment())
    to.setFragment(filledParams(to.fragment(QUrl::FullyEncoded), from.fragment(QUrl::FullyEncoded)));
  // Masked segments take the stored ones at the same place, while the path keeps its
  // length (a changed file name or a day added to the query).
  QStringList segments = to.path(QUrl::FullyEncoded).split(u'/');
  const QStringList storedSegments = from.path(QUrl::FullyEncoded).split(u'/');
  if (segments.size() == storedSegments.size()) {
    bool filled = false;
    for (qsizetype i : secretPathSegments(storedSegments))
      if (segments[i] == kMasked) {
        segments[i] = storedSegments[i];
        filled = true;
      }
    if (filled) to.setPath(segments.join(u'/'), QUrl::TolerantMode);
  }
  return to;
}

}  // namespace

std::optional<QString> guideAddressToLoad(const QString& answer, const QString& stored) {
  const QString typed = answer.trimmed();
  if (stored.isEmpty() || typed == guideAddressShown(stored)) return stored.isEmpty() ? typed : stored;
  const QUrl to(typed);
  const QUrl from(stored);
  if (!typed.contains(kMasked) || !to.isValid() || !from.isValid()) return typed;
  const QUrl filled = withStoredAccount(to, from);
  if (filled == to) return typed;
  // The account goes back only to the server it came from.
  if (!sameServer(to, from)) return std::nullopt;
  return filled.toString(QUrl::FullyEncoded);
}

QCoro::Task<void> SettingsState::_showEpgDialog() {
  QPointer<SettingsState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  if (!services) co_return;
  state::Ref ref = services->ref();
  // The dialog shows the address the active playlist's guide comes from, without the
  // account it may carry.
  const std::optional<QString> active = ref.read(activePlaylistIdProvider);
  QVariantMap props;
  QString stored;
  if (active) {
    try {
      if (const auto current = co_await SecureStore::readEpgUrl(ref.read(secretStoreProvider), *active)) {
        stored = *current;
        props.insert(QStringLiteral("current"), guideAddressShown(stored));
      }
    } catch (const std::exception&) {
      // Unreadable: the field starts empty.
    }
    if (!self || !services) co_return;
  }
  const QVariant answer = co_await services->dialogs().open(QStringLiteral("EpgUrlDialog"), std::move(props));
  if (!self || !services || !answer.isValid()) co_return;
  if (answer.toString().trimmed().isEmpty()) co_return;
  const std::optional<QString> loadable = guideAddressToLoad(answer.toString(), stored);
  if (!loadable) {
    services->snackBar().show(services->texts()->epgAccountOtherServer(), Kind::Failure, kLongSnackMs);
    co_return;
  }
  const QString url = *loadable;
  try {
    auto service = ref.read(epgServiceProvider);
    EpgData guide = co_await service->loadEpg(url);
    showGuide(ref, std::move(guide));
    // Kept as the playlist's guide (what the user typed is what loads from now on); an
    // address that did not load leaves the one in use.
    if (active) co_await setTypedGuideAddress(ref, *active, url);
    if (self && services) services->snackBar().show(services->texts()->epgLoadedSuccess());
  } catch (const std::exception& e) {
    if (self && services) services->snackBar().show(services->texts()->epgLoadError(errorText(e)));
  }
}

QCoro::Task<void> SettingsState::_refreshActivePlaylist() {
  QPointer<SettingsState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  if (refreshing_ || !services) co_return;
  state::Ref ref = services->ref();
  const std::optional<QString> active = ref.read(activePlaylistIdProvider);
  if (!active) co_return;
  std::shared_ptr<IptvPlaylist> playlist;
  for (const auto& p : ref.read(playlistsProvider))
    if (p->id == *active) {
      playlist = p;
      break;
    }
  if (!playlist) co_return;
  setBusy(&refreshing_, true);
  try {
    const std::optional<QString> named = co_await ref.notifier(channelsProvider).loadFromPlaylist(playlist);
    const std::optional<QString> guideUrl = co_await keepGuideAddress(ref, playlist->id, named);
    if (guideUrl) loadGuideWhileShown(self, ref, *guideUrl);
    co_await probeVodAndSeries(ref, playlist, true);
    if (self && services) services->snackBar().show(services->texts()->playlistUpdated(playlist->name), Kind::Success);
  } catch (const std::exception& e) {
    if (self && services) services->snackBar().show(services->texts()->refreshErrorMsg(errorText(e)), Kind::Failure);
  }
  if (self) self->setBusy(&self->refreshing_, false);
}

QCoro::Task<void> SettingsState::_exportBackup() {
  QPointer<SettingsState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  if (!services) co_return;
  state::Ref ref = services->ref();
  try {
    const QDateTime now = ref.read(state::clockProvider)->now();
    const BackupStores stores = backupStoresOf(ref);
    const QString json = co_await BackupService::exportJson(stores, now);
    if (QClipboard* c = clipboard()) c->setText(json);
    const QString folder = ref.read(documentsFolderProvider);
    const QString path = co_await BackupService::saveToFile(json, folder, now);
    if (self && services) services->snackBar().show(services->texts()->backupCopied(path), Kind::Success, kLongSnackMs);
  } catch (const std::exception& e) {
    if (self && services) services->snackBar().show(services->texts()->exportErrorMsg(errorText(e)), Kind::Failure);
  }
}

QCoro::Task<void> SettingsState::_importBackup() {
  QPointer<SettingsState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  if (!services || services->importing()) co_return;
  QClipboard* c = clipboard();
  const QString text = c ? c->text() : QString();
  auto t = services->texts();
  if (text.trimmed().isEmpty()) {
    services->snackBar().show(t->clipboardEmpty());
    co_return;
  }
  QVariantMap props = ui::confirmProps(t->importBackupQuestion(), t->importBackupConfirm(), t->importAction(), t->cancel());
  props.insert(QStringLiteral("dismissible"), true);  // a click outside is Cancel
  const QVariant answer = co_await services->dialogs().open(QStringLiteral("ConfirmDialog"), std::move(props));
  if (!self || !services || !answer.toBool() || services->importing()) co_return;
  state::Ref ref = services->ref();
  services->setImporting(true);
  try {
    const BackupStores stores = backupStoresOf(ref);
    const QString summary = co_await BackupService::importJson(stores, text);
    applyImportedPrefsLive(ref);
    if (self && services)
      services->snackBar().show(services->texts()->backupImported(summary), Kind::Success, kLongSnackMs);
  } catch (const std::exception& e) {
    if (self && services) services->snackBar().show(services->texts()->importErrorMsg(errorText(e)), Kind::Failure);
  }
  if (services) services->setImporting(false);
}

QCoro::Task<void> SettingsState::_syncUpload() {
  QPointer<SettingsState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  if (syncing() || !services) co_return;
  setSync(Sync::upload);
  state::Ref ref = services->ref();
  try {
    co_await SyncService::upload(ref);
    if (self && services) services->snackBar().show(services->texts()->configUploaded(), Kind::Success);
  } catch (const SyncStateError& e) {
    if (self && services) services->snackBar().show(errorText(e), Kind::Failure);
  } catch (const std::exception& e) {
    if (self && services) services->snackBar().show(services->texts()->uploadErrorMsg(errorText(e)), Kind::Failure);
  }
  if (self) self->setSync(Sync::none);
}

QCoro::Task<void> SettingsState::_syncDownload() {
  QPointer<SettingsState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  if (syncing() || !services) co_return;
  auto t = services->texts();
  QVariantMap props = ui::confirmProps(t->downloadFromCloudQuestion(), t->downloadFromCloudConfirm(), t->download(),
                                       t->cancel());
  props.insert(QStringLiteral("dismissible"), true);  // a click outside is Cancel
  const QVariant answer = co_await services->dialogs().open(QStringLiteral("ConfirmDialog"), std::move(props));
  if (!self || !services || !answer.toBool() || syncing()) co_return;
  setSync(Sync::download);
  state::Ref ref = services->ref();
  try {
    const auto [summary, when] = co_await SyncService::download(ref);
    Q_UNUSED(when);
    applyImportedPrefsLive(ref);
    if (self && services) services->snackBar().show(services->texts()->syncedMsg(summary), Kind::Success, kLongSnackMs);
  } catch (const SyncSupersededError&) {
    // A newer download took over; it reports.
  } catch (const SyncStateError& e) {
    if (self && services) services->snackBar().show(errorText(e), Kind::Failure);
  } catch (const std::exception& e) {
    if (self && services) services->snackBar().show(services->texts()->downloadErrorMsg(errorText(e)), Kind::Failure);
  }
  if (self) self->setSync(Sync::none);
}

namespace {

// Stores a new PIN, or none (parental control off), and says so while the page is shown.
QCoro::Task<void> applyPin(QPointer<SettingsState> page, QPointer<ui::ScreenServices> services,
                           std::optional<QString> pin, QString (l10n::AppLocalizations::*done)() const) {
  if (!page || !services) co_return;
  state::Ref ref = services->ref();
  try {
    if (pin)
      co_await ref.notifier(parentalPinProvider).setPin(*pin);
    else
      co_await ref.notifier(parentalPinProvider).disable();
    if (page && services) services->snackBar().show((*services->texts().*done)());
  } catch (const std::exception& e) {
    if (page && services) services->snackBar().show(errorText(e), Kind::Failure);
  }
}

// The current PIN, asked under that title and checked as the guard checks it; true when
// it was given. It unlocks nothing.
QCoro::Task<bool> askCurrentPin(QPointer<ui::ScreenServices> services, QString title) {
  if (!services) co_return false;
  QVariantMap props{{QStringLiteral("title"), title}};
  co_return co_await services->askPin(std::move(props));
}

// A new PIN from the set-up dialog (titled, or its own title), or none when cancelled.
QCoro::Task<std::optional<QString>> askNewPin(QPointer<ui::ScreenServices> services, QString dialog,
                                              QVariantMap props) {
  if (!services) co_return std::nullopt;
  const QVariant pin = co_await services->dialogs().open(dialog, std::move(props));
  if (!pin.isValid()) co_return std::nullopt;
  co_return pin.toString();
}

}  // namespace

QCoro::Task<void> SettingsState::_showParentalSetup() {
  QPointer<SettingsState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  const std::optional<QString> pin = co_await askNewPin(services, pinSetupDialog_, {});
  if (pin) co_await applyPin(self, services, pin, &l10n::AppLocalizations::parentalEnabled);
}

QCoro::Task<void> SettingsState::_showChangePin() {
  QPointer<SettingsState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  if (!services) co_return;
  const bool ok = co_await askCurrentPin(services, services->texts()->confirmCurrentPin());
  if (!ok || !self || !services) co_return;
  QVariantMap props{{QStringLiteral("title"), services->texts()->newPin()}};
  const std::optional<QString> pin = co_await askNewPin(services, pinSetupDialog_, std::move(props));
  if (pin) co_await applyPin(self, services, pin, &l10n::AppLocalizations::pinChanged);
}

QCoro::Task<void> SettingsState::_showDisableParental() {
  QPointer<SettingsState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  if (!services) co_return;
  const bool ok = co_await askCurrentPin(services, services->texts()->confirmDisable());
  if (ok) co_await applyPin(self, services, std::nullopt, &l10n::AppLocalizations::parentalDisabled);
}

void SettingsState::openUrl(const QString& url) {
  engine::Messenger* messenger = watcher_.ref().read(cloudMessengerProvider);
  if (!messenger) return;
  // The launch's outcome is not reported.
  auto launch = [](engine::Messenger* m, QString address) -> QCoro::Task<void> {
    co_await m->invokeMethod(QString::fromLatin1(kUrlLauncherChannel), QStringLiteral("openUrl"), address);
  };
  launch(messenger, url);
}

void SettingsState::openPrivacyPolicy() { openUrl(QStringLiteral(OSKELU_SITE_URL "politica_de_privacidade.html")); }

void SettingsState::openTermsOfService() { openUrl(QStringLiteral(OSKELU_SITE_URL "termos_de_servico.html")); }

// A desktop cannot tell whether a store application would take its own link: the
// store's web page opens.
void SettingsState::rateApp() { openUrl(QStringLiteral(OSKELU_STORE_URL)); }

}  // namespace oskelu::features

#include "moc_settings_state.cpp"
