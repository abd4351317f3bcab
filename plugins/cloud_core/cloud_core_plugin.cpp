/*
 * Handles the single call that gives the messenger's CloudApp its project options, answering an
 * error when those are incomplete.
 */
#include "plugins/cloud_core/cloud_core_plugin.h"

#include "engine/messenger.h"
#include "plugins/cloud_core/cloud_app.h"

namespace oskelu::plugins::cloud_core {

void registerWithRegistrar(engine::PluginRegistrar& registrar) {
  engine::Messenger* messenger = &registrar.messenger();
  messenger->setMethodHandler(
      QString::fromLatin1(kChannel), [messenger](const engine::MethodCall& call, engine::MethodReply reply) {
        if (call.method != QLatin1String("initializeCore")) return reply.notImplemented();
        const auto config = core::CloudConfig::fromMap(call.arguments.toMap());
        // Repeating the call after a success answers true again but keeps the first options, so it
        // cannot switch projects.
        if (!CloudApp::of(*messenger).initialize(config))
          return reply.error(QStringLiteral("no-options"),
                             QStringLiteral("The cloud project's API key or project id is not set."));
        reply.success(true);
      });
}

}  // namespace oskelu::plugins::cloud_core
