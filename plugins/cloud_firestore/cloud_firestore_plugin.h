#pragma once
// Cloud document store.
#include "engine/plugin_registrar.h"

namespace oskelu::plugins::cloud_firestore {

inline constexpr char kPluginName[] = "CloudFirestorePlugin";
inline constexpr char kChannel[] = "oskelu/cloud_firestore";

void registerWithRegistrar(engine::PluginRegistrar& registrar);

}  // namespace oskelu::plugins::cloud_firestore
