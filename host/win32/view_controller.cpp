/*
 * Wraps the engine's C interface in objects that manage its lifetime. The constructor creates the
 * engine first and then a controller, which takes the engine over; the engine handle and view
 * window kept here are only borrowed from that controller. Destroying the controller therefore
 * ends all three. Frame callbacks cross the C boundary as a function object on the heap, paired
 * with a function that deletes it.
 */
#include "host/win32/view_controller.h"

#include <vector>

namespace oskelu::host {

namespace {

void CallFunction(void* data) { (*static_cast<std::function<void()>*>(data))(); }
void DeleteFunction(void* data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void Engine::ReloadSystemFonts() { OskEngineReloadSystemFonts(ref_); }

void Engine::SetNextFrameCallback(std::function<void()> callback) {
  // From here on the engine owns the copy and frees it through DeleteFunction, whether or not the
  // callback ever ran.
  auto* held = new std::function<void()>(std::move(callback));
  OskEngineSetNextFrameCallback(ref_, &CallFunction, held, &DeleteFunction);
}

OskPluginRegistrarRef Engine::GetRegistrarForPlugin(const char* name) {
  return OskEngineGetRegistrarForPlugin(ref_, name);
}

ViewController::ViewController(int width, int height, const EngineProject& project) {
  std::vector<const char*> arguments;
  arguments.reserve(project.entryArguments.size());
  // These pointers refer to the strings in `project`, which must stay unchanged until
  // OskEngineCreate returns.
  for (const std::string& argument : project.entryArguments) arguments.push_back(argument.c_str());
  OskEngineProject native{};
  native.assets_path = project.assetsPath.c_str();
  native.icu_data_path = project.icuDataPath.c_str();
  native.application_library_path = project.applicationLibraryPath.c_str();
  native.entry_point = project.entryPoint.c_str();
  native.entry_arguments = arguments.data();
  native.entry_argument_count = arguments.size();

  OskEngineRef engine = OskEngineCreate(&native);
  if (!engine) return;
  controller_ = OskViewControllerCreate(width, height, engine);
  if (!controller_) {
    // No controller took the engine over, so it has to be ended here.
    OskEngineDestroy(engine);
    return;
  }
  if (OskEngineRef owned = OskViewControllerGetEngine(controller_)) engine_.emplace(owned);
  if (OskViewRef view = OskViewControllerGetView(controller_)) view_window_ = OskViewGetHWND(view);
}

ViewController::~ViewController() {
  if (controller_) OskViewControllerDestroy(controller_);
}

void ViewController::ForceRedraw() {
  if (controller_) OskViewControllerForceRedraw(controller_);
}

std::optional<LRESULT> ViewController::HandleTopLevelWindowProc(HWND window, UINT message,
                                                                WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (controller_ &&
      OskViewControllerHandleTopLevelWindowProc(controller_, window, message, wparam, lparam, &result)) {
    return result;
  }
  return std::nullopt;
}

}  // namespace oskelu::host
