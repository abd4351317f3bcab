#pragma once
// Avahi's poll interface on the Qt event loop: watches are socket notifiers,
// timeouts are single-shot timers. Lives as long as the clients made on it.
#include <avahi-common/watch.h>

namespace oskelu::plugins::dnssd {

class AvahiQtPoll {
 public:
  AvahiQtPoll();
  AvahiQtPoll(const AvahiQtPoll&) = delete;
  AvahiQtPoll& operator=(const AvahiQtPoll&) = delete;
  const AvahiPoll* poll() const { return &api_; }

 private:
  AvahiPoll api_{};
};

}  // namespace oskelu::plugins::dnssd
