/*
 * Gives callers the channel's name and the function that claims it on an engine's registrar.
 */
#pragma once
// Secret store.
#include "engine/plugin_registrar.h"

namespace oskelu::plugins::secure_storage {

inline constexpr char kPluginName[] = "SecureStoragePlugin";
inline constexpr char kChannel[] = "oskelu/secure_storage";

void registerWithRegistrar(engine::PluginRegistrar& registrar);

}  // namespace oskelu::plugins::secure_storage
