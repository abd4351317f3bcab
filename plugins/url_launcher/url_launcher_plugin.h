#pragma once
// Opens web addresses with the desktop's default handler (the browser).
//
// Methods on kChannel:
//   "openUrl" (text) -> bool: whether the desktop took the address. Only
//   http, https and mailto addresses are opened; anything else (files, other
//   programs' schemes) is refused with error "unsupported-url".
#include "engine/plugin_registrar.h"

namespace oskelu::plugins::url_launcher {

inline constexpr char kPluginName[] = "UrlLauncherPlugin";
inline constexpr char kChannel[] = "oskelu/url_launcher";

void registerWithRegistrar(engine::PluginRegistrar& registrar);

}  // namespace oskelu::plugins::url_launcher
