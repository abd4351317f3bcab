#include "plugins/media_engine/media_engine_plugin.h"

#include <QtGlobal>

#include <clocale>

#include <mpv/client.h>

namespace oskelu::plugins::media_engine {

bool engineAvailable() { return (mpv_client_api_version() >> 16) == (MPV_CLIENT_API_VERSION >> 16); }

void registerWithRegistrar(engine::PluginRegistrar&) {
  // libmpv refuses to make a handle under any other numeric locale.
  std::setlocale(LC_NUMERIC, "C");
  if (!engineAvailable()) qWarning("The media engine library speaks another client API; playback will fail.");
}

}  // namespace oskelu::plugins::media_engine
