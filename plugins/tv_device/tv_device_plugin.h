#pragma once
// The TV device stand-in as a plug-in of the Linux host: registered only when the
// program is started with OSKELU_TV_DEVICE=1, a testing aid that lets the ten-foot
// interface run here.
#include "engine/plugin_registrar.h"

namespace oskelu::plugins::tv_device {

inline constexpr char kPluginName[] = "TvDeviceStandInPlugin";
inline constexpr char kModeVariable[] = "OSKELU_TV_DEVICE";

// The environment asks for TV device mode.
bool requested();
void registerWithRegistrar(engine::PluginRegistrar& registrar);

}  // namespace oskelu::plugins::tv_device
