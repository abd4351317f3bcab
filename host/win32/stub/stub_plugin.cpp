// A plug-in library beside the program that only announces its channel.
// Built once per plug-in with OSKELU_PLUGIN_FUNCTION and OSKELU_PLUGIN_CHANNEL.
#define OSKELU_PLUGIN_IMPLEMENTATION
#include "host/win32/native_plugins.h"

extern "C" OSKELU_PLUGIN_API void OSKELU_PLUGIN_FUNCTION(OskPluginRegistrarRef registrar) {
  OskPluginRegistrarAddChannel(registrar, OSKELU_PLUGIN_CHANNEL);
}
