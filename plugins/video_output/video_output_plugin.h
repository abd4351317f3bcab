#pragma once
// Video output: the engine's video drawn into Qt Quick through OpenGL (the player's
// video item). It answers no channel; it makes the window's scene graph OpenGL, which
// must be chosen before the first window exists.
#include <QStringView>

#include "engine/plugin_registrar.h"

namespace oskelu::plugins::video_output {

inline constexpr char kPluginName[] = "VideoOutputPlugin";

void registerWithRegistrar(engine::PluginRegistrar& registrar);

// Platforms without OpenGL (offscreen, minimal) keep the software scene graph: no video
// is drawn there, but every screen still runs.
bool usesOpenGl(QStringView platformName);

}  // namespace oskelu::plugins::video_output
