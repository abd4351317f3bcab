#pragma once

#include <windows.h>

#include <string>

namespace oskelu::host {

struct Point {
  int x;
  int y;
};

struct Size {
  int width;
  int height;
};

// A DPI-scaled top-level window that follows the user's light or dark theme
// in its title bar, keeps one child window filling its client area and hands
// its messages to overridable operations.
class Win32Window {
 public:
  static constexpr const wchar_t* kClassName = L"OSKELU_HOST_WINDOW";

  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window hidden, at `origin` and `size` in logical units scaled
  // to the monitor nearest `origin`. False when the window cannot be created
  // or OnWindowCreated refuses.
  bool OpenWindow(const std::wstring& title, Point origin, Size size);
  // Runs OnWindowDestroyed, destroys the native window if any and unregisters
  // the window class when no Win32Window object is left.
  void CloseWindow();
  RECT ClientArea();
  void AttachContent(HWND content);
  void SetQuitWhenClosed(bool flag) { quitWhenClosed = flag; }
  void ShowNow();

  HWND GetHandle() const { return windowHandle; }
  HWND GetContent() const { return childContent; }

  static void ApplySystemTheme(HWND window);
  static LRESULT CALLBACK HostWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  // Process-wide bookkeeping, read by tests.
  static int ActiveWindowCount();
  static bool ClassRegistered();

  // The function that sets the desktop window manager attribute; replaceable
  // because no call of it can be observed where that manager is a stub.
  using SetWindowAttributeFunction = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  static SetWindowAttributeFunction SetWindowAttributeHook(SetWindowAttributeFunction function);

 protected:
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  virtual bool OnWindowCreated() { return true; }
  virtual void OnWindowDestroyed() {}

 private:
  bool quitWhenClosed = false;
  HWND windowHandle = nullptr;
  HWND childContent = nullptr;
};

}  // namespace oskelu::host
