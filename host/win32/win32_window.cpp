/*
 * Opens a top-level window, scales it to its monitor's DPI and keeps one child window fitted to
 * its client area. OpenWindow passes the object along with the creation call; HostWndProc stores
 * it in the window and from then on routes messages to HandleMessage. Closing runs through
 * CloseWindow, whether the program or the user starts it, and the destroy message leads back into
 * it. The window class, the count of objects and the theme function are shared by all windows.
 */
#include "host/win32/win32_window.h"

#include <dwmapi.h>

#include "host/win32/engine_api.h"
#include "host/win32/resources/resource.h"

namespace oskelu::host {

namespace {

// Only touched on the UI thread.
int activeWindowCount = 0;
bool classRegistered = false;

constexpr const wchar_t* kPersonalizeKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t* kLightThemeValue = L"AppsUseLightTheme";
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD kImmersiveDarkModeAttribute = 20;

// Goes through a pointer so that SetWindowAttributeHook can put another function in its place.
Win32Window::SetWindowAttributeFunction setWindowAttribute = &DwmSetWindowAttribute;

// Cuts off the fraction: 15 at 125 percent is 18.75 and becomes 18.
int Scale(int value, double factor) { return static_cast<int>(value * factor); }

// The function is looked up at run time because older Windows versions lack it. There the window
// simply goes without this scaling.
void EnableNonClientScaling(HWND window) {
  HMODULE user32 = LoadLibraryW(L"User32.dll");
  if (!user32) return;
  using Function = BOOL(WINAPI*)(HWND);
  auto enable = reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable) enable(window);
  FreeLibrary(user32);
}

}  // namespace

Win32Window::Win32Window() { ++activeWindowCount; }

Win32Window::~Win32Window() {
  // Subtracted before closing, because CloseWindow compares the count with zero and must not count
  // this object.
  --activeWindowCount;
  CloseWindow();
}

int Win32Window::ActiveWindowCount() { return activeWindowCount; }
bool Win32Window::ClassRegistered() { return classRegistered; }

// Returns the function used so far, so the caller can put it back later. Null selects the system's
// own function again.
Win32Window::SetWindowAttributeFunction Win32Window::SetWindowAttributeHook(
    SetWindowAttributeFunction function) {
  SetWindowAttributeFunction previous = setWindowAttribute;
  setWindowAttribute = function ? function : &DwmSetWindowAttribute;
  return previous;
}

bool Win32Window::OpenWindow(const std::wstring& title, Point origin, Size size) {
  // An object holds one window at a time, so opening again first closes the previous one.
  CloseWindow();

  if (!classRegistered) {
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &Win32Window::HostWndProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);
    classRegistered = true;
  }

  HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
  // 96 DPI is 100 percent. At 144 the factor is 1.5, and a size of 1280 x 720 is created as 1920 x
  // 1080 physical pixels.
  const double scale = OskGetDpiForMonitor(monitor) / 96.0;

  HWND window = CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
                                Scale(origin.x, scale), Scale(origin.y, scale),
                                Scale(size.width, scale), Scale(size.height, scale), nullptr,
                                nullptr, GetModuleHandleW(nullptr), this);
  if (!window) return false;

  ApplySystemTheme(window);
  // The result is that of OnWindowCreated, so false can also mean that the window exists but its
  // setup failed.
  return OnWindowCreated();
}

void Win32Window::CloseWindow() {
  // Runs on every call, even with no window open, and again when the destroy message re-enters.
  // OnWindowDestroyed must therefore cope with repeated calls.
  OnWindowDestroyed();
  if (windowHandle) {
    // Forgotten first: the destroy message re-enters here.
    HWND window = windowHandle;
    windowHandle = nullptr;
    DestroyWindow(window);
  }
  if (activeWindowCount == 0 && classRegistered) {
    UnregisterClassW(kClassName, nullptr);
    classRegistered = false;
  }
}

RECT Win32Window::ClientArea() {
  RECT area{};
  GetClientRect(windowHandle, &area);
  return area;
}

void Win32Window::AttachContent(HWND content) {
  childContent = content;
  SetParent(content, windowHandle);
  RECT area = ClientArea();
  // Fits the content at once, since the window may not change its size again soon.
  MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
  SetFocus(content);
}

void Win32Window::ShowNow() { ShowWindow(windowHandle, SW_SHOWNORMAL); }

void Win32Window::ApplySystemTheme(HWND window) {
  DWORD light = 0;
  DWORD size = sizeof(light);
  LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue,
                                RRF_RT_REG_DWORD, nullptr, &light, &size);
  // Without the setting the window keeps its current title bar.
  if (status != ERROR_SUCCESS) return;
  // The setting says whether light is on, so 0 means dark.
  BOOL dark = light == 0 ? TRUE : FALSE;
  setWindowAttribute(window, kImmersiveDarkModeAttribute, &dark, sizeof(dark));
}

LRESULT CALLBACK Win32Window::HostWndProc(HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam) {
  // The first message that carries the object. Earlier ones find no user data and take the default
  // path at the end.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    // Has to happen while WM_NCCREATE is handled to take effect for this window.
    EnableNonClientScaling(window);
    // Set here rather than after CreateWindowExW returns, as messages sent during creation already
    // need the handle.
    self->windowHandle = window;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
    return self->HandleMessage(window, message, wparam, lparam);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      // The window is already being destroyed, so clearing the handle keeps CloseWindow from
      // destroying it a second time.
      windowHandle = nullptr;
      CloseWindow();
      if (quitWhenClosed) PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      // The system's suggested rectangle already suits the new DPI. Taking it over also triggers
      // WM_SIZE, which resizes the content.
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (childContent) {
        RECT area = ClientArea();
        MoveWindow(childContent, area.left, area.top, area.right - area.left,
                   area.bottom - area.top, TRUE);
      }
      return 0;
    case WM_ACTIVATE:
      // Activation gives the focus to the top-level window, so it is passed on for the keyboard to
      // reach the content.
      if (childContent) SetFocus(childContent);
      return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      // Windows sends this message when the colours change, so a switch between light and dark
      // shows without reopening the window.
      ApplySystemTheme(window);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace oskelu::host
