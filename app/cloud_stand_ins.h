#pragma once
// Test support: the cloud account of the program's next start on loopback, the account
// service emulator and the document stand-in, with the cloud plug-ins the host would add.
#include <memory>

#include "engine/engine.h"
#include "plugins/cloud_auth/cloud_auth_plugin.h"
#include "plugins/cloud_core/cloud_core_plugin.h"
#include "plugins/cloud_firestore/cloud_firestore_plugin.h"
#include "testing/auth_emulator.h"
#include "testing/fake_firestore.h"

namespace oskelu::app::test {

class CloudStandIns {
 public:
  std::unique_ptr<testing_support::AuthEmulator> emulator;
  std::unique_ptr<testing_support::FakeFirestore> documents;

  // Empty when both answer; the program started next uses them.
  QString start() {
    emulator = std::make_unique<testing_support::AuthEmulator>();
    if (const QString error = emulator->start(); !error.isEmpty()) return error;
    documents = std::make_unique<testing_support::FakeFirestore>();
    if (!documents->listen()) return QStringLiteral("the document stand-in cannot listen");
    qputenv("OSKELU_CLOUD_APIKEY", "test-key");
    qputenv("OSKELU_CLOUD_PROJECTID", testing_support::AuthEmulator::kProjectId);
    qputenv("OSKELU_CLOUD_IDENTITYTOOLKITURL", emulator->identityToolkitUrl().toUtf8());
    qputenv("OSKELU_CLOUD_SECURETOKENURL", emulator->secureTokenUrl().toUtf8());
    qputenv("OSKELU_CLOUD_FIRESTOREURL", documents->baseUrl().toUtf8());
    return {};
  }
  // The cloud plug-ins, when this process (or the one that started it) has a cloud.
  static void addPlugins(engine::Engine& engine) {
    if (qEnvironmentVariableIsEmpty("OSKELU_CLOUD_IDENTITYTOOLKITURL")) return;
    plugins::cloud_firestore::registerWithRegistrar(*engine.registrarForPlugin("CloudFirestorePlugin"));
    plugins::cloud_auth::registerWithRegistrar(*engine.registrarForPlugin("CloudAuthPlugin"));
    plugins::cloud_core::registerWithRegistrar(*engine.registrarForPlugin("CloudCorePlugin"));
  }
};

}  // namespace oskelu::app::test
