#pragma once
// Media engine libraries: the process made ready for libmpv, which the player (player/)
// loads when something first plays. It answers no channel: the player reaches libmpv directly.
#include "engine/plugin_registrar.h"

namespace oskelu::plugins::media_engine {

inline constexpr char kPluginName[] = "MediaEnginePlugin";

// Puts the process in the numeric locale libmpv requires.
void registerWithRegistrar(engine::PluginRegistrar& registrar);

// Whether libmpv loads and speaks our client API (major version 2); loads it.
bool engineAvailable();

}  // namespace oskelu::plugins::media_engine
