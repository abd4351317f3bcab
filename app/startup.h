#pragma once
// The application's first steps, settled before the interface runs: the kind of device,
// the media engine, the preferences, the one-shot migrations, the theme and language.
#include <QString>

class QQmlEngine;
class QQuickWindow;

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/l10n/locale_id.h"
#include "core/providers/theme_notifier.h"

namespace oskelu::engine {
class Messenger;
struct AppContext;
}  // namespace oskelu::engine

namespace oskelu::state {
class Preferences;
}

namespace oskelu::app {

class AppShell;

inline constexpr char kPipChannel[] = "oskelu/pip";
inline constexpr char kCloudCoreChannel[] = "oskelu/cloud_core";
inline constexpr char kOrganisation[] = "Oskelu";
inline constexpr char kApplication[] = "Oskelu";

// Asks the host whether it runs on a TV device. Only a boolean true counts:
// no answer, an empty or odd answer, an error or "not implemented" all mean no.
QCoro::Task<bool> queryIsTV(engine::Messenger& messenger);

// Reads the font database on a worker: the home's first text would otherwise wait while it
// reads the description of every installed font.
void readFontsAhead();

// Sets up the ciphers the boxes use on a worker, ahead of the boxes' opening.
void setUpCryptoAhead();

// The root of the interface, which the entry makes.
inline constexpr char kRootUrl[] = "qrc:/Oskelu/App/qml/IptvApp.qml";
// Starts compiling the root on the engine's loader thread.
void compileRootAhead(QQmlEngine* engine);

// The icon font's TrueType file, under the system's data folders.
inline constexpr char kIconFontFile[] = "fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
// Makes the icon font's TrueType file the one its family is drawn from (the database must
// have been read).
void preferIconFontFile();

// Readies the process for libmpv (its numeric locale); the library loads after the home shows.
void initMediaEngine();

// The application-support folder (created when missing).
QString appSupportFolder();

// Each step of start-up; tests replace some.
struct StartupSteps {
  std::function<QCoro::Task<bool>()> queryIsTV;
  std::function<void()> initMediaEngine;
  std::function<std::shared_ptr<state::Preferences>()> openPreferences;
  std::function<QCoro::Task<void>(std::shared_ptr<state::Preferences>)> migrate;
};
StartupSteps defaultStartupSteps(engine::Messenger& messenger);

struct StartupResult {
  bool isTV = false;
  std::shared_ptr<state::Preferences> prefs;
  core::ThemeState theme;
  std::optional<l10n::LocaleId> locale;
};

// Runs the steps in order; a failure of the media engine, preferences or migrations
// throws before the interface runs. A damaged preferences file is no failure: the
// default step keeps it aside and starts with defaults, and the shell says so.
QCoro::Task<StartupResult> runStartup(StartupSteps steps);

// Waits until the window's first frame (the splash) has gone to the renderer, at most
// kSplashWaitMs; at once when the window is not shown once the entry has returned.
inline constexpr int kSplashWaitMs = 500;
QCoro::Task<> splashFirst(QQuickWindow* window);

// Loads libmpv on a worker once the window has shown the home that `gate` makes, so the
// first play seldom waits for it and the first frame never does.
void preloadMediaEngineAfterHome(QQuickWindow* window, QObject* gate);

// Runs `step` on `context`'s thread once the window has drawn a frame synchronised after
// this call (what was made before it is on screen then), at most kSplashWaitMs later; on
// the next turn of the event loop when the window is not shown, as nothing is drawn then.
void afterNextFrame(QQuickWindow* window, QObject* context, std::function<void()> step);

// The whole start: the splash's first frame, the steps, then the shell; a failure ends
// the program with code 1.
QCoro::Task<> startUp(engine::AppContext& context, AppShell* shell);

}  // namespace oskelu::app
