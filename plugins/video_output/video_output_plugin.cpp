#include "plugins/video_output/video_output_plugin.h"

#include "plugins/plugin_skeleton.h"

namespace oskelu::plugins::video_output {

void registerWithRegistrar(engine::PluginRegistrar& registrar) {
  answerNotImplemented(registrar, QString::fromLatin1(kChannel));
}

}  // namespace oskelu::plugins::video_output
