#include "plugins/tv_device/tv_device_plugin.h"

#include "plugins/tv_device/media3_stand_in.h"

namespace oskelu::plugins::tv_device {

namespace {
struct Holder : engine::Plugin {
  std::unique_ptr<Media3StandIn> standIn;
};
}  // namespace

// The value must be exactly 1; unset, empty or "true" leaves the mode off.
bool requested() { return qEnvironmentVariable(kModeVariable) == QLatin1String("1"); }

void registerWithRegistrar(engine::PluginRegistrar& registrar) {
  auto holder = std::make_unique<Holder>();
  holder->standIn = std::make_unique<Media3StandIn>(registrar.messenger(), player::MpvController::Options{});
  registerSurfaceType();
  registrar.addPlugin(std::move(holder));
}

}  // namespace oskelu::plugins::tv_device
