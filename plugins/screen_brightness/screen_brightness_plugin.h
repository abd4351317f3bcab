#pragma once
// Screen brightness. A Linux desktop has no brightness of its own for one
// application, so the plug-in keeps the application's value (0 to 1) in
// memory: reading gives the last value set, or the system's (full) brightness.
//
// Methods on kChannel:
//   "getApplicationBrightness"            -> double
//   "setApplicationBrightness" (double)   -> null; error "invalid-argument" outside 0..1
//   "resetApplicationBrightness"          -> null; back to the system's value
#include "engine/plugin_registrar.h"

namespace oskelu::plugins::screen_brightness {

inline constexpr char kPluginName[] = "ScreenBrightnessPlugin";
inline constexpr char kChannel[] = "oskelu/screen_brightness";
inline constexpr double kSystemBrightness = 1.0;

void registerWithRegistrar(engine::PluginRegistrar& registrar);

}  // namespace oskelu::plugins::screen_brightness
