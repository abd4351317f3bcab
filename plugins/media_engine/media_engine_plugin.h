#pragma once
// Media engine libraries: libmpv, made ready for the player (player/) before the
// application starts. It answers no channel: the player reaches libmpv directly.
#include "engine/plugin_registrar.h"

namespace oskelu::plugins::media_engine {

inline constexpr char kPluginName[] = "MediaEnginePlugin";

// Puts the process in the numeric locale libmpv requires and checks that the loaded
// library speaks the client API the player was built for.
void registerWithRegistrar(engine::PluginRegistrar& registrar);

// Whether the loaded libmpv speaks our client API (major version 2).
bool engineAvailable();

}  // namespace oskelu::plugins::media_engine
