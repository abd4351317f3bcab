#pragma once
// DNS-SD service discovery (finds cast receivers on the local network).
#include "engine/plugin_registrar.h"

namespace oskelu::plugins::dnssd {

inline constexpr char kPluginName[] = "DnssdPlugin";
inline constexpr char kChannel[] = "oskelu/dnssd";

void registerWithRegistrar(engine::PluginRegistrar& registrar);

}  // namespace oskelu::plugins::dnssd
