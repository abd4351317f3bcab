// Importing a backup with many playlists: the whole import (read, check, boxes, one
// preferences write) and how long the event loop went without a turn while it ran.
//
//   backup_import_bench [playlists]   (100,000 by default)
//
// Prints the wall time of the import and the longest stall of the event loop, in ms.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/models/record_adapters.h"
#include "core/services/backup_service.h"
#include "core/services/secret_store.h"
#include "core/services/secure_store.h"
#include "core/state/preferences.h"
#include "store/kest.h"
#include "testing/run_task.h"

using namespace oskelu;

namespace {

class MemorySecrets : public core::SecretStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override {
    auto it = entries_.constFind(key);
    co_return it == entries_.cend() ? std::nullopt : std::optional<QString>(*it);
  }
  QCoro::Task<void> write(QString key, QString value) override {
    entries_.insert(key, value);
    co_return;
  }
  QCoro::Task<void> remove(QString key) override {
    entries_.remove(key);
    co_return;
  }

 private:
  QHash<QString, QString> entries_;
};

std::string document(int playlists) {
  nlohmann::ordered_json doc{{"app", "oskelu"}, {"version", 2}, {"exportedAt", "2026-03-07T10:00:00.000"}};
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (int i = 0; i < playlists; ++i)
    list.push_back({{"id", "pl-" + std::to_string(i)},
                    {"name", "List " + std::to_string(i)},
                    {"type", "m3u"},
                    {"url", "http://example.invalid/list/" + std::to_string(i) + ".m3u"},
                    {"username", nullptr},
                    {"password", nullptr},
                    {"epgUrl", nullptr}});
  doc["playlists"] = std::move(list);
  doc["favorites"] = nlohmann::ordered_json::object();
  doc["favoriteOrder"] = nlohmann::ordered_json::array();
  doc["groupPrefs"] = {{"pl-0", {{"hidden", {"Sport"}}, {"order", {"News", "Sport"}}}}};
  doc["prefs"] = {{"themeColor", 4280391411LL}, {"brightness", 1}};
  doc["parentalPin"] = nullptr;
  return doc.dump(2);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100'000;
  QTemporaryDir dir;
  store::KestImpl kest;
  kest.init(dir.path());
  core::registerRecordAdapters(kest);
  // The boxes encrypted, as the program opens them.
  auto secrets = std::make_shared<MemorySecrets>();
  auto prefs = state::Preferences::openIn(dir.path());
  core::BackupStores stores{testing_support::runTask(core::SecureStore::openEncryptedPlaylistsBox(kest, secrets, prefs)),
                            testing_support::runTask(core::SecureStore::openEncryptedChannelsBox(kest, secrets, prefs)),
                            prefs, secrets};
  const QString json = QString::fromStdString(document(count));
  std::printf("%d playlists, a document of %.1f MB\n", count, json.toUtf8().size() / 1e6);

  // A timer that should tick every 10 ms: the longest gap is how long the window froze.
  QElapsedTimer sinceTick;
  qint64 longestStall = 0;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longestStall = std::max(longestStall, sinceTick.elapsed());
    sinceTick.restart();
  });
  sinceTick.start();
  ticker.start();

  QElapsedTimer total;
  total.start();
  const QString summary =
      testing_support::runTask(core::BackupService::importJson(stores, json), std::chrono::minutes(30));
  const qint64 ms = total.elapsed();
  longestStall = std::max(longestStall, sinceTick.elapsed());
  std::printf("import: %lld ms, longest event-loop stall %lld ms\n%s\n", static_cast<long long>(ms),
              static_cast<long long>(longestStall), qPrintable(summary));
  std::printf("stored: %zu playlists, %lld preference keys\n", stores.playlists->values().size(),
              static_cast<long long>(stores.prefs->keys().size()));
  return 0;
}
