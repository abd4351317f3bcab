#pragma once
// Media engine libraries.
#include "engine/plugin_registrar.h"

namespace oskelu::plugins::media_engine {

inline constexpr char kPluginName[] = "MediaEnginePlugin";
inline constexpr char kChannel[] = "oskelu/media_engine";

void registerWithRegistrar(engine::PluginRegistrar& registrar);

}  // namespace oskelu::plugins::media_engine
