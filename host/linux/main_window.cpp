/*
 * Builds the engine and its view, places the view by physical pixels and ties its life to the
 * program's. openWindow() does the work in a fixed order, and a failure on the way drops the view
 * controller, so window() is null again. Afterwards the window reacts to three things: the first
 * frame, the desktop's colour scheme and its own close event.
 */
#include "host/linux/main_window.h"

#include "host/linux/desktop_color_scheme.h"
#include "host/linux/native_plugins.h"
#include "host/linux/x11_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

#include <cstdio>

namespace oskelu::host {

engine::EngineProject hostEngineProject(QStringList entryArguments) {
  engine::EngineProject p;
  p.assetsPath = QStringLiteral("data/assets");
  p.applicationLibraryPath = QStringLiteral("data/app.so");
  p.entryArguments = std::move(entryArguments);
  return p;
}

// At a scale of 1.25 an origin of 10,10 becomes 12,12 (from 12.5), and 1280x720 becomes 1600x900.
QRect scaledRect(QPoint origin, QSize size, double scale) {
  return QRect(int(origin.x() * scale), int(origin.y() * scale), int(size.width() * scale),
               int(size.height() * scale));
}

MainWindow::MainWindow(engine::EngineProject project) : project_(std::move(project)) {}

MainWindow::~MainWindow() {
  // The filter comes off first, so events sent while the view is torn down do not reach an object
  // in its destructor.
  if (QWindow* w = window()) w->removeEventFilter(this);
  viewController_.reset();
}

QWindow* MainWindow::window() const { return viewController_ ? viewController_->view() : nullptr; }

// Also true while there is no reader yet, before openWindow() has made one.
bool MainWindow::colorSchemeSettled() const { return !colorScheme_ || colorScheme_->settled(); }

bool MainWindow::openWindow(const QString& title, QPoint origin, QSize size) {
  viewController_.reset();
  // Null when the origin lies on no screen; the primary screen then sets the scale.
  QScreen* screen = QGuiApplication::screenAt(origin);
  if (!screen) screen = QGuiApplication::primaryScreen();
  // 96 dots per inch count as scale 1, so 144 give 1.5.
  const double scale = engine::Engine::dotsPerInch(screen) / 96.0;
  physical_ = scaledRect(origin, size, scale);

  auto fail = [this] {
    std::fputs("Failed to create view controller.\n", stderr);
    std::fflush(stderr);
    viewController_.reset();
    return false;
  };
  viewController_ = std::make_unique<engine::ViewController>(
      std::make_unique<engine::Engine>(project_), physical_.size());
  if (!viewController_->view() || !viewController_->engine()) return fail();

  registerNativePlugins(*viewController_->engine());

  QQuickWindow* view = viewController_->view();
  view->setTitle(title);
  view->setColor(QColor::fromRgba(kSplashColor));
  view->setScreen(screen);
  view->setGeometry(QRect(origin, size));  // logical; the native position is fixed below
  view->installEventFilter(this);

  if (!viewController_->run()) return fail();

  // Makes the native window while it is still hidden, so the move has a window to act on before
  // anything is shown.
  view->create();
  x11::moveTo(view, physical_.topLeft());
  colorScheme_ = new DesktopColorScheme(QDBusConnection::sessionBus(), this);
  // Both connections come before start(), which emits firstReadDone() at once when there is no
  // session bus.
  connect(colorScheme_, &DesktopColorScheme::schemeChanged, this, &MainWindow::applyColorScheme);
  connect(colorScheme_, &DesktopColorScheme::firstReadDone, this, &MainWindow::colorSchemeRead);
  colorScheme_->start();

  viewController_->setNextFrameCallback([this] {
    // Set before firstFrame() is emitted, since slots such as the first frame report ask
    // firstFrameDrawn().
    firstFrame_ = true;
    showNow();
    emit firstFrame();
  });
  showNow();
  viewController_->forceRedraw();
  return true;
}

void MainWindow::showNow() {
  if (QWindow* w = window()) {
    w->showNormal();
    w->requestActivate();
  }
}

void MainWindow::applyColorScheme(int scheme) {
  // As on other desktops: dark only when the user asked for dark.
  x11::setThemeVariant(window(), scheme == DesktopColorScheme::PreferDark);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Without setQuitWhenClosed(true) a close ends only the window, not the loop. The event is
  // passed on in either case, so the window still closes normally.
  if (watched == window() && event->type() == QEvent::Close && quitWhenClosed_) {
    // Leave the window's own close handling first; the loop then ends with 0.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                              Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace oskelu::host

#include "moc_main_window.cpp"
