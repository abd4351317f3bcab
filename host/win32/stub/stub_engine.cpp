// A stand-in for the engine library: a plain child window as the view, frames
// as posted messages, and every call recorded as an event line.
#define OSKELU_ENGINE_IMPLEMENTATION
#include "host/win32/stub/stub_engine_control.h"

#include <shellscalingapi.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// Holds at most one pending frame callback, with its data and the function that frees that data.
// It also owns the registrars, which stay valid until the engine is deleted.
struct OskEngine_ {
  std::wstring applicationLibrary;
  OskCallback frameCallback = nullptr;
  OskCallback frameRelease = nullptr;
  void* frameData = nullptr;
  std::map<std::string, OskPluginRegistrar_*> registrars;
  ~OskEngine_();
};

struct OskPluginRegistrar_ {
  std::string plugin;
};

struct OskView_ {
  HWND window = nullptr;
};

// Owns both the view and the engine. `view` stays null when view creation failed, while `engine`
// is set in either case.
struct OskViewController_ {
  OskEngine_* engine = nullptr;
  OskView_* view = nullptr;
};

namespace {

constexpr wchar_t kViewClass[] = L"OskeluStubView";
// A private message that stands for one drawn frame. Posting it makes frames arrive through the
// host's own message loop.
constexpr UINT kFrameMessage = WM_APP + 1;

// A `dpi` of 0 means that the system is asked. `handled` maps a message number to the answer the
// engine gives for it.
struct Settings {
  bool failView = false;
  bool closeAfterFrame = false;
  UINT dpi = 0;
  std::map<UINT, LRESULT> handled;
};

std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

// The environment is read once, on first use. Later changes to these two variables have no effect,
// and OskStubReset goes back to the plain defaults, not to the environment.
Settings& Current() {
  static Settings settings = [] {
    Settings fromEnvironment;
    const char* fail = std::getenv("OSKELU_STUB_ENGINE_FAIL_VIEW");
    fromEnvironment.failView = fail && std::string(fail) == "1";
    const char* close = std::getenv("OSKELU_STUB_ENGINE_CLOSE_AFTER_FRAME");
    fromEnvironment.closeAfterFrame = close && std::string(close) == "1";
    return fromEnvironment;
  }();
  return settings;
}

// Converts in two passes, the first only to measure. The length is passed explicitly, so no
// terminator ends up in the result. Empty text returns early because the system call rejects a
// length of 0.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
  std::string out(length, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                      nullptr, nullptr);
  return out;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The unsigned type matters: a byte such as 0xc3 would be negative as a signed char and index
  // before the table. As it is, it gives "c3".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Opens and closes the log for each event, so the lines written so far are on file even if the
// program ends abruptly. Binary mode keeps the line ends as a bare newline.
void Record(const std::string& event) {
  Events().push_back(event);
  if (const char* path = std::getenv("OSKELU_STUB_ENGINE_LOG")) {
    if (FILE* log = std::fopen(path, "ab")) {
      std::fprintf(log, "%s\n", event.c_str());
      std::fclose(log);
    }
  }
}

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/"));
}

std::wstring Resolve(const wchar_t* path) {
  std::wstring text = path ? path : L"";
  // Drive paths such as C:\app\a.dll and network paths such as \\server\a.dll stay as they are.
  // Everything else, a null path included, is put under the program's folder.
  bool absolute = text.size() > 1 && (text[1] == L':' || (text[0] == L'\\' && text[1] == L'\\'));
  return absolute ? text : ProgramFolder() + L"\\" + text;
}

// Records how top-level windows are created: the values passed to the
// system, before it fits them to the screen.
LRESULT CALLBACK CreationHook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND) {
    const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lparam)->lpcs;
    // Child windows, the stub's own view among them, have a parent and are left out.
    if (!create->hwndParent) {
      char line[256];
      std::snprintf(line, sizeof line, "create-window x=%d y=%d width=%d height=%d style=0x%lx",
                    create->x, create->y, create->cx, create->cy,
                    static_cast<unsigned long>(create->style));
      // A name without a high word is null or an integer rather than a pointer to text, so it must
      // not be read as a string.
      std::string title = HIWORD(reinterpret_cast<ULONG_PTR>(create->lpszName))
                              ? Utf8(create->lpszName)
                              : std::string();
      Record(std::string(line) + " title=" + title);
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Runs the pending callback once, then frees its data. Does nothing when none is pending, so later
// frames pass without effect.
void CallFrameCallback(OskEngine_* engine, HWND view) {
  if (!engine || !engine->frameCallback) return;
  OskCallback callback = engine->frameCallback;
  OskCallback release = engine->frameRelease;
  void* data = engine->frameData;
  // The slots are emptied before the call so that the callback may set a new one. Otherwise
  // setting it would free the data still in use, and the new callback would be wiped afterwards.
  engine->frameCallback = nullptr;
  engine->frameRelease = nullptr;
  engine->frameData = nullptr;
  HWND top = GetAncestor(view, GA_ROOT);
  // Taken before and after the callback, the two values show in the log whether the callback
  // itself made the window visible.
  const bool visibleBefore = IsWindowVisible(top);
  callback(data);
  if (release) release(data);
  Record(std::string("first-frame-callback visible-before=") + (visibleBefore ? "1" : "0") +
         " visible-after=" + (IsWindowVisible(top) ? "1" : "0"));
  // Posted, not sent, so the window closes only after this frame message has been dealt with.
  if (Current().closeAfterFrame) PostMessageW(top, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kFrameMessage) {
    Record("frame");
    auto* controller =
        reinterpret_cast<OskViewController_*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The user data is null until OskViewControllerCreate has stored the controller there.
    if (controller) CallFrameCallback(controller->engine, window);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void RegisterViewClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &ViewProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  windowClass.lpszClassName = kViewClass;
  RegisterClassW(&windowClass);
  registered = true;
}

// Frees the pending callback's data without running the callback. Used when a new callback
// replaces the old one and when the engine goes away.
void DropFrameCallback(OskEngine_* engine) {
  if (engine->frameRelease) engine->frameRelease(engine->frameData);
  engine->frameCallback = nullptr;
  engine->frameRelease = nullptr;
  engine->frameData = nullptr;
}

}  // namespace

OskEngine_::~OskEngine_() {
  DropFrameCallback(this);
  for (auto& entry : registrars) delete entry.second;
}

extern "C" {

// Call this between tests in one process, since events and switches are shared by all engines in
// it.
void OskStubReset(void) {
  Events().clear();
  Current() = Settings{};
}

void OskStubSetFailViewCreation(BOOL fail) { Current().failView = fail != FALSE; }
void OskStubSetMonitorDpi(UINT dpi) { Current().dpi = dpi; }
void OskStubHandleMessage(UINT message, LRESULT result) { Current().handled[message] = result; }
size_t OskStubEventCount(void) { return Events().size(); }
// An index past the end gives an empty string. The pointer is good only until the next event is
// recorded or the list is cleared, so callers should copy the text.
const char* OskStubEventAt(size_t index) {
  return index < Events().size() ? Events()[index].c_str() : "";
}

// Resolves the application library's path and records it without loading anything. The assets and
// ICU paths must not be null, as they are turned into strings directly.
OskEngineRef OskEngineCreate(const OskEngineProject* project) {
  auto* engine = new OskEngine_;
  engine->applicationLibrary = Resolve(project->application_library_path);
  Record("engine-create assets=" + Utf8(project->assets_path) +
         " icu=" + Utf8(project->icu_data_path) + " app=" + Utf8(project->application_library_path) +
         " entry-point=" + (project->entry_point ? project->entry_point : "") +
         " arguments=" + std::to_string(project->entry_argument_count));
  for (size_t i = 0; i < project->entry_argument_count; ++i) {
    // Written as hex so that line breaks or non-ASCII bytes in an argument cannot break up the
    // event lines.
    Record("argument " + std::to_string(i) + " hex=" + Hex(project->entry_arguments[i]));
  }
  Record("app-library " + Utf8(engine->applicationLibrary));
  return engine;
}

void OskEngineDestroy(OskEngineRef engine) {
  Record("engine-destroy");
  delete engine;
}

void OskEngineReloadSystemFonts(OskEngineRef) { Record("reload-system-fonts"); }

void OskEngineSetNextFrameCallback(OskEngineRef engine, OskCallback callback, void* user_data,
                                   OskCallback release) {
  // The earlier callback's data is freed here, and that callback will never run.
  DropFrameCallback(engine);
  engine->frameCallback = callback;
  engine->frameData = user_data;
  engine->frameRelease = release;
  Record("set-next-frame-callback");
}

OskPluginRegistrarRef OskEngineGetRegistrarForPlugin(OskEngineRef engine, const char* plugin_name) {
  Record(std::string("registrar ") + plugin_name);
  // A reference to the map's slot: a new name starts as null and is filled below, while a known
  // name yields the same registrar again.
  OskPluginRegistrar_*& registrar = engine->registrars[plugin_name];
  if (!registrar) registrar = new OskPluginRegistrar_{plugin_name};
  return registrar;
}

void OskPluginRegistrarAddChannel(OskPluginRegistrarRef registrar, const char* channel) {
  Record("channel " + registrar->plugin + " " + channel);
}

// Takes over the engine. On failure it still returns a controller, only without a view, so the
// caller sees a null view and can destroy the controller as usual.
OskViewControllerRef OskViewControllerCreate(int width, int height, OskEngineRef engine) {
  auto* controller = new OskViewController_;
  controller->engine = engine;
  if (Current().failView) {
    Record("controller-create-failed");
    return controller;
  }
  RegisterViewClass();
  // Parked under the message-only parent until the host adopts it.
  HWND window = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window) {
    Record("controller-create-failed");
    return controller;
  }
  // Stored before the first frame is posted, because ViewProc finds the engine through it.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));
  controller->view = new OskView_{window};
  Record("controller-create width=" + std::to_string(width) + " height=" + std::to_string(height));
  // The application draws its first frame on its own.
  PostMessageW(window, kFrameMessage, 0, 0);
  return controller;
}

// The window goes first, since its user data points to the controller. The engine is destroyed
// here too, so the caller must not destroy it separately.
void OskViewControllerDestroy(OskViewControllerRef controller) {
  if (controller->view) {
    DestroyWindow(controller->view->window);
    delete controller->view;
  }
  Record("controller-destroy");
  OskEngineDestroy(controller->engine);
  delete controller;
}

OskEngineRef OskViewControllerGetEngine(OskViewControllerRef controller) {
  return controller->engine;
}

OskViewRef OskViewControllerGetView(OskViewControllerRef controller) { return controller->view; }

void OskViewControllerForceRedraw(OskViewControllerRef controller) {
  Record("force-redraw");
  if (controller->view) PostMessageW(controller->view->window, kFrameMessage, 0, 0);
}

// Writes `result` only when it returns TRUE, which happens just for messages set through
// OskStubHandleMessage.
BOOL OskViewControllerHandleTopLevelWindowProc(OskViewControllerRef, HWND, UINT message, WPARAM,
                                               LPARAM, LRESULT* result) {
  auto found = Current().handled.find(message);
  if (found == Current().handled.end()) return FALSE;
  *result = found->second;
  return TRUE;
}

HWND OskViewGetHWND(OskViewRef view) { return view->window; }

UINT OskGetDpiForMonitor(HMONITOR monitor) {
  static bool hooked = false;
  // The host asks for the DPI just before it creates its top-level window, so a hook set here is
  // in time to record that creation. It covers this thread only and is set once, and only when a
  // log is wanted.
  if (!hooked && std::getenv("OSKELU_STUB_ENGINE_LOG")) {
    SetWindowsHookExW(WH_CBT, &CreationHook, nullptr, GetCurrentThreadId());
    hooked = true;
  }
  UINT dpi = Current().dpi;
  // Without a fixed test value the monitor's effective DPI is used. If that query fails, the
  // screen's horizontal DPI takes its place.
  if (dpi == 0) {
    UINT x = 0;
    UINT y = 0;
    if (GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y) == S_OK) {
      dpi = x;
    } else {
      HDC screen = GetDC(nullptr);
      dpi = GetDeviceCaps(screen, LOGPIXELSX);
      ReleaseDC(nullptr, screen);
    }
  }
  Record("dpi " + std::to_string(dpi));
  return dpi;
}

void OskResyncOutputStreams(void) { Record("resync-output-streams"); }

}  // extern "C"
