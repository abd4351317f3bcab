#pragma once
// Finds receivers on the local network: browses for their service type for a
// fixed window and returns what resolved in it.
#include <QList>

#include <memory>

#include <QCoroTask>

#include "cast/cast_device.h"
#include "cast/dnssd_browser.h"

namespace oskelu::state {
class Clock;
}

namespace oskelu::cast {

inline constexpr char kCastServiceType[] = "_googlecast._tcp";
inline constexpr qint64 kSearchWindowMs = 6'000;

// "md" and "fn" joined by " - " (those present), else the service name.
QString castDisplayName(const DnsSdResolved& resolved);

class CastDiscoveryService {
 public:
  // The process-wide service, on the platform's DNS-SD plug-in and the system clock.
  static CastDiscoveryService& instance();

  CastDiscoveryService(DnsSdBrowserFactory browsers, std::shared_ptr<state::Clock> clock);

  // One device per service name (the first resolved wins), in resolution order.
  // Throws CastError when the DNS-SD interface fails.
  QCoro::Task<QList<CastDevice>> search();

 private:
  DnsSdBrowserFactory browsers_;
  std::shared_ptr<state::Clock> clock_;
};

}  // namespace oskelu::cast
