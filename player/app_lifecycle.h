#pragma once
// The application's visibility as the player control sees it: hidden when the window
// is hidden or minimised, shown otherwise. Losing keyboard focus is not a change.
#include <QObject>
#include <QWindow>

namespace oskelu::player {

class AppLifecycle : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Follows a window from now on; its current visibility counts as the first change.
  void follow(QWindow* window) {
    connect(window, &QWindow::visibilityChanged, this, &AppLifecycle::setVisibility);
    setVisibility(window->visibility());
  }
  void setVisibility(QWindow::Visibility v) { setHidden(v == QWindow::Hidden || v == QWindow::Minimized); }
  // Only a change is reported.
  void setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    if (hidden) emit becameHidden(); else emit becameShown();
  }
  bool isHidden() const { return hidden_; }

 signals:
  void becameHidden();
  void becameShown();

 private:
  bool hidden_ = false;
};

}  // namespace oskelu::player
