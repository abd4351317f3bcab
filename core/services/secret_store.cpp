#include "core/services/secret_store.h"

#include "core/state/container.h"

namespace oskelu::core {

const state::Provider<std::shared_ptr<SecretStore>> secretStoreProvider{
    [](state::Ref) -> std::shared_ptr<SecretStore> { throw state::StateError("no secret store was set up"); },
    "secretStore"};

}  // namespace oskelu::core
