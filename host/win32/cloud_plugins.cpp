// The cloud plug-ins live inside the program file. Their service clients are
// not available for this toolchain, so they only announce their channels.
#include "host/win32/native_plugins.h"

namespace oskelu::host {

void CloudFirestorePluginRegister(OskPluginRegistrarRef registrar) {
  OskPluginRegistrarAddChannel(registrar, "oskelu/cloud_firestore");
}

void CloudAuthPluginRegister(OskPluginRegistrarRef registrar) {
  OskPluginRegistrarAddChannel(registrar, "oskelu/cloud_auth");
}

void CloudCorePluginRegister(OskPluginRegistrarRef registrar) {
  OskPluginRegistrarAddChannel(registrar, "oskelu/cloud_core");
}

}  // namespace oskelu::host
