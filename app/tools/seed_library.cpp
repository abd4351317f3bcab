// Test tool: writes one M3U playlist, made active, into a home folder's encrypted boxes
// as an earlier run of the program would, so the program can be started on it (for
// screenshots). Uses the Secret Service of the current session bus.
//
//   oskelu_seed_library <home folder> <playlist address> [light|dark] [language code]
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

#include "core/models/record_adapters.h"
#include "core/services/secure_store.h"
#include "core/state/preferences.h"
#include "store/kest.h"
#include "testing/run_task.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3 || args.size() > 5) {
    std::fprintf(stderr, "usage: oskelu_seed_library <home folder> <playlist address> [light|dark] [language]\n");
    return 2;
  }
  using namespace oskelu;
  const QString home = args[1];
  const QString documents = home + "/Documents";
  const QString support = home + "/.local/share/Oskelu/Oskelu";
  QDir().mkpath(documents);
  QDir().mkpath(support);
  try {
    store::KestImpl kest;
    kest.init(documents);
    core::registerRecordAdapters(kest);
    auto secrets = std::make_shared<core::KeychainSecretStore>();
    auto prefs = state::Preferences::openIn(support);
    auto playlists = testing_support::runTask(core::SecureStore::openEncryptedPlaylistsBox(kest, secrets, prefs));
    auto channels = testing_support::runTask(core::SecureStore::openEncryptedChannelsBox(kest, secrets, prefs));
    auto p = std::make_shared<core::IptvPlaylist>("seeded", "Loopback", core::IptvPlaylistType::m3u, args[2]);
    testing_support::runTask(playlists->put(p->id, p));
    testing_support::runTask(prefs->setString("active_playlist_id", "seeded"));
    if (args.size() > 3) {
      testing_support::runTask(prefs->setInt("followSystem", 0));
      testing_support::runTask(prefs->setInt("brightness", args[3] == "dark" ? 1 : 0));
    }
    if (args.size() > 4) testing_support::runTask(prefs->setString("appLocale", args[4]));
    testing_support::runTask(playlists->close());
    testing_support::runTask(channels->close());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "seeding failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
