/*
 * Declares the channel that initialises the cloud client and the function that installs its
 * handler.
 */
#pragma once
// Cloud client set-up.
#include "engine/plugin_registrar.h"

namespace oskelu::plugins::cloud_core {

inline constexpr char kPluginName[] = "CloudCorePlugin";
inline constexpr char kChannel[] = "oskelu/cloud_core";

void registerWithRegistrar(engine::PluginRegistrar& registrar);

}  // namespace oskelu::plugins::cloud_core
