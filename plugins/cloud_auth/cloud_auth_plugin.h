#pragma once
// Cloud sign-in.
#include "engine/plugin_registrar.h"

namespace oskelu::plugins::cloud_auth {

inline constexpr char kPluginName[] = "CloudAuthPlugin";
inline constexpr char kChannel[] = "oskelu/cloud_auth";

void registerWithRegistrar(engine::PluginRegistrar& registrar);

}  // namespace oskelu::plugins::cloud_auth
