/*
 * Joins the QML interface to the state container and keeps both in step until the program quits.
 * The constructor makes only what QML needs for the splash: theme, language and the player
 * singleton. The container, the watcher and the boot gate wait for start(), which runs once and
 * announces itself when all three exist. Theme and language then flow from providers through the
 * watcher to the QML objects, while a close of the window asks the shell what is still running or
 * unwritten.
 */
#include "app/app_shell.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QVariantMap>
#include <QtDebug>

#include "app/boot_gate_state.h"
#include "app/quit_guard.h"
#include "core/providers/cloud_channels.h"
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
#include "core/providers/global_player.h"
#include "core/providers/kest_provider.h"
#include "core/providers/recorder.h"
#include "engine/messenger.h"
#include "player/app_lifecycle.h"
#include "player/mpv_controller.h"
#include "player/player_object.h"
#include "features/home/home_screen_state.h"
#include "features/tv/home/tv_home_screen_state.h"
#include "features/ui/net_image_provider.h"
#include "features/ui/screen_services.h"
#include "features/ui/ui_types.h"

namespace oskelu::app {

// The messenger is taken by value, so the coroutine's own frame keeps the guarded pointer while it
// is suspended.
QCoro::Task<void> initFirebase(QPointer<engine::Messenger> messenger) {
  // The project's client options are deployment configuration (file or environment).
  co_await core::_initFirebase(messenger, core::CloudConfig::fromEnvironment());
}

AppShell::AppShell(QQmlEngine* engine, engine::Messenger* messenger, QObject* parent)
    : QObject(parent),
      engine_(engine),
      messenger_(messenger),
      theme_(new theme::Theme(this)),
      l10n_(new l10n::ShellL10n(l10n::systemPreferredLanguages(), this)),
      lifecycle_(std::make_shared<player::AppLifecycle>()),
      keyring_(std::make_shared<core::KeychainSecretStore>()) {
  if (engine) {
    l10n_->install(engine);
    ui::installTheme(engine, theme_);
    ui::installNetImages(engine);
  }
  // QML types are registered once per process; the singleton is the newest shell's player.
  static QPointer<AppShell> current;
  // The registration below runs once, but its callback reads this pointer at each call. A second
  // shell in the same process therefore takes the singleton over, and after a shell's destruction
  // the callback gives null.
  current = this;
  static const bool registered = [] {
    player::registerPlayerQmlTypes([]() -> player::PlayerObject* { return current ? current->playerObject() : nullptr; });
    return true;
  }();
  Q_UNUSED(registered);
}

AppShell::~AppShell() {
  // These deletions can't be left to QObject's parent clean-up, which runs after the members, the
  // container included, are destroyed. The guard goes first because its callbacks read the
  // container through this shell.
  delete quitGuard_;
  quitGuard_ = nullptr;
  // Screens and the gate hold Refs into the container: they go first.
  delete gate_;
  gate_ = nullptr;
  delete watcher_;
  watcher_ = nullptr;
  // The player's controls hold a plain pointer to the container, so it must go before the reset
  // below.
  delete player_;
  player_ = nullptr;
  container_.reset();
}

QObject* AppShell::gate() const { return gate_; }

QUrl AppShell::interfaceUrl(bool tv) {
  return QUrl(tv ? QStringLiteral("qrc:/Oskelu/App/qml/TvApp.qml")
                 : QStringLiteral("qrc:/Oskelu/App/qml/DesktopApp.qml"));
}

void AppShell::compileInterface(bool tv) {
  // The first call decides: a later one with the other value of `tv` is ignored.
  if (compiling_ || !engine_) return;
  // Kept while the shell lives, so that the compiled interface stays in the engine's cache.
  compiling_ = new QQmlComponent(engine_, interfaceUrl(tv), QQmlComponent::Asynchronous, this);
}

void AppShell::readBoxKeysAhead() {
  // start() hands this same keyring object to the bootstrap unless the options bring another
  // store, so the early read serves the later one.
  keyring_->readAhead({QString::fromLatin1(core::SecureStore::kPlaylistsKeyName),
                       QString::fromLatin1(core::SecureStore::kChannelsKeyName)});
}

QObject* AppShell::themeObject() const { return theme_; }

void AppShell::start(StartupResult result, ShellOptions options) {
  // A second start would replace the container under the gate and the watcher, which hold
  // references to it.
  if (container_) return;
  isTV_ = result.isTV;
  if (result.prefs && !result.prefs->setAsideFile().isEmpty()) {
    setAsideSettingsFile_ = QDir::toNativeSeparators(result.prefs->setAsideFile());
    Q_EMIT setAsideSettingsFileChanged();
  }
  // Watched, so that the splash can say when start-up waits for it.
  auto secrets = std::make_shared<core::WatchedSecretStore>(
      options.secrets ? options.secrets : std::shared_ptr<core::SecretStore>(keyring_));
  // The container takes its overrides when it is constructed, so the whole list has to be complete
  // before that line. The gate below gets the same watched store as the provider.
  std::vector<state::Override> overrides{
      core::themeProviderOverride(result.theme),
      core::localeProviderOverride(result.locale),
      state::overrideWithValue(state::preferencesProvider, result.prefs),
      state::overrideWithValue(core::secretStoreProvider, std::shared_ptr<core::SecretStore>(secrets)),
  };
  if (options.kest) overrides.push_back(state::overrideWithValue(core::kestProvider, options.kest));
  if (options.clock) overrides.push_back(state::overrideWithValue(state::clockProvider, options.clock));
  {
    core::PlayerEnvironment env;
    // playerObject() casts the player back to this type; with another type here the QML player
    // would stay null.
    env.makePlayer = [] { return std::make_unique<player::MpvController>(); };
    env.isTV = isTV_;
    env.messenger = messenger_;
    // The same object followWindow() attaches to the window, which is how the player learns of its
    // visibility.
    env.lifecycle = lifecycle_;
    overrides.push_back(state::overrideWithValue(core::playerEnvironmentProvider, env));
  }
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
      [this, tv](state::Ref ref, QObject* parent) -> QObject* {
        try {
          ref.read(core::recorderProvider);
          // Set only once the read has not thrown. After a failure the home still opens, and the
          // quit checks leave the recorder alone.
          recorderStarted_ = true;
        } catch (const std::exception& e) {
          qWarning("The recorder did not start: %s", e.what());
        }
        // The window's navigator, dialogs and snack bars live as long as the home.
        auto* services = new ui::ScreenServices(ref, parent);
        if (tv) return new features::TvHomeScreenState(ref, services, parent);
        auto* home = new features::HomeScreenState(ref, services, parent);
        // Its loads and questions come once the home is on screen, not before its frame.
        home->holdStart();
        afterNextFrame(window_, home, [home] { home->start(); });
        return home;
      },
      secrets, this);
  // One signal covers started, isTV, gate and interfaceUrl, so it comes last, when bindings can
  // read them all.
  Q_EMIT startedChanged();
}

void AppShell::dismissSettingsNotice() {
  if (setAsideSettingsFile_.isEmpty()) return;
  setAsideSettingsFile_.clear();
  Q_EMIT setAsideSettingsFileChanged();
}

void AppShell::followWindow(QWindow* window) {
  if (!window) return;
  // Null for a window that is not a QQuickWindow; the lifecycle and the quit guard work with the
  // plain window all the same.
  window_ = qobject_cast<QQuickWindow*>(window);
  lifecycle_->follow(window);
  // Following again replaces the guard, so one close is never answered by two.
  delete quitGuard_;
  quitGuard_ = new QuitGuard(
      window, [this] { return workToFinish(); }, [this] { return finishForQuit(); }, QuitGuard::kBudgetMs, this);
}

bool AppShell::recordingToFinish() const {
  // The order matters: without a container there is nothing to read, and the recorder is not
  // touched before the home has started it.
  return container_ && recorderStarted_ && container_->read(core::recorderProvider).active.has_value();
}

bool AppShell::workToFinish() const {
  if (!container_) return false;
  return recordingToFinish() ||
         writesPending(container_->read(state::preferencesProvider).get(), container_->read(core::kestProvider));
}

QCoro::Task<void> AppShell::finishForQuit() {
  // The shell may be destroyed while this coroutine is suspended, so members are used after the
  // wait only once this pointer has been checked.
  QPointer<AppShell> self = this;
  if (recordingToFinish()) {
    try {
      co_await container_->notifier(core::recorderProvider).finishForQuit();
    } catch (const std::exception& e) {
      qWarning("The recording did not end cleanly before quitting: %s", e.what());
    }
  }
  // The recording's own list, and whatever was asked before the quit.
  if (!self || !self->container_) co_return;
  // Comes after the recording because ending it can ask for new writes. A recording that failed to
  // end is logged, and the writes are still awaited.
  co_await writesDone(container_->read(state::preferencesProvider), container_->read(core::kestProvider));
}

player::PlayerObject* AppShell::playerObject() {
  if (player_ || !container_) return player_;
  core::GlobalPlayerNotifier& control = container_->notifier(core::globalPlayerProvider);
  auto* mpv = qobject_cast<player::MpvController*>(&control.player());
  // Nothing is cached here, so a later call tries again.
  if (!mpv) return nullptr;
  player_ = new player::PlayerObject(mpv, this);
  state::Container* c = container_.get();
  player_->setControls({
      [c] { c->notifier(core::globalPlayerProvider).pause(); },
      [c] { c->notifier(core::globalPlayerProvider).resume(); },
      [c] { c->notifier(core::globalPlayerProvider).stop(); },
  });
  // A channel the control gave up on reads as failed, whatever the engine last said.
  QPointer<player::PlayerObject> object = player_;
  // The control may have failed before the player was first asked for, so the flag is set once
  // here and then on each change.
  object->setGivenUp(c->read(core::globalPlayerProvider).failed);
  c->listen(core::globalPlayerProvider, [object](const core::GlobalPlayerState&, const core::GlobalPlayerState& next) {
    // The listener belongs to the container, which outlives the player object in the destructor,
    // hence the guarded pointer.
    if (object) object->setGivenUp(next.failed);
  });
  return player_;
}

void AppShell::applyThemeAndLocale() {
  const core::ThemeState& t = watcher_->watch(core::themeProvider);
  const auto& locale = watcher_->watch(core::localeProvider);
  theme::Brightness b = t.brightness;
  // The system's brightness replaces the stored one: with light stored, following on and a dark
  // system, the theme gets dark. The system watcher is made at first need and then kept; its
  // changes come back through this method, so with following off they only apply the stored value
  // again.
  if (t.followSystem) {
    if (!system_) {
      system_ = new theme::SystemThemeWatcher(this);
      connect(system_, &theme::SystemThemeWatcher::brightnessChanged, this, &AppShell::applyThemeAndLocale);
    }
    b = system_->brightness();
  }
  theme_->apply(t.seedColor, b);
  // No stored locale clears the choice, and only the language code is passed on.
  l10n_->setChosenLocale(locale ? std::optional<QString>(locale->languageCode) : std::nullopt);
}

}  // namespace oskelu::app

#include "moc_app_shell.cpp"
