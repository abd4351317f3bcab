/*
 * Keeps one CloudApp per messenger, found again by its object name, so callers sharing a messenger
 * share its options and secret store.
 */
#include "plugins/cloud_core/cloud_app.h"

#include "core/services/secure_store.h"
#include "engine/messenger.h"

namespace oskelu::plugins::cloud_core {

namespace {
constexpr char kObjectName[] = "oskelu-cloud-app";
}

CloudApp& CloudApp::of(engine::Messenger& messenger) {
  auto* app = messenger.findChild<CloudApp*>(QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly);
  if (!app) {
    // The messenger as parent makes the next lookup find this app and destroys it with the
    // messenger.
    app = new CloudApp(&messenger);
    app->setObjectName(QString::fromLatin1(kObjectName));
  }
  return *app;
}

bool CloudApp::initialize(const core::CloudConfig& config) {
  // Later calls succeed without looking at their options.
  if (config_) return true;
  if (!config.configured()) return false;
  config_ = config;
  return true;
}

void CloudApp::setSecretStore(std::shared_ptr<core::SecretStore> store) { secrets_ = std::move(store); }

std::shared_ptr<core::SecretStore> CloudApp::secretStore() {
  if (!secrets_) secrets_ = std::make_shared<core::KeychainSecretStore>();
  return secrets_;
}

}  // namespace oskelu::plugins::cloud_core

#include "moc_cloud_app.cpp"
