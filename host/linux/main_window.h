#pragma once
// The program's one window. It starts the engine with the application (from
// the engine project), registers the native plug-ins in their fixed order and
// shows the application's view.
//
// On Qt the engine's view is the top-level window itself. Start-up order: the
// application library is loaded and the (hidden) view made; the plug-ins
// register; the application's entry puts its root in; then the window is
// shown. It is shown at once rather than at the first frame because a hidden
// Qt Quick window never draws; its colour is the splash colour, so nothing
// foreign flashes. Any failure before the show prints "Failed to create view
// controller." and leaves no window.
#include "engine/engine_project.h"
#include "engine/view_controller.h"

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

class QWindow;

namespace oskelu::host {

class DesktopColorScheme;

inline constexpr char kWindowTitle[] = "Oskelu";
inline constexpr QPoint kWindowOrigin{10, 10};  // logical pixels
inline constexpr QSize kWindowSize{1280, 720};  // logical pixels
inline constexpr QRgb kSplashColor = 0xFF141824;

// The project of the installed program: everything in "data" beside it.
engine::EngineProject hostEngineProject(QStringList entryArguments);

// Physical rectangle for a logical one at `scale`: each value truncated.
QRect scaledRect(QPoint origin, QSize size, double scale);

class MainWindow : public QObject {
  Q_OBJECT

 public:
  explicit MainWindow(engine::EngineProject project);
  ~MainWindow() override;

  // Creates the engine, the view and the application. False on failure.
  bool openWindow(const QString& title, QPoint origin, QSize size);
  void setQuitWhenClosed(bool quit) { quitWhenClosed_ = quit; }
  void showNow();

  engine::ViewController* viewController() const { return viewController_.get(); }
  QWindow* window() const;
  // The physical rectangle the window was placed at.
  QRect physicalGeometry() const { return physical_; }
  bool firstFrameDrawn() const { return firstFrame_; }
  // Whether the desktop's colour preference has been read (or found missing).
  bool colorSchemeSettled() const;

 signals:
  void firstFrame();
  void colorSchemeRead();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyColorScheme(int scheme);

  engine::EngineProject project_;
  std::unique_ptr<engine::ViewController> viewController_;
  DesktopColorScheme* colorScheme_ = nullptr;
  QRect physical_;
  bool quitWhenClosed_ = false;
  bool firstFrame_ = false;
};

}  // namespace oskelu::host
