#pragma once
// The root of the interface: the state container with the start-up overrides, the
// theme and language the QML binds to, and the boot gate.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

#include "app/startup.h"
#include "core/providers/bootstrap.h"
#include "core/state/container.h"

class QQmlComponent;
class QQmlEngine;
class QQuickWindow;

namespace oskelu::engine {
class Messenger;
}
namespace oskelu::theme {
class Theme;
class SystemThemeWatcher;
}  // namespace oskelu::theme
namespace oskelu::l10n {
class ShellL10n;
}
namespace oskelu::state {
class Clock;
class StateWatcher;
}  // namespace oskelu::state
namespace oskelu::core {
class KeychainSecretStore;
class SecretStore;
}
namespace oskelu::player {
class AppLifecycle;
class PlayerObject;
}  // namespace oskelu::player
class QWindow;

namespace oskelu::app {

class BootGateState;
class QuitGuard;

// What tests and the program choose differently.
struct ShellOptions {
  std::shared_ptr<core::SecretStore> secrets;    // the platform keyring when unset
  store::KestImpl* kest = nullptr;               // the process-wide store when unset
  std::optional<core::BootstrapSteps> steps;     // the real ones when unset
  std::shared_ptr<state::Clock> clock;           // the system clock when unset
  std::vector<state::Override> extra;
};

class AppShell : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(bool started READ started NOTIFY startedChanged)
  Q_PROPERTY(bool isTV READ isTV NOTIFY startedChanged)
  Q_PROPERTY(QObject* gate READ gate NOTIFY startedChanged)
  Q_PROPERTY(QUrl interfaceUrl READ interfaceUrl NOTIFY startedChanged)
  Q_PROPERTY(QObject* theme READ themeObject CONSTANT)
  // Where start-up kept a damaged preferences file, until the user has read the notice.
  Q_PROPERTY(QString setAsideSettingsFile READ setAsideSettingsFile NOTIFY setAsideSettingsFileChanged)

 public:
  // Installs the language singleton into `engine` (before any QML that uses it loads).
  AppShell(QQmlEngine* engine, engine::Messenger* messenger, QObject* parent = nullptr);
  ~AppShell() override;

  // Starts reading the boxes' keys from the platform keyring, so that they are there by
  // the time the bootstrap opens the boxes.
  void readBoxKeysAhead();
  // Makes the container with the stored theme and language and starts the gate.
  void start(StartupResult result, ShellOptions options = {});

  QString title() const { return QStringLiteral("Oskelu"); }
  bool started() const { return container_ != nullptr; }
  bool isTV() const { return isTV_; }
  // The interface's root document: the ten-foot one on a TV device, else the desktop one.
  static QUrl interfaceUrl(bool tv);
  QUrl interfaceUrl() const { return interfaceUrl(isTV_); }
  // Starts compiling that interface on the QML loader thread, so that it is ready by the
  // time the home is: the gate's loader then finds it compiled. Once per shell.
  void compileInterface(bool tv);
  QObject* gate() const;
  BootGateState* gateState() const { return gate_; }
  QObject* themeObject() const;
  theme::Theme* theme() const { return theme_; }
  l10n::ShellL10n* l10n() const { return l10n_; }
  QString setAsideSettingsFile() const { return setAsideSettingsFile_; }
  Q_INVOKABLE void dismissSettingsNotice();
  state::Container* container() const { return container_.get(); }
  // The window whose visibility the player follows (hidden or minimised: video off), and
  // whose close waits for a running recording to end and be listed and for the writes
  // asked for before it.
  void followWindow(QWindow* window);
  // A recording runs (or is being ended): quitting now would end it first.
  bool recordingToFinish() const;
  // What a quit waits for: a recording to end, the writes of preferences and boxes.
  bool workToFinish() const;
  QCoro::Task<void> finishForQuit();
  // The player as the screens see it (QML singleton Player); made on first use, with
  // the player control. Null before start().
  player::PlayerObject* playerObject();

 Q_SIGNALS:
  void startedChanged();
  void setAsideSettingsFileChanged();

 private:
  void applyThemeAndLocale();

  QPointer<QQmlEngine> engine_;
  QPointer<QQuickWindow> window_;  // the one followed, once known
  QPointer<engine::Messenger> messenger_;
  QQmlComponent* compiling_ = nullptr;
  theme::Theme* theme_;
  l10n::ShellL10n* l10n_;
  theme::SystemThemeWatcher* system_ = nullptr;
  std::unique_ptr<state::Container> container_;
  state::StateWatcher* watcher_ = nullptr;
  BootGateState* gate_ = nullptr;
  bool isTV_ = false;
  QString setAsideSettingsFile_;
  std::shared_ptr<player::AppLifecycle> lifecycle_;
  std::shared_ptr<core::KeychainSecretStore> keyring_;
  player::PlayerObject* player_ = nullptr;
  QuitGuard* quitGuard_ = nullptr;
  // The recorder runs from the home's start, so that schedules come due and a clip an
  // earlier run left is listed.
  bool recorderStarted_ = false;
};

// The cloud half of the bootstrap: asks the cloud core plug-in to start; every failure
// is swallowed.
QCoro::Task<void> initFirebase(QPointer<engine::Messenger> messenger);

}  // namespace oskelu::app
