/*
 * Gives a test working stores to fill and look at. The constructor calls open(), and a test calls
 * it again to get new store objects over the same folder. The two id lists read straight from the
 * open boxes, in the order values() gives.
 */
#pragma once
// Tests only: one installation's stores (boxes, preferences, secrets, caches) in a
// folder of its own, reopened as after a restart.
#include <memory>

#include "core/models/record_adapters.h"
#include "core/providers/preference_test_support.h"
#include "core/services/backup_service.h"
#include "core/services/content_cache.h"
#include "core/state/preferences.h"
#include "store/kest.h"
#include "testing/temp_dir.h"

namespace oskelu::core::test {

struct Home {
  testing_support::TempDir dir;
  // Created once, outside open(), so secrets saved before a reopen are still there after it.
  std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
  std::unique_ptr<store::KestImpl> kest;
  BackupStores stores;

  Home() { open(); }
  void open() {
    // Lets go of the old box handles before the KestImpl they came from is replaced.
    stores = {};
    kest = std::make_unique<store::KestImpl>();
    kest->init(dir.path());
    registerRecordAdapters(*kest);
    stores.playlists = kest->openBoxNow<IptvPlaylist>(QStringLiteral("playlists"));
    stores.channels = kest->openBoxNow<Channel>(QStringLiteral("channels"));
    stores.prefs = state::Preferences::openIn(dir.path());
    stores.secrets = secrets;
  }
  QStringList playlistIds() const {
    QStringList out;
    for (const auto& p : stores.playlists->values()) out << p->id;
    return out;
  }
  QStringList favoriteIds() const {
    QStringList out;
    for (const auto& c : stores.channels->values())
      if (c->isFavorite()) out << c->id();
    return out;
  }
};

}  // namespace oskelu::core::test
