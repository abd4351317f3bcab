#include "plugins/cloud_auth/cloud_auth_plugin.h"

#include "plugins/plugin_skeleton.h"

namespace oskelu::plugins::cloud_auth {

void registerWithRegistrar(engine::PluginRegistrar& registrar) {
  answerNotImplemented(registrar, QString::fromLatin1(kChannel));
}

}  // namespace oskelu::plugins::cloud_auth
