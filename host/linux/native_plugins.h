#pragma once
// The nine native plug-ins, in the order they are registered.
#include <QString>

namespace oskelu::engine {
class Engine;
class PluginRegistrar;
}  // namespace oskelu::engine

namespace oskelu::host {

struct NativePlugin {
  const char* name;  // the name it asks its registrar under
  void (*registerWith)(engine::PluginRegistrar&);
};

// 1 DNS-SD, 2 cloud documents, 3 cloud sign-in, 4 cloud core, 5 secure
// storage, 6 media engine, 7 video output, 8 screen brightness, 9 URL opening.
extern const NativePlugin kNativePlugins[9];

void registerNativePlugins(engine::Engine& engine);

}  // namespace oskelu::host
