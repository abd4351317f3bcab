#include "plugins/cloud_firestore/cloud_firestore_plugin.h"

#include "plugins/plugin_skeleton.h"

namespace oskelu::plugins::cloud_firestore {

void registerWithRegistrar(engine::PluginRegistrar& registrar) {
  answerNotImplemented(registrar, QString::fromLatin1(kChannel));
}

}  // namespace oskelu::plugins::cloud_firestore
