#pragma once

#include <memory>

#include "host/win32/engine_project.h"
#include "host/win32/view_controller.h"
#include "host/win32/win32_window.h"

namespace oskelu::host {

// The top-level window that hosts the engine's view. It stays hidden until the
// application has drawn its first frame.
class MainWindow : public Win32Window {
 public:
  explicit MainWindow(const EngineProject& project);
  ~MainWindow() override;

  static void RegisterNativePlugins(Engine& engine);

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool OnWindowCreated() override;
  void OnWindowDestroyed() override;

 private:
  EngineProject project;
  std::unique_ptr<ViewController> viewController;
};

}  // namespace oskelu::host
