/*
 * Hosts the engine's view in a top-level window. Creation builds the view controller at the client
 * size, registers the plug-ins, attaches the view and asks for a frame whose callback shows the
 * window. Messages go to the engine first and reach the base window only when it gives no result.
 */
#include "host/win32/main_window.h"

#include <iostream>

#include "host/win32/native_plugins.h"

namespace oskelu::host {

namespace {

// Shows the window once the application's first frame is on screen, so the
// user never sees an empty window.
class FirstFrameCallback {
 public:
  // The pointer is not owned, so the window must still exist when the callback runs.
  explicit FirstFrameCallback(MainWindow* window) : window_(window) {}
  void operator()() const { window_->ShowNow(); }

 private:
  MainWindow* window_;
};

}  // namespace

MainWindow::MainWindow(const EngineProject& project) : project(project) {}

MainWindow::~MainWindow() { viewController.reset(); }

void MainWindow::RegisterNativePlugins(Engine& engine) {
  for (const NativePlugin& plugin : kNativePlugins) {
    plugin.registerWithRegistrar(engine.GetRegistrarForPlugin(plugin.name));
  }
}

bool MainWindow::OnWindowCreated() {
  if (!Win32Window::OnWindowCreated()) return false;

  RECT area = ClientArea();
  // Ends an earlier controller before the new one is built; the assignment alone would end it
  // afterwards.
  viewController.reset();
  viewController = std::make_unique<ViewController>(area.right - area.left,
                                                    area.bottom - area.top, project);
  if (!viewController->engine() || !viewController->viewWindow()) {
    std::cerr << "Failed to create view controller." << std::endl;
    return false;
  }
  RegisterNativePlugins(*viewController->engine());
  AttachContent(viewController->viewWindow());
  viewController->engine()->SetNextFrameCallback(FirstFrameCallback(this));
  // The application may have drawn its first frame already; one more frame
  // makes sure the callback runs.
  viewController->ForceRedraw();
  return true;
}

void MainWindow::OnWindowDestroyed() {
  if (viewController) {
    // The member is already null while the controller is destroyed, so messages arriving meanwhile
    // skip the engine in HandleMessage.
    std::unique_ptr<ViewController> ending = std::move(viewController);
    ending.reset();
  }
  Win32Window::OnWindowDestroyed();
}

LRESULT MainWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (viewController) {
    // Tests for the presence of a result, so an answer of 0 also stops here.
    if (std::optional<LRESULT> result =
            viewController->HandleTopLevelWindowProc(window, message, wparam, lparam)) {
      return *result;
    }
  }
  // Reached only when the engine gave no result; the base window still gets the message
  // afterwards.
  if (message == WM_FONTCHANGE && viewController) {
    viewController->engine()->ReloadSystemFonts();
  }
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}

}  // namespace oskelu::host
