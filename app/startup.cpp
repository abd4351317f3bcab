#include "app/startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>

#include <chrono>
#include <clocale>
#include <stdexcept>
#include <utility>

#include "app/app_shell.h"
#include "app/boot_gate_state.h"
#include "app/is_tv.h"
#include "core/providers/locale_notifier.h"
#include "core/services/migrations.h"
#include "core/state/preferences.h"
#include "core/theme/theme_font.h"
#include "engine/app_entry.h"
#include "engine/messenger.h"
#include "player/mpv_loader.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <qcoro/qcorotimer.h>

namespace oskelu::app {

QCoro::Task<bool> queryIsTV(engine::Messenger& messenger) {
  const engine::MethodResult r =
      co_await messenger.invokeMethod(QString::fromLatin1(kPipChannel), QStringLiteral("isTV"));
  co_return r.isSuccess() && r.value().typeId() == QMetaType::Bool && r.value().toBool();
}

QFuture<void> readFontsAhead() {
  // The database is the process's, behind its own lock; the font engines each thread
  // makes from it stay that thread's, so only the reading moves. The theme font comes
  // after the reading, which would otherwise read it a second time.
  return QtConcurrent::run([] {
    QFontDatabase::families();
    preferIconFontFile();
    theme::loadThemeFont();
  });
}

void useThemeFont(QFuture<void> fonts) {
  fonts.waitForFinished();
  theme::useThemeFontByDefault();
}

void setUpCryptoAhead() {
  // The crypto library finds and sets up its AES and SHA-256 code on first use: done here,
  // that no longer falls to the UI thread when the boxes' keys are set up.
  QThreadPool::globalInstance()->start([] {
    const unsigned char key[32] = {};
    if (EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new()) {
      EVP_EncryptInit_ex(c, EVP_aes_256_cbc(), nullptr, key, nullptr);
      EVP_DecryptInit_ex(c, EVP_aes_256_ecb(), nullptr, key, nullptr);
      EVP_CIPHER_CTX_free(c);
    }
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(key, sizeof key, digest);
  });
}

void compileRootAhead(QQmlEngine* engine) {
  // Made at once by the entry, the root would be compiled then, with the entry waiting on
  // the engine's loader thread for it and for the Qt Quick module it imports. Kept by the
  // engine: compiled once.
  new QQmlComponent(engine, QUrl(QString::fromLatin1(kRootUrl)), QQmlComponent::Asynchronous, engine);
}

void preferIconFontFile() {
  // The icon font's package installs it as TrueType and as WOFF2, and the database takes
  // the WOFF2 file: each thread that opens it (the UI thread to lay out, the scene graph's
  // to draw) first decompresses the whole font. The TrueType file registered over it is
  // the same font, opened as it lies. Registered after the database is read, or the
  // system's file stays the one used.
  const QString file = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QString::fromLatin1(kIconFontFile));
  if (file.isEmpty()) return;
  if (QFontDatabase::addApplicationFont(file) >= 0) QFontDatabase::families();  // read again with it
}

void initMediaEngine() {
  // libmpv refuses to create a handle under any other numeric locale. The library itself
  // loads after the home's first frame (preloadMediaEngineAfterHome): it and the
  // libraries it needs took half of the time to the first frame.
  std::setlocale(LC_NUMERIC, "C");
}

QString appSupportFolder() {
  // The host names the process the same way; this keeps the folder right under any host.
  QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganisation));
  QCoreApplication::setApplicationName(QString::fromLatin1(kApplication));
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(folder);
  return folder;
}

StartupSteps defaultStartupSteps(engine::Messenger& messenger) {
  QPointer<engine::Messenger> m(&messenger);
  return StartupSteps{
      [m]() -> QCoro::Task<bool> {
        if (!m) co_return false;
        co_return co_await queryIsTV(*m);
      },
      &initMediaEngine,
      [] { return state::Preferences::openInSettingAsideDamaged(appSupportFolder()); },
      [](std::shared_ptr<state::Preferences> prefs) -> QCoro::Task<void> {
        co_await core::migrateGroupSentinels(prefs);
        co_await core::reprobeContentOnce(prefs);
      },
  };
}

QCoro::Task<StartupResult> runStartup(StartupSteps steps) {
  StartupResult result;
  try {
    result.isTV = co_await steps.queryIsTV();
  } catch (const std::exception&) {
    result.isTV = false;
  }
  steps.initMediaEngine();
  result.prefs = steps.openPreferences();
  co_await steps.migrate(result.prefs);
  result.theme = core::themeStateFromPreferences(*result.prefs);
  result.locale = core::localeFromPreferences(*result.prefs);
  co_return result;
}

QCoro::Task<> splashFirst(QQuickWindow* window) {
  if (!window) co_return;
  QPointer<QQuickWindow> w(window);
  bool synced = false;
  // Fires once the splash is handed to the renderer, or after the cap: a window that is
  // shown but never drawn (minimised, say) must not hold the start up.
  QTimer relay;
  relay.setSingleShot(true);
  // Connected before the window shows, so that no frame goes unseen; the scene graph may
  // sync on its own thread, the relay lives on this one.
  QObject::connect(
      window, &QQuickWindow::afterSynchronizing, &relay,
      [&] {
        synced = true;
        relay.start(0);
      },
      Qt::QueuedConnection);
  // The caller shows the window once the entry returns.
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  // Not shown (offscreen, in tests): nothing is drawn before it is asked for.
  if (synced || !w || !w->isVisible()) co_return;
  relay.start(kSplashWaitMs);
  co_await relay;  // not qCoro(&relay, &QTimer::timeout): a private signal, which UBSan faults
}

// After the home's first frame, the home's own start (its list, its guide) comes first:
// libmpv's load holds the dynamic loader, which the renderer's first drawings of that
// start wait for (new shaders), and with the renderer the UI thread.
constexpr int kMediaEnginePreloadDelayMs = 1500;

void preloadMediaEngineAfterHome(QQuickWindow* window, QObject* gate) {
  auto* g = qobject_cast<BootGateState*>(gate);
  if (!window || !g) return;
  auto afterHomeFrame = [window] {
    // The first frame synchronised once the home exists is the home's own; libmpv then
    // loads a moment after it instead of holding the dynamic loader and the disk before it.
    QObject::connect(
        window, &QQuickWindow::afterSynchronizing, window,
        [window] {
          QObject::connect(
              window, &QQuickWindow::frameSwapped, window,
              [window] {
                QMetaObject::invokeMethod(
                    window, [window] { QTimer::singleShot(kMediaEnginePreloadDelayMs, window, [] { player::preloadMpv(); }); },
                    Qt::QueuedConnection);
              },
              Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
        },
        Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
  };
  if (g->phase() == BootGateState::Done) {
    afterHomeFrame();
    return;
  }
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(g, &BootGateState::phaseChanged, window, [g, connection, afterHomeFrame] {
    if (g->phase() != BootGateState::Done) return;
    QObject::disconnect(*connection);
    afterHomeFrame();
  });
}

void afterNextFrame(QQuickWindow* window, QObject* context, std::function<void()> step) {
  if (!context) return;
  struct Wait {
    bool synced = false;
    std::function<void()> step;
  };
  auto wait = std::make_shared<Wait>(Wait{false, std::move(step)});
  // Lives on `context`'s thread and dies with it, taking its connections along.
  auto* relay = new QObject(context);
  auto run = [relay, wait] {
    if (auto s = std::exchange(wait->step, {})) {
      relay->deleteLater();
      s();
    }
  };
  if (!window || !window->isVisible()) {
    QTimer::singleShot(0, relay, run);
    return;
  }
  // Both come from the scene graph's thread in the order they happen and are queued here
  // in that order: a swap counts only after a sync seen since this call, so a frame
  // already under way does not.
  QObject::connect(window, &QQuickWindow::afterSynchronizing, relay, [wait] { wait->synced = true; },
                   Qt::QueuedConnection);
  QObject::connect(
      window, &QQuickWindow::frameSwapped, relay,
      [wait, run] {
        if (wait->synced) run();
      },
      Qt::QueuedConnection);
  window->update();
  // A window shown but never drawn (minimised) must not hold the step back for ever.
  QTimer::singleShot(kSplashWaitMs, relay, run);
}

QCoro::Task<> startUp(engine::AppContext& context, AppShell* shell) {
  QPointer<AppShell> guard(shell);
  // The splash is drawn before the steps run: they take a while, and until it shows the
  // window stays empty.
  co_await splashFirst(context.window);
  if (!guard) co_return;
  StartupResult result;
  try {
    result = co_await runStartup(defaultStartupSteps(*context.messenger));
  } catch (const std::exception& e) {
    qCritical("Start-up failed: %s", e.what());
    QCoreApplication::exit(1);
    co_return;
  }
  isTV = result.isTV;
  if (!guard) co_return;
  // Compiles while the bootstrap runs, unless the desktop one is under way already.
  guard->compileInterface(result.isTV);
  guard->start(std::move(result), {});
  preloadMediaEngineAfterHome(context.window, guard->gate());
}

}  // namespace oskelu::app
