#pragma once
// Caps of the waits in tests. A cap only decides how long a failing wait takes to
// fail, never whether a working step passes, so it grows where everything runs
// slower: wherever OSKELU_TEST_PATIENCE asks for it (a whole number, the factor; the
// stress run sets it), and three times that in the sanitizer copies.
#include <QtGlobal>
#include <chrono>

namespace testing_support {

inline int patience() {
  static const int factor = [] {
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("OSKELU_TEST_PATIENCE", &ok);
    const int base = ok && asked >= 1 ? asked : 1;
#if defined(__SANITIZE_ADDRESS__)
    return 3 * base;
#else
    return base;
#endif
  }();
  return factor;
}

inline int patient(int ms) { return ms * patience(); }
inline std::chrono::milliseconds patient(std::chrono::milliseconds limit) { return limit * patience(); }

}  // namespace testing_support
