#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "host/win32/engine_api.h"
#include "host/win32/engine_project.h"

namespace oskelu::host {

// Non-owning handle of a running engine; the view controller owns it.
class Engine {
 public:
  explicit Engine(OskEngineRef ref) : ref_(ref) {}
  OskEngineRef ref() const { return ref_; }
  void ReloadSystemFonts();
  // Runs `callback` once after the next frame is drawn.
  void SetNextFrameCallback(std::function<void()> callback);
  OskPluginRegistrarRef GetRegistrarForPlugin(const char* name);

 private:
  OskEngineRef ref_;
};

// Owns the engine and its view; destroying it ends the engine and removes the
// view window.
class ViewController {
 public:
  // Starts the engine from `project` with a view of width x height physical
  // pixels. engine() or viewWindow() is empty when creation failed.
  ViewController(int width, int height, const EngineProject& project);
  ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  Engine* engine() { return engine_ ? &*engine_ : nullptr; }
  HWND viewWindow() const { return view_window_; }
  void ForceRedraw();
  // The engine's answer when it handled the message, none otherwise.
  std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                  LPARAM lparam);

 private:
  OskViewControllerRef controller_ = nullptr;
  std::optional<Engine> engine_;
  HWND view_window_ = nullptr;
};

}  // namespace oskelu::host
