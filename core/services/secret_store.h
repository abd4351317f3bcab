#pragma once
// The platform's secret store: texts kept by key, protected by the system. Box keys, the
// parental PIN and guide addresses live here and nowhere else.
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace oskelu::state {
template <class T> class Provider;
}

namespace oskelu::core {

// Any failure of the store other than a missing entry.
class SecretStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // None only when the store definitely holds no such entry; every other failure throws,
  // since callers treat "none" as a lost secret.
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<void> write(QString key, QString value) = 0;
  // Removing an absent entry succeeds.
  virtual QCoro::Task<void> remove(QString key) = 0;
};

// A store that counts the calls its inner store has not answered yet, so that start-up
// can tell the user what it is waiting for. UI thread only.
class WatchedSecretStore : public SecretStore {
 public:
  explicit WatchedSecretStore(std::shared_ptr<SecretStore> inner);
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

  int pending() const { return *pending_; }
  // Called whenever pending() changes; one listener, replaced by the next.
  void onPendingChanged(std::function<void()> changed) { *changed_ = std::move(changed); }

 private:
  struct Call;
  std::shared_ptr<SecretStore> inner_;
  // Shared with calls still under way, which may end after this store is gone.
  std::shared_ptr<int> pending_ = std::make_shared<int>(0);
  std::shared_ptr<std::function<void()>> changed_ = std::make_shared<std::function<void()>>();
};

// The store of a container. Start-up overrides it with the platform's store; without an
// override reading it throws.
extern const state::Provider<std::shared_ptr<SecretStore>> secretStoreProvider;

}  // namespace oskelu::core
