#pragma once
// A bound on one call as a whole. A receive time-out counts silence only, so a peer that
// sends a byte now and then would hold a call for ever; at the deadline the client is
// closed, which ends its requests, and passed() says why they ended.
#include <QObject>
#include <QTimer>

#include <chrono>

#include "core/services/http_client.h"

namespace oskelu::core {

class CallDeadline {
 public:
  CallDeadline(HttpClient& client, std::chrono::milliseconds limit) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this, &client] {
      passed_ = true;
      client.close();
    });
    timer_.start(limit);
  }
  CallDeadline(const CallDeadline&) = delete;
  CallDeadline& operator=(const CallDeadline&) = delete;

  bool passed() const { return passed_; }

 private:
  QTimer timer_;
  bool passed_ = false;
};

}  // namespace oskelu::core
