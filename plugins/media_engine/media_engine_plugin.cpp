#include "plugins/media_engine/media_engine_plugin.h"

#include <QtGlobal>

#include <clocale>

#include "player/mpv_loader.h"

namespace oskelu::plugins::media_engine {

bool engineAvailable() { return player::loadMpv(); }

void registerWithRegistrar(engine::PluginRegistrar&) {
  // libmpv refuses to make a handle under any other numeric locale. The library is loaded
  // when something first plays, and checked then.
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace oskelu::plugins::media_engine
