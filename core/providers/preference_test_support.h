#pragma once
// Test set-up for the holders: a container with a preferences store in a fresh folder, a
// fake clock and an in-memory secret store that can be made to fail.
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

#include "core/models/channel.h"
#include "core/providers/group_keys.h"
#include "core/services/secret_store.h"
#include "core/state/clock.h"
#include "core/state/container.h"
#include "core/state/one_shot.h"
#include "core/state/preferences.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

#include "core/l10n/qstring_printer_test_util.h"

namespace oskelu::core::test {

inline constexpr qint64 kHour = 3600LL * 1000;

// A live channel of playlist "p1" with a loopback address.
inline Channel live(const char* id) {
  return Channel(QString::fromLatin1(id), QStringLiteral("Channel %1").arg(QLatin1String(id)),
                 QStringLiteral("http://127.0.0.1/live/%1.ts").arg(QLatin1String(id)), QStringLiteral("p1"));
}

class MemorySecretStore : public SecretStore {
 public:
  QHash<QString, QString> entries;
  bool failing = false;  // every operation throws, as a locked keyring does
  // While set, reads wait until it is finished: a keyring daemon that has stalled.
  std::optional<state::OneShot> stall;

  QCoro::Task<std::optional<QString>> read(QString key) override {
    if (stall) {
      const state::OneShot held = *stall;
      co_await held.settle();
    }
    check();
    auto it = entries.constFind(key);
    co_return it == entries.cend() ? std::nullopt : std::optional<QString>(*it);
  }
  QCoro::Task<void> write(QString key, QString value) override {
    check();
    entries.insert(key, value);
    co_return;
  }
  QCoro::Task<void> remove(QString key) override {
    check();
    entries.remove(key);
    co_return;
  }

 private:
  void check() const {
    if (failing) throw SecretStoreError("the keyring is locked");
  }
};

// One "installation": the folder and secret store survive restarts (new containers).
struct Installation {
  testing_support::TempDir dir;
  std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
  std::shared_ptr<testing_support::FakeClock> clock = std::make_shared<testing_support::FakeClock>();

  std::shared_ptr<state::Preferences> openPrefs() const { return state::Preferences::openIn(dir.path()); }

  // A fresh container over the stored preferences, as after a start.
  std::unique_ptr<state::Container> start(std::vector<state::Override> extra = {}) const {
    std::vector<state::Override> overrides{
        state::overrideWithValue(state::preferencesProvider, openPrefs()),
        state::overrideWithValue(state::clockProvider, std::shared_ptr<state::Clock>(clock)),
        state::overrideWithValue(secretStoreProvider, std::shared_ptr<SecretStore>(secrets)),
    };
    for (auto& o : extra) overrides.push_back(std::move(o));
    return std::make_unique<state::Container>(std::move(overrides));
  }
};

struct ChannelSpec {
  const char* id;
  const char* title = "";
  std::optional<const char*> group = std::nullopt;
  std::optional<qint64> sortIndex = std::nullopt;
  bool favorite = false;
  const char* playlist = "p1";
};

inline std::shared_ptr<Channel> makeChannel(const ChannelSpec& s) {
  std::optional<QString> group;
  if (s.group) group = QString::fromUtf8(*s.group);
  return std::make_shared<Channel>(QString::fromUtf8(s.id), QString::fromUtf8(s.title),
                                   QStringLiteral("http://example.net/") + QString::fromUtf8(s.id),
                                   QString::fromUtf8(s.playlist), std::nullopt, group, std::nullopt, s.favorite,
                                   std::nullopt, 0, s.sortIndex);
}

inline ChannelList makeChannels(std::initializer_list<ChannelSpec> specs) {
  ChannelList out;
  for (const auto& s : specs) out.push_back(makeChannel(s));
  return out;
}

inline QStringList idsOf(const ChannelList& channels) {
  QStringList out;
  for (const auto& c : channels) out.append(c->id());
  return out;
}

}  // namespace oskelu::core::test
