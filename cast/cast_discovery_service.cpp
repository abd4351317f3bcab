/*
 * Looks for cast receivers: search() opens a browser for their service type, has each found
 * service resolved, collects the answers during a fixed window and returns them. Browser and clock
 * are passed in, so the same path runs on the real plug-in or on scripted ones.
 */
#include "cast/cast_discovery_service.h"

#include <QDebug>
#include <QStringList>

#include "cast/channel_dnssd_browser.h"
#include "core/state/clock.h"

namespace oskelu::cast {

QString castDisplayName(const DnsSdResolved& resolved) {
  QStringList parts;
  for (const char* key : {"md", "fn"}) {
    const auto it = resolved.txt.find(QString::fromLatin1(key));
    if (it != resolved.txt.end()) parts << *it;
  }
  return parts.isEmpty() ? resolved.name : parts.join(QStringLiteral(" - "));
}

CastDiscoveryService& CastDiscoveryService::instance() {
  static CastDiscoveryService service([] { return std::make_unique<ChannelDnsSdBrowser>(); },
                                      state::systemClock());
  return service;
}

CastDiscoveryService::CastDiscoveryService(DnsSdBrowserFactory browsers, std::shared_ptr<state::Clock> clock)
    : browsers_(std::move(browsers)), clock_(std::move(clock)) {}

QCoro::Task<QList<CastDevice>> CastDiscoveryService::search() {
  std::unique_ptr<DnsSdBrowser> browser = browsers_();
  auto clock = clock_;
  co_await browser->open(QString::fromLatin1(kCastServiceType));
  auto devices = std::make_shared<QList<CastDevice>>();
  DnsSdBrowser* b = browser.get();
  // Set before startBrowse, since a browser may report services from inside that call.
  browser->setEvents({
      [b](const DnsSdService& service) { b->resolve(service); },
      [devices](const DnsSdResolved& r) {
        const QString host = r.address.isEmpty() ? r.host : r.address;
        // An answer with no address and no host is dropped before it counts as seen, so a later
        // usable answer for the same service is still accepted.
        if (host.isEmpty()) return;
        const bool seen = std::any_of(devices->begin(), devices->end(),
                                      [&](const CastDevice& d) { return d.serviceName == r.name; });
        if (seen) return;
        devices->append(CastDevice{r.name, castDisplayName(r), host, r.port});
      },
      [](const QString& error) { qWarning().noquote() << "cast discovery:" << error; },
  });
  browser->startBrowse();
  co_await clock->sleep(kSearchWindowMs);
  browser->stopBrowse();
  // Drops the handlers, one of which holds the raw browser pointer, before the browser is
  // destroyed.
  browser->setEvents({});
  co_return *devices;
}

}  // namespace oskelu::cast
