#pragma once
// Video output of the media engine.
#include "engine/plugin_registrar.h"

namespace oskelu::plugins::video_output {

inline constexpr char kPluginName[] = "VideoOutputPlugin";
inline constexpr char kChannel[] = "oskelu/video_output";

void registerWithRegistrar(engine::PluginRegistrar& registrar);

}  // namespace oskelu::plugins::video_output
