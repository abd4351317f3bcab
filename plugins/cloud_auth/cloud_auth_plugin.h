#pragma once
// Cloud sign-in: account calls on kChannel, the signed-in user (a map, or null when
// signed out) on kStateChannel, first on listening and after every change. Failures
// answer the service's error code.
#include "engine/plugin_registrar.h"

namespace oskelu::plugins::cloud_auth {

inline constexpr char kPluginName[] = "CloudAuthPlugin";
inline constexpr char kChannel[] = "oskelu/cloud_auth";
inline constexpr char kStateChannel[] = "oskelu/cloud_auth/state";

void registerWithRegistrar(engine::PluginRegistrar& registrar);

}  // namespace oskelu::plugins::cloud_auth
