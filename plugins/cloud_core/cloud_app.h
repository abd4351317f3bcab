#pragma once
// The cloud client of one engine: the project's options once the application has
// initialised it and the secret store the signed-in session is kept in. The three cloud
// plug-ins share it through their messenger; the session hangs below it.
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

#include "core/services/cloud_config.h"

namespace oskelu::core {
class SecretStore;
}
namespace oskelu::engine {
class Messenger;
}

namespace oskelu::plugins::cloud_core {

class CloudApp : public QObject {
  Q_OBJECT
 public:
  // The app of this messenger, made on first use (unconfigured).
  static CloudApp& of(engine::Messenger& messenger);

  // Only the first configured initialisation counts; false when the options lack the
  // key or the project.
  bool initialize(const core::CloudConfig& config);
  bool configured() const { return config_.has_value(); }
  const core::CloudConfig& config() const { return *config_; }

  // Where the session is remembered; the platform's secret store unless set before
  // the first sign-in call.
  void setSecretStore(std::shared_ptr<core::SecretStore> store);
  std::shared_ptr<core::SecretStore> secretStore();

 private:
  explicit CloudApp(QObject* parent) : QObject(parent) {}
  std::optional<core::CloudConfig> config_;
  std::shared_ptr<core::SecretStore> secrets_;
};

}  // namespace oskelu::plugins::cloud_core
