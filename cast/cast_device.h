#pragma once
// One receiver found on the network. Two devices are the same device when their
// service names are equal.
#include <QString>

namespace oskelu::cast {

struct CastDevice {
  QString serviceName;
  QString name;  // shown to the user
  QString host;
  int port = 0;

  friend bool operator==(const CastDevice& a, const CastDevice& b) {
    return a.serviceName == b.serviceName;
  }
};

}  // namespace oskelu::cast
