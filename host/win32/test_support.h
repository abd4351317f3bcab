// Helpers shared by the tests of the Windows host.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/win32/stub/stub_engine_control.h"

namespace oskelu::host::testing {

// Copies each text, so the result stays valid when later events change the stub's list.
inline std::vector<std::string> StubEvents() {
  std::vector<std::string> events;
  for (size_t i = 0; i < OskStubEventCount(); ++i) events.emplace_back(OskStubEventAt(i));
  return events;
}

// Events that start with `prefix`, in order.
inline std::vector<std::string> StubEventsStartingWith(const std::string& prefix) {
  std::vector<std::string> matching;
  for (const std::string& event : StubEvents()) {
    // Searching backwards from position 0 can match only at the start of the event.
    if (event.rfind(prefix, 0) == 0) matching.push_back(event);
  }
  return matching;
}

// Dispatches this thread's messages until `done` holds or `limit` passes.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(2)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the time limit, so one that already holds succeeds even with a
  // limit of 0.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG message;
    // Drains the whole queue before testing `done` again. A quit message is taken out like any
    // other and does not end the wait.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(1);
  }
  return true;
}

// Sets (or removes, with no value) a value under HKEY_CURRENT_USER for the
// lifetime of the object and restores what was there before.
class ScopedUserRegistryValue {
 public:
  // Keeps the two pointers, not copies, so both texts must outlive the object. The first query
  // only measures the value; the second reads its bytes.
  ScopedUserRegistryValue(const wchar_t* key, const wchar_t* name) : key_(key), name_(name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, &type, nullptr, &size) ==
        ERROR_SUCCESS) {
      saved_.emplace(size, 0);
      RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, &type, saved_->data(), &size);
      savedType_ = type;
    }
  }
  ~ScopedUserRegistryValue() {
    // Writes back the saved bytes under their saved type. If there was no value before, whatever
    // the test set is deleted.
    if (saved_) {
      RegSetKeyValueW(HKEY_CURRENT_USER, key_, name_, savedType_, saved_->data(),
                      static_cast<DWORD>(saved_->size()));
    } else {
      Remove();
    }
  }
  void SetDword(DWORD value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, key_, name_, REG_DWORD, &value, sizeof(value));
  }
  void SetText(const wchar_t* value) {
    // The size is in bytes and includes the terminator: "ab" takes (2 + 1) * 2 = 6.
    RegSetKeyValueW(HKEY_CURRENT_USER, key_, name_, REG_SZ, value,
                    static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
  }
  void Remove() { RegDeleteKeyValueW(HKEY_CURRENT_USER, key_, name_); }

 private:
  const wchar_t* key_;
  const wchar_t* name_;
  // Empty when the value did not exist, which differs from a value with no bytes.
  std::optional<std::vector<BYTE>> saved_;
  DWORD savedType_ = 0;
};

inline RECT WindowRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

inline RECT ClientRect(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

}  // namespace oskelu::host::testing
