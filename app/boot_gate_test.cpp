// The start-up steps and the boot gate, in-process with a scripted bootstrap.
#include <gtest/gtest.h>

#include <clocale>

#include <QSignalSpy>

#include "app/app_shell.h"
#include "app/boot_gate_state.h"
#include "app/startup.h"
#include "core/models/record_adapters.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/playlist_notifier.h"
#include "core/state/preferences.h"
#include "core/state/test_wait.h"
#include "core/theme/theme.h"
#include "engine/messenger.h"
#include "features/home/home_screen_state.h"
#include "features/tv/home/tv_home_screen_state.h"
#include "store/kest.h"
#include "core/services/secret_store.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace oskelu::app {
namespace {

using namespace testing_support;
using state::test::Deferred;

// Start-up steps that record their order; each can be made to fail.
struct ScriptedSteps {
  QStringList order;
  bool tvThrows = false, tvAnswer = false, mediaFails = false, migrationFails = false;
  std::shared_ptr<state::Preferences> prefs;

  StartupSteps steps() {
    return StartupSteps{
        [this]() -> QCoro::Task<bool> {
          order << "isTV";
          if (tvThrows) throw std::runtime_error("no channel");
          co_return tvAnswer;
        },
        [this] {
          order << "media";
          if (mediaFails) throw std::runtime_error("no libmpv");
        },
        [this] {
          order << "prefs";
          return prefs;
        },
        [this](std::shared_ptr<state::Preferences>) -> QCoro::Task<void> {
          order << "migrate";
          if (migrationFails) throw std::runtime_error("migration");
          co_return;
        },
    };
  }
};

TEST(Startup, StepsRunInOrderAndReadTheStoredSettings) {
  TempDir dir;
  ScriptedSteps s;
  s.prefs = state::Preferences::openIn(dir.path());
  s.tvThrows = true;
  auto first = runTask(runStartup(s.steps()));
  EXPECT_EQ(s.order, (QStringList{"isTV", "media", "prefs", "migrate"}));
  EXPECT_FALSE(first.isTV);
  // Empty preferences: default seed, light, not following the system, the system's language.
  EXPECT_EQ(first.theme.seedColor, 0xFF607D8Bu);
  EXPECT_EQ(first.theme.brightness, theme::Brightness::light);
  EXPECT_FALSE(first.theme.followSystem);
  EXPECT_FALSE(first.locale.has_value());

  struct Case {
    qint64 brightness, follow;
    theme::Brightness expected;
    bool follows;
  };
  for (const Case c : {Case{1, 1, theme::Brightness::dark, true}, Case{2, 2, theme::Brightness::light, false},
                       Case{0, 0, theme::Brightness::light, false}}) {
    runTask(s.prefs->setInt("brightness", c.brightness));
    runTask(s.prefs->setInt("followSystem", c.follow));
    runTask(s.prefs->setInt("themeColor", 0xFF123456));
    runTask(s.prefs->setString("appLocale", "sv"));
    s.tvThrows = false;
    s.tvAnswer = true;
    auto r = runTask(runStartup(s.steps()));
    EXPECT_TRUE(r.isTV);
    EXPECT_EQ(r.theme.brightness, c.expected) << c.brightness;
    EXPECT_EQ(r.theme.followSystem, c.follows) << c.follow;
    EXPECT_EQ(r.theme.seedColor, 0xFF123456u);
    // A language outside the supported ones is handed on as it is.
    ASSERT_TRUE(r.locale.has_value());
    EXPECT_EQ(r.locale->languageCode, "sv");
  }
}

TEST(Startup, EngineOrMigrationFailureStopsBeforeTheInterface) {
  TempDir dir;
  for (int which : {0, 1}) {
    ScriptedSteps s;
    s.prefs = state::Preferences::openIn(dir.path());
    (which == 0 ? s.mediaFails : s.migrationFails) = true;
    EXPECT_THROW(runTask(runStartup(s.steps())), std::runtime_error);
    EXPECT_EQ(s.order.last(), which == 0 ? "media" : "migrate");
  }
}

TEST(Startup, TheMediaEngineStepSetsTheNumericLocaleLibmpvNeeds) {
  std::setlocale(LC_NUMERIC, "C.UTF-8");
  EXPECT_NO_THROW(initMediaEngine());
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}

TEST(Startup, CloudFailureIsSwallowed) {
  engine::Messenger messenger;
  messenger.setMethodHandler(kCloudCoreChannel,
                             [](const engine::MethodCall&, engine::MethodReply r) { r.error("boom", "down"); });
  EXPECT_NO_THROW(runTask(initFirebase(&messenger)));
  engine::Messenger nobody;
  EXPECT_NO_THROW(runTask(initFirebase(&nobody)));
}

// A secret store whose every call waits until the test answers it.
struct StalledSecrets : core::SecretStore {
  std::vector<Deferred<bool>> calls;
  QCoro::Task<std::optional<QString>> read(QString) override {
    calls.emplace_back();
    Deferred<bool> call = calls.back();
    co_await call;
    co_return std::nullopt;
  }
  QCoro::Task<void> write(QString, QString) override { co_return; }
  QCoro::Task<void> remove(QString) override { co_return; }
};

// The gate with a bootstrap whose box half the test settles run by run, over real boxes.
class BootGateTest : public ::testing::Test {
 protected:
  TempDir dir;
  store::KestImpl kest;
  std::vector<Deferred<bool>> runs;
  bool cloudThrows = false;
  int secretReads = 0;  // the box half reads this many secrets, one after another, first
  std::shared_ptr<StalledSecrets> secrets = std::make_shared<StalledSecrets>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::unique_ptr<AppShell> shell;

  void startShell(bool tv) {
    kest.init(dir.path());
    core::registerRecordAdapters(kest);
    auto playlists = kest.openBoxNow<core::IptvPlaylist>("playlists");
    auto channels = kest.openBoxNow<core::Channel>("channels");
    ShellOptions options;
    options.kest = &kest;
    options.secrets = secrets;
    options.clock = clock;
    options.steps = core::BootstrapSteps{
        [this](state::Ref) -> QCoro::Task<void> {
          if (cloudThrows) throw std::runtime_error("cloud");
          co_return;
        },
        [this](state::Ref ref) -> QCoro::Task<void> {
          for (int i = 0; i < secretReads; ++i) co_await ref.read(core::secretStoreProvider)->read("key");
          runs.emplace_back();
          Deferred<bool> run = runs.back();
          if (!co_await run) throw std::runtime_error("channels.lock is held");
        }};
    options.extra.push_back(state::overrideWithValue(core::playlistBoxProvider, playlists));
    options.extra.push_back(state::overrideWithValue(core::channelBoxProvider, channels));
    StartupResult result;
    result.isTV = tv;
    result.theme = core::ThemeState{0xFF607D8B, theme::Brightness::light, false};
    result.prefs = state::Preferences::openIn(dir.path());
    shell = std::make_unique<AppShell>(nullptr, nullptr);
    shell->start(std::move(result), std::move(options));
  }
  BootGateState::Phase phase() {
    spinFor(std::chrono::milliseconds(20));
    return shell->gateState()->phase();
  }
};

TEST_F(BootGateTest, FailureOffersRetryAndTheErrorStaysWhileItRuns) {
  startShell(false);
  EXPECT_EQ(phase(), BootGateState::Running);
  ASSERT_EQ(runs.size(), 1u);
  runs[0].resolve(false);
  EXPECT_EQ(phase(), BootGateState::Failed);
  EXPECT_EQ(shell->gateState()->home(), nullptr);

  shell->gateState()->retry();
  EXPECT_EQ(phase(), BootGateState::Failed);  // no spinner on a rerun
  ASSERT_EQ(runs.size(), 2u);
  runs[1].resolve(true);
  EXPECT_EQ(phase(), BootGateState::Done);
  auto* home = qobject_cast<features::HomeScreenState*>(shell->gateState()->home());
  ASSERT_NE(home, nullptr);
  EXPECT_FALSE(home->tv());

  // Done is final: a retry does not run the bootstrap again.
  shell->gateState()->retry();
  EXPECT_EQ(phase(), BootGateState::Done);
  EXPECT_EQ(runs.size(), 2u);
}

TEST_F(BootGateTest, TvDeviceGetsTheTvHome) {
  startShell(true);
  runs[0].resolve(true);
  EXPECT_EQ(phase(), BootGateState::Done);
  EXPECT_NE(qobject_cast<features::TvHomeScreenState*>(shell->gateState()->home()), nullptr);
}

TEST_F(BootGateTest, BothHalvesFinishBeforeTheFailureShows) {
  cloudThrows = true;
  startShell(false);
  EXPECT_EQ(phase(), BootGateState::Running);  // the box half is still running
  runs[0].resolve(true);
  EXPECT_EQ(phase(), BootGateState::Failed);
}

// A secret store that keeps start-up waiting is named after a few seconds, and no longer
// once it has answered; one that answers in time never is.
TEST_F(BootGateTest, AStalledSecretStoreIsNamedAfterAFewSeconds) {
  secretReads = 3;
  startShell(false);
  BootGateState* gate = shell->gateState();
  QSignalSpy changes(gate, &BootGateState::waitingForSecretsChanged);
  ASSERT_EQ(secrets->calls.size(), 1u);
  clock->advance(BootGateState::kSecretsWaitMs - 1);
  secrets->calls[0].resolve(true);  // answered in time
  spinFor(std::chrono::milliseconds(20));
  ASSERT_EQ(secrets->calls.size(), 2u);
  clock->advance(BootGateState::kSecretsWaitMs - 1);
  EXPECT_FALSE(gate->waitingForSecrets());
  clock->advance(1);
  EXPECT_TRUE(gate->waitingForSecrets());
  EXPECT_EQ(phase(), BootGateState::Running);

  // The next call follows at once: the words stay.
  secrets->calls[1].resolve(true);
  spinFor(std::chrono::milliseconds(20));
  ASSERT_EQ(secrets->calls.size(), 3u);
  clock->advance(BootGateState::kSecretsQuietMs);
  EXPECT_TRUE(gate->waitingForSecrets());
  // Answered: they go once the store has had nothing to answer for a moment.
  secrets->calls[2].resolve(true);
  spinFor(std::chrono::milliseconds(20));
  EXPECT_TRUE(gate->waitingForSecrets());
  clock->advance(BootGateState::kSecretsQuietMs);
  EXPECT_FALSE(gate->waitingForSecrets());
  EXPECT_EQ(changes.size(), 2);

  // Start-up goes on with the boxes, which are not the store's to answer for.
  ASSERT_EQ(runs.size(), 1u);
  clock->advance(BootGateState::kSecretsWaitMs);
  EXPECT_EQ(phase(), BootGateState::Running);
  EXPECT_FALSE(gate->waitingForSecrets());
  runs[0].resolve(true);
  EXPECT_EQ(phase(), BootGateState::Done);
  EXPECT_EQ(changes.size(), 2);
}

TEST_F(BootGateTest, ThemeFollowsTheHolder) {
  startShell(false);
  EXPECT_FALSE(shell->theme()->dark());
  shell->container()->notifier(core::themeProvider).toggleDarkMode();
  spinFor(std::chrono::milliseconds(20));
  EXPECT_TRUE(shell->theme()->dark());
}

}  // namespace
}  // namespace oskelu::app
