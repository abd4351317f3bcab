/*
 * Declares the plug-ins' register functions and pairs each with its name in one table. MainWindow
 * walks that table from front to back once the engine exists, asks the engine for a registrar by
 * name and hands it to the function in the same row. A new plug-in needs a declaration and a row
 * here, and its place in the table sets when it registers.
 */
#pragma once

#include "host/win32/engine_api.h"

#ifdef OSKELU_PLUGIN_IMPLEMENTATION
// Defined when building a library that implements a plug-in; other code that includes this header
// imports the functions.
#define OSKELU_PLUGIN_API __declspec(dllexport)
#else
#define OSKELU_PLUGIN_API __declspec(dllimport)
#endif

extern "C" {
// Libraries beside the program, imported at load time: a missing one stops the
// process before it starts.
OSKELU_PLUGIN_API void OskeluDnssdPluginRegister(OskPluginRegistrarRef registrar);
OSKELU_PLUGIN_API void OskeluSecureStoragePluginRegister(OskPluginRegistrarRef registrar);
OSKELU_PLUGIN_API void OskeluMediaEnginePluginRegister(OskPluginRegistrarRef registrar);
OSKELU_PLUGIN_API void OskeluVideoOutputPluginRegister(OskPluginRegistrarRef registrar);
OSKELU_PLUGIN_API void OskeluScreenBrightnessPluginRegister(OskPluginRegistrarRef registrar);
OSKELU_PLUGIN_API void OskeluUrlLauncherPluginRegister(OskPluginRegistrarRef registrar);
}

namespace oskelu::host {

// Linked into the program file.
void CloudFirestorePluginRegister(OskPluginRegistrarRef registrar);
void CloudAuthPluginRegister(OskPluginRegistrarRef registrar);
void CloudCorePluginRegister(OskPluginRegistrarRef registrar);

struct NativePlugin {
  // Passed to GetRegistrarForPlugin; the tests expect these names word for word and in table
  // order.
  const char* name;
  void (*registerWithRegistrar)(OskPluginRegistrarRef);
};

// In registration order.
inline constexpr NativePlugin kNativePlugins[] = {
    {"DnssdPlugin", &OskeluDnssdPluginRegister},
    {"CloudFirestorePlugin", &CloudFirestorePluginRegister},
    {"CloudAuthPlugin", &CloudAuthPluginRegister},
    {"CloudCorePlugin", &CloudCorePluginRegister},
    {"SecureStoragePlugin", &OskeluSecureStoragePluginRegister},
    {"MediaEnginePlugin", &OskeluMediaEnginePluginRegister},
    {"VideoOutputPlugin", &OskeluVideoOutputPluginRegister},
    {"ScreenBrightnessPlugin", &OskeluScreenBrightnessPluginRegister},
    {"UrlLauncherPlugin", &OskeluUrlLauncherPluginRegister},
};

}  // namespace oskelu::host
