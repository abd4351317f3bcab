#pragma once
// DNS-SD service discovery (finds cast receivers on the local network), served
// by the Avahi client on the UI thread's event loop.
#include "engine/plugin_registrar.h"
#include "plugins/dnssd/dnssd_protocol.h"

namespace oskelu::plugins::dnssd {

inline constexpr char kPluginName[] = "DnssdPlugin";

void registerWithRegistrar(engine::PluginRegistrar& registrar);

}  // namespace oskelu::plugins::dnssd
