#include "core/services/secret_store.h"

#include "core/state/container.h"

namespace oskelu::core {

// Counts one call from its start to its end, however it ends.
struct WatchedSecretStore::Call {
  std::shared_ptr<int> pending;
  std::shared_ptr<std::function<void()>> changed;
  Call(std::shared_ptr<int> p, std::shared_ptr<std::function<void()>> c)
      : pending(std::move(p)), changed(std::move(c)) {
    ++*pending;
    if (*changed) (*changed)();
  }
  ~Call() {
    --*pending;
    if (*changed) (*changed)();
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
};

WatchedSecretStore::WatchedSecretStore(std::shared_ptr<SecretStore> inner) : inner_(std::move(inner)) {}

QCoro::Task<std::optional<QString>> WatchedSecretStore::read(QString key) {
  const Call call(pending_, changed_);
  auto inner = inner_;
  co_return co_await inner->read(std::move(key));
}

QCoro::Task<void> WatchedSecretStore::write(QString key, QString value) {
  const Call call(pending_, changed_);
  auto inner = inner_;
  co_await inner->write(std::move(key), std::move(value));
}

QCoro::Task<void> WatchedSecretStore::remove(QString key) {
  const Call call(pending_, changed_);
  auto inner = inner_;
  co_await inner->remove(std::move(key));
}

const state::Provider<std::shared_ptr<SecretStore>> secretStoreProvider{
    [](state::Ref) -> std::shared_ptr<SecretStore> { throw state::StateError("no secret store was set up"); },
    "secretStore"};

}  // namespace oskelu::core
