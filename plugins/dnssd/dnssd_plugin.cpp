#include "plugins/dnssd/dnssd_plugin.h"

#include "plugins/plugin_skeleton.h"

namespace oskelu::plugins::dnssd {

void registerWithRegistrar(engine::PluginRegistrar& registrar) {
  answerNotImplemented(registrar, QString::fromLatin1(kChannel));
}

}  // namespace oskelu::plugins::dnssd
