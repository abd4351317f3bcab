#include "plugins/cloud_core/cloud_core_plugin.h"

#include "plugins/plugin_skeleton.h"

namespace oskelu::plugins::cloud_core {

void registerWithRegistrar(engine::PluginRegistrar& registrar) {
  answerNotImplemented(registrar, QString::fromLatin1(kChannel));
}

}  // namespace oskelu::plugins::cloud_core
