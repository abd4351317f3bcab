#include "app/app_shell.h"

#include <QDir>
#include <QQmlEngine>
#include <QVariantMap>
#include <QtDebug>

#include "app/boot_gate_state.h"
#include "core/providers/locale_notifier.h"
#include "core/providers/theme_notifier.h"
#include "core/services/secure_store.h"
#include "core/l10n/shell_l10n.h"
#include "core/l10n/text_helpers.h"
#include "core/state/clock.h"
#include "core/state/preferences.h"
#include "core/state/state_watcher.h"
#include "core/theme/system_theme_watcher.h"
#include "core/theme/theme.h"
#include "engine/messenger.h"
#include "features/home/home_screen_state.h"
#include "features/tv/tv_home_screen_state.h"

namespace oskelu::app {

QCoro::Task<void> initFirebase(QPointer<engine::Messenger> messenger) {
  if (!messenger) co_return;
  // The project's client options are deployment configuration; unset ones stay empty.
  QVariantMap options;
  for (const char* name : {"apiKey", "appId", "messagingSenderId", "projectId", "authDomain", "storageBucket"}) {
    const QByteArray env = QByteArray("OSKELU_CLOUD_") + QByteArray(name).toUpper();
    options.insert(QString::fromLatin1(name), qEnvironmentVariable(env.constData()));
  }
  try {
    const engine::MethodResult r = co_await messenger->invokeMethod(QString::fromLatin1(kCloudCoreChannel),
                                                                   QStringLiteral("initializeCore"), options);
    if (!r.isSuccess()) qInfo("The cloud client is not available; account and sync are off");
  } catch (const std::exception&) {
  }
}

AppShell::AppShell(QQmlEngine* engine, engine::Messenger* messenger, QObject* parent)
    : QObject(parent),
      messenger_(messenger),
      theme_(new theme::Theme(this)),
      l10n_(new l10n::ShellL10n(l10n::systemPreferredLanguages(), this)) {
  if (engine) l10n_->install(engine);
}

AppShell::~AppShell() {
  // Screens and the gate hold Refs into the container: they go first.
  delete gate_;
  gate_ = nullptr;
  delete watcher_;
  watcher_ = nullptr;
  container_.reset();
}

QObject* AppShell::gate() const { return gate_; }
QObject* AppShell::themeObject() const { return theme_; }

void AppShell::start(StartupResult result, ShellOptions options) {
  if (container_) return;
  isTV_ = result.isTV;
  if (result.prefs && !result.prefs->setAsideFile().isEmpty()) {
    setAsideSettingsFile_ = QDir::toNativeSeparators(result.prefs->setAsideFile());
    Q_EMIT setAsideSettingsFileChanged();
  }
  std::vector<state::Override> overrides{
      core::themeProviderOverride(result.theme),
      core::localeProviderOverride(result.locale),
      state::overrideWithValue(state::preferencesProvider, result.prefs),
      state::overrideWithValue(core::secretStoreProvider,
                               options.secrets ? options.secrets : std::make_shared<core::KeychainSecretStore>()),
  };
  if (options.kest) overrides.push_back(state::overrideWithValue(core::kestProvider, options.kest));
  if (options.clock) overrides.push_back(state::overrideWithValue(state::clockProvider, options.clock));
  core::BootstrapSteps steps;
  if (options.steps) {
    steps = *options.steps;
  } else {
    QPointer<engine::Messenger> m = messenger_;
    steps = core::BootstrapSteps{[m](state::Ref) { return initFirebase(m); }, &core::_initKestAndSecureStore};
  }
  overrides.push_back(state::overrideWithValue(core::bootstrapStepsProvider, steps));
  for (auto& o : options.extra) overrides.push_back(std::move(o));
  container_ = std::make_unique<state::Container>(std::move(overrides));

  watcher_ = new state::StateWatcher(*container_, this);
  connect(watcher_, &state::StateWatcher::changed, this, &AppShell::applyThemeAndLocale);
  applyThemeAndLocale();

  const bool tv = isTV_;
  gate_ = new BootGateState(
      *container_,
      [tv](state::Ref ref, QObject* parent) -> QObject* {
        if (tv) return new features::TvHomeScreenState(ref, parent);
        return new features::HomeScreenState(ref, parent);
      },
      this);
  Q_EMIT startedChanged();
}

void AppShell::dismissSettingsNotice() {
  if (setAsideSettingsFile_.isEmpty()) return;
  setAsideSettingsFile_.clear();
  Q_EMIT setAsideSettingsFileChanged();
}

void AppShell::applyThemeAndLocale() {
  const core::ThemeState& t = watcher_->watch(core::themeProvider);
  const auto& locale = watcher_->watch(core::localeProvider);
  theme::Brightness b = t.brightness;
  if (t.followSystem) {
    if (!system_) {
      system_ = new theme::SystemThemeWatcher(this);
      connect(system_, &theme::SystemThemeWatcher::brightnessChanged, this, &AppShell::applyThemeAndLocale);
    }
    b = system_->brightness();
  }
  theme_->apply(t.seedColor, b);
  l10n_->setChosenLocale(locale ? std::optional<QString>(locale->languageCode) : std::nullopt);
}

}  // namespace oskelu::app
