#pragma once
// Starts an engine with its application library and owns the view the
// application draws into.
//
// Starting happens in two steps so that the host can register its plug-ins in
// between: the constructor loads the library, lets it prepare (app_entry.h) and
// makes the (hidden) view; run() calls the library's entry point, which puts the
// root item into the view. A
// failure in either step leaves a controller without engine and view, and
// errorString() says why.
#include "engine/app_entry.h"
#include "engine/engine.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QQuickWindow;

namespace oskelu::engine {

class ViewController {
 public:
  // `physicalSize`: the view's initial size in physical pixels.
  ViewController(std::unique_ptr<Engine> engine, QSize physicalSize);
  ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  Engine* engine() const { return engine_.get(); }
  QQuickWindow* view() const { return view_.get(); }
  const QString& errorString() const { return error_; }

  // Runs the application's entry point once. False when it failed; the
  // controller then has no engine and no view.
  bool run();

  // `callback` runs once on the UI thread after the next frame is on screen.
  void setNextFrameCallback(std::function<void()> callback);
  // Asks for a frame even when nothing changed.
  void forceRedraw();

 private:
  void fail(const QString& why);

  std::unique_ptr<Engine> engine_;
  std::unique_ptr<QQuickWindow> view_;
  AppEntryFunction entry_ = nullptr;
  AppContext context_;
  QString error_;
};

}  // namespace oskelu::engine
