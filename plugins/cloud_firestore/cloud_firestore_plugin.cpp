/*
 * Runs document calls from the engine, each on a FirestoreClient of its own. The handler turns
 * away unknown methods and an unconfigured app before starting run(), which awaits one operation
 * and converts its result or exception into the reply.
 */
#include "plugins/cloud_firestore/cloud_firestore_plugin.h"

#include <QVariantMap>

#include "core/services/cloud_error.h"
#include "engine/messenger.h"
#include "plugins/cloud_auth/auth_session.h"
#include "plugins/cloud_core/cloud_app.h"
#include "plugins/cloud_firestore/firestore_client.h"

namespace oskelu::plugins::cloud_firestore {

namespace {

// Holding the client by value in the coroutine frame keeps it alive after the handler has
// returned.
QCoro::Task<> run(std::shared_ptr<FirestoreClient> client, engine::MethodCall call, engine::MethodReply reply) {
  const QVariantMap a = call.arguments.toMap();
  const QString path = a.value(QStringLiteral("path")).toString();
  try {
    if (call.method == u"get") {
      const auto doc = co_await client->get(path);
      reply.success(doc ? QVariant(*doc) : QVariant());
    } else if (call.method == u"set") {
      co_await client->set(path, a.value(QStringLiteral("data")).toMap());
      reply.success();
    } else {
      // Only "delete" gets here, because the handler admits just three names. A fourth would need
      // its own branch, or it would remove the document.
      co_await client->remove(path);
      reply.success();
    }
  } catch (const core::CloudError& e) {
    reply.error(e.code(), e.message());
  } catch (const std::exception& e) {
    reply.error(QStringLiteral("internal"), QString::fromUtf8(e.what()));
  }
}

}  // namespace

void registerWithRegistrar(engine::PluginRegistrar& registrar) {
  engine::Messenger* messenger = &registrar.messenger();
  messenger->setMethodHandler(
      QString::fromLatin1(kChannel), [messenger](const engine::MethodCall& call, engine::MethodReply reply) {
        if (call.method != u"get" && call.method != u"set" && call.method != u"delete") return reply.notImplemented();
        auto& app = cloud_core::CloudApp::of(*messenger);
        // config() dereferences the stored options, so this check has to come first.
        if (!app.configured())
          return reply.error(QStringLiteral("no-app"), QStringLiteral("The cloud client is not initialised."));
        auto client = std::make_shared<FirestoreClient>(app.config(), cloud_auth::AuthSession::of(app));
        run(client, call, std::move(reply));
      });
}

}  // namespace oskelu::plugins::cloud_firestore
