#pragma once
// A test's local time zone, put back when it ends: local times in tests are read in a zone
// whose clock changes, not in whatever the machine runs in.
#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace testing_support {

class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ZoneGuard() {
    if (had_) qputenv("TZ", old_);
    else qunsetenv("TZ");
    tzset();
  }
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;

 private:
  QByteArray old_;
  bool had_;
};

}  // namespace testing_support
