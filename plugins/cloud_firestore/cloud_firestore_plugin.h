#pragma once
// Cloud document database: "get" {path} answers the document's fields or null, "set"
// {path, data} replaces the document, "delete" {path} removes it. Failures answer the
// service's status code ("permission-denied", "unavailable", ...).
#include "engine/plugin_registrar.h"

namespace oskelu::plugins::cloud_firestore {

inline constexpr char kPluginName[] = "CloudFirestorePlugin";
inline constexpr char kChannel[] = "oskelu/cloud_firestore";

void registerWithRegistrar(engine::PluginRegistrar& registrar);

}  // namespace oskelu::plugins::cloud_firestore
