#pragma once
// Shared by plug-ins that claim their channel before their real work exists:
// every method answers "not implemented", like a channel nobody serves.
#include "engine/messenger.h"
#include "engine/plugin_registrar.h"

namespace oskelu::plugins {

inline void answerNotImplemented(engine::PluginRegistrar& registrar, const QString& channel) {
  registrar.messenger().setMethodHandler(
      channel, [](const engine::MethodCall&, engine::MethodReply reply) { reply.notImplemented(); });
}

}  // namespace oskelu::plugins
