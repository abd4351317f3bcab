/*
 * Holds the table of plug-ins and walks it from top to bottom at start-up, asking the engine for a
 * registrar under each plug-in's name and passing it to that plug-in's own register function. The
 * tv_device plug-in stays out of the table and is added after the loop, only when its requested()
 * says so.
 */
#include "host/linux/native_plugins.h"

#include "engine/engine.h"
#include "plugins/cloud_auth/cloud_auth_plugin.h"
#include "plugins/cloud_core/cloud_core_plugin.h"
#include "plugins/cloud_firestore/cloud_firestore_plugin.h"
#include "plugins/dnssd/dnssd_plugin.h"
#include "plugins/media_engine/media_engine_plugin.h"
#include "plugins/screen_brightness/screen_brightness_plugin.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "plugins/tv_device/tv_device_plugin.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "plugins/video_output/video_output_plugin.h"

namespace oskelu::host {

// The order of the rows is the order of registration. The size is written out: a tenth row would
// not compile until it is raised, while a missing row would leave null pointers that the loop
// below would still use.
const NativePlugin kNativePlugins[9] = {
    {plugins::dnssd::kPluginName, plugins::dnssd::registerWithRegistrar},
    {plugins::cloud_firestore::kPluginName, plugins::cloud_firestore::registerWithRegistrar},
    {plugins::cloud_auth::kPluginName, plugins::cloud_auth::registerWithRegistrar},
    {plugins::cloud_core::kPluginName, plugins::cloud_core::registerWithRegistrar},
    {plugins::secure_storage::kPluginName, plugins::secure_storage::registerWithRegistrar},
    {plugins::media_engine::kPluginName, plugins::media_engine::registerWithRegistrar},
    {plugins::video_output::kPluginName, plugins::video_output::registerWithRegistrar},
    {plugins::screen_brightness::kPluginName, plugins::screen_brightness::registerWithRegistrar},
    {plugins::url_launcher::kPluginName, plugins::url_launcher::registerWithRegistrar},
};

void registerNativePlugins(engine::Engine& engine) {
  // The registrar is dereferenced at once, so the engine must have one to give for each name. The
  // names are read as Latin-1, so they should stay plain ASCII.
  for (const NativePlugin& p : kNativePlugins)
    p.registerWith(*engine.registrarForPlugin(QString::fromLatin1(p.name)));
  // A testing aid, never part of the program's own set.
  if (plugins::tv_device::requested())
    plugins::tv_device::registerWithRegistrar(
        *engine.registrarForPlugin(QString::fromLatin1(plugins::tv_device::kPluginName)));
}

}  // namespace oskelu::host
