#include "plugins/media_engine/media_engine_plugin.h"

#include "plugins/plugin_skeleton.h"

namespace oskelu::plugins::media_engine {

void registerWithRegistrar(engine::PluginRegistrar& registrar) {
  answerNotImplemented(registrar, QString::fromLatin1(kChannel));
}

}  // namespace oskelu::plugins::media_engine
