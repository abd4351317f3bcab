#pragma once
// Caps of the waits in tests. A cap only decides how long a failing wait takes to
// fail, never whether a working step passes, so it grows where everything runs
// slower: in the sanitizer copies, and wherever OSKELU_TEST_PATIENCE asks for it
// (a whole number, the factor).
#include <QtGlobal>
#include <chrono>

namespace testing_support {

inline int patience() {
  static const int factor = [] {
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("OSKELU_TEST_PATIENCE", &ok);
    if (ok && asked >= 1) return asked;
#if defined(__SANITIZE_ADDRESS__)
    return 3;
#else
    return 1;
#endif
  }();
  return factor;
}

inline int patient(int ms) { return ms * patience(); }
inline std::chrono::milliseconds patient(std::chrono::milliseconds limit) { return limit * patience(); }

}  // namespace testing_support
