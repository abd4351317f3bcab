/*
 * Lets a test build a screen's state over real stored records while its outside inputs are
 * scripted. A test fills the boxes, secrets, `source` and `overrides` first, then calls start(),
 * which builds the container from them and the services on that container; ref() and answer()
 * dereference what start() made, so they must come after it. One fake clock dates the stored
 * playlists and is handed to the container and the EPG service, so all of them agree on the time.
 */
#pragma once
// What screen state tests share: a container over real boxes in a temporary folder, a
// scripted playlist source, an in-memory secret store, the fake clock, and the window's
// services whose dialogs the test answers.
#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/models/record_adapters.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/epg_providers.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/preference_test_support.h"
#include "core/services/epg_service.h"
#include "core/state/preferences.h"
#include "features/ui/screen_services.h"
#include "store/kest.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace oskelu::ui::test {

// The id also ends the channel's URL on the loopback host, so distinct ids give distinct URLs.
inline std::shared_ptr<core::Channel> channel(const QString& id, const QString& title, const QString& playlist,
                                              std::optional<QString> group = std::nullopt, qint64 sortIndex = 0) {
  return std::make_shared<core::Channel>(id, title, "http://127.0.0.1:9/" + id, playlist, std::nullopt,
                                         std::move(group), std::nullopt, false, std::nullopt, 0, sortIndex);
}

// `dir` is declared first and so destroyed last, after the store and the boxes that were opened in
// it.
class ScreenFixture {
 public:
  testing_support::TempDir dir;
  store::KestImpl kest;
  std::shared_ptr<testing_support::FakeClock> clock = std::make_shared<testing_support::FakeClock>();
  std::shared_ptr<store::Box<core::IptvPlaylist>> playlists;
  std::shared_ptr<store::Box<core::Channel>> channels;
  std::shared_ptr<core::test::MemorySecretStore> secrets = std::make_shared<core::test::MemorySecretStore>();
  // What the playlist source gives; a throw is a failed download.
  std::function<core::PlaylistSource(const core::IptvPlaylist&)> source = [](const core::IptvPlaylist&) {
    return core::PlaylistSource{};
  };
  // Raised before `source` runs, so a load that throws is counted too.
  int loads = 0;
  // More overrides for the container start() makes.
  std::vector<state::Override> overrides;
  // Null until start(); it has to outlive `services`, which is built on a reference to it.
  std::unique_ptr<state::Container> container;
  std::unique_ptr<ScreenServices> services;

  ScreenFixture() {
    // The typed boxes open last, once the store has its folder and the adapters for their records.
    kest.init(dir.path());
    core::registerRecordAdapters(kest);
    playlists = kest.openBoxNow<core::IptvPlaylist>("playlists");
    channels = kest.openBoxNow<core::Channel>("channels");
  }
  ~ScreenFixture() {
    // Both go here, while the clock, boxes and secrets are still whole, and the services go before
    // the container they were built on.
    services.reset();
    container.reset();
  }

  void storePlaylist(const QString& id, core::IptvPlaylistType type = core::IptvPlaylistType::m3u,
                     qint64 ageMs = 0, const QString& url = "http://127.0.0.1:9/list.m3u",
                     std::optional<QString> user = std::nullopt) {
    // The date is counted back from the fake clock: with nowMs() at 100000, an ageMs of 60000
    // gives 40000, and the default of 0 gives the present moment. A password is stored only when a
    // user is given.
    auto p = std::make_shared<core::IptvPlaylist>(
        id, "List " + id, type, url, user, user ? std::optional<QString>("pw") : std::nullopt,
        QDateTime::fromMSecsSinceEpoch(clock->nowMs() - ageMs));
    testing_support::runTask(playlists->put(id, p));
  }
  // A PIN set up earlier: stored, and the parental question answered.
  void storePin(const QString& pin) {
    // The flag is written through preferences opened on the same folder that start() opens, and
    // the task has ended when this returns.
    secrets->entries.insert("parental_pin", pin);
    testing_support::runTask(state::Preferences::openIn(dir.path())->setBool("parental_setup_done", true));
  }
  void storeChannel(std::shared_ptr<core::Channel> c) { testing_support::runTask(channels->put(c->id(), c)); }

  void start() {
    // `source` is looked up at each load, so a test may replace it after start() and the next load
    // uses the new one. What it throws leaves through the returned task.
    core::PlaylistSourceReader reader = [this](core::IptvPlaylist p) -> QCoro::Task<core::PlaylistSource> {
      ++loads;
      co_return source(p);
    };
    core::EpgServiceOptions epg;
    epg.cacheFolder = dir.path();
    epg.clock = clock;
    std::vector<state::Override> all{
        state::overrideWithValue(state::preferencesProvider, state::Preferences::openIn(dir.path())),
        state::overrideWithValue(state::clockProvider, std::shared_ptr<state::Clock>(clock)),
        state::overrideWithValue(core::playlistBoxProvider, playlists),
        state::overrideWithValue(core::channelBoxProvider, channels),
        state::overrideWithValue(core::playlistSourceReaderProvider, reader),
        state::overrideWithValue(core::secretStoreProvider, std::shared_ptr<core::SecretStore>(secrets)),
        state::overrideWithValue(core::epgServiceProvider, std::make_shared<core::EpgService>(epg)),
    };
    // Copied in after the defaults at this moment, so an override added to the member later does
    // not reach this container.
    all.insert(all.end(), overrides.begin(), overrides.end());
    container = std::make_unique<state::Container>(std::move(all));
    services = std::make_unique<ScreenServices>(*container);
  }
  state::Ref ref() { return *container; }

  // Waits for a dialog of that name and answers it.
  bool answer(const QString& dialog, const QVariant& value) {
    // Only the latest dialog is compared. If the wait ends without a match, nothing is answered
    // and the result is false, so a test should check it.
    if (!testing_support::waitUntil([&] { return services->dialogs().lastDialog() == dialog; })) return false;
    services->dialogs().answer(services->dialogs().lastId(), value);
    return true;
  }
};

}  // namespace oskelu::ui::test
