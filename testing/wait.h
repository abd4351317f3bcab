#pragma once
#include <QtTest/QTest>

#include "testing/patience.h"

namespace testing_support {

// QTest::qWaitFor with its cap grown by patience().
template <typename Pred>
bool waitFor(Pred done, int ms = 5000) {
  return QTest::qWaitFor(done, patient(ms));
}

}  // namespace testing_support
