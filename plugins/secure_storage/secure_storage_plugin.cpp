/*
 * Claims the channel with the shared skeleton handler, so callers get "not implemented" and
 * nothing is stored.
 */
#include "plugins/secure_storage/secure_storage_plugin.h"

#include "plugins/plugin_skeleton.h"

namespace oskelu::plugins::secure_storage {

void registerWithRegistrar(engine::PluginRegistrar& registrar) {
  answerNotImplemented(registrar, QString::fromLatin1(kChannel));
}

}  // namespace oskelu::plugins::secure_storage
