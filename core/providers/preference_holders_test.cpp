// Theme, language, TV overscan and the shared plain values.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "core/providers/epg_providers.h"
#include "core/providers/locale_notifier.h"
#include "core/providers/preference_test_support.h"
#include "core/providers/session_values.h"
#include "core/services/epg_service.h"
#include "core/providers/theme_notifier.h"
#include "core/providers/tv_overscan.h"
#include "core/state/test_wait.h"

namespace oskelu::core {
namespace {

using state::test::wait;
using test::Installation;
using theme::Brightness;

// No override is passed, so this is the provider's own default, which is dark. State read from
// empty preferences is light instead, as the next test shows.
TEST(ThemeNotifierTest, WithoutStartUpItStartsDarkWithTheDefaultSeed) {
  Installation home;
  EXPECT_EQ(home.start()->read(themeProvider), (ThemeState{0xFF607D8B, Brightness::dark, false}));
}

TEST(ThemeNotifierTest, ChangesArePublishedAndStored) {
  Installation home;
  {
    // Mirrors start-up: the theme is read from the preferences first and handed to the container
    // as an override.
    auto c = home.start({themeProviderOverride(themeStateFromPreferences(*home.openPrefs()))});
    auto& theme = c->notifier(themeProvider);
    EXPECT_EQ(c->read(themeProvider), (ThemeState{0xFF607D8B, Brightness::light, false})) << "nothing stored: light";

    theme.toggleDarkMode();
    EXPECT_EQ(c->read(themeProvider).brightness, Brightness::dark);
    // toggleDarkMode() returns nothing to wait for, so the flush makes sure the write is on disk
    // before a second Preferences object reads the folder. Dark is stored as 1 and light as 0.
    wait(c->read(state::preferencesProvider)->flush());
    EXPECT_EQ(home.openPrefs()->getInt("brightness"), 1);
    theme.toggleDarkMode();
    EXPECT_EQ(c->read(themeProvider).brightness, Brightness::light);
    wait(c->read(state::preferencesProvider)->flush());
    EXPECT_EQ(home.openPrefs()->getInt("brightness"), 0);

    theme.setColor(0xFFFF8F00);
    theme.setFollowSystem(true);
    // Toggling changes the brightness alone; the new colour and the follow-system flag must both
    // survive it.
    theme.toggleDarkMode();
    EXPECT_EQ(c->read(themeProvider), (ThemeState{0xFFFF8F00, Brightness::dark, true}));
    wait(c->read(state::preferencesProvider)->flush());
  }
  // The container is gone by now, so these values can come only from the stored file.
  auto prefs = home.openPrefs();
  // 0xFFFF8F00 is 4294938368, too large for a signed 32-bit integer, so it must be stored as a
  // positive 64-bit value.
  EXPECT_EQ(prefs->getInt("themeColor"), 0xFFFF8F00) << "unsigned 32-bit ARGB";
  EXPECT_EQ(prefs->getInt("followSystem"), 1);
  EXPECT_EQ(themeStateFromPreferences(*prefs), (ThemeState{0xFFFF8F00, Brightness::dark, true}));
}

TEST(ThemeNotifierTest, StoredSettingsAreReadForStartUp) {
  // Each case writes one setting and expects defaults for the others. The signed colour wraps to
  // unsigned: -28928 + 4294967296 = 4294938368, which is 0xFFFF8F00.
  const struct {
    const char* what;
    std::function<QCoro::Task<void>(state::Preferences&)> write;
    ThemeState want;
  } cases[] = {
      {"a colour stored as a signed 32-bit value", [](auto& p) { return p.setInt("themeColor", -28928); },
       {0xFFFF8F00, Brightness::light, false}},
      {"brightness other than 1 is light", [](auto& p) { return p.setInt("brightness", 2); },
       {0xFF607D8B, Brightness::light, false}},
      {"a setting of the wrong type is ignored", [](auto& p) { return p.setString("brightness", "1"); },
       {0xFF607D8B, Brightness::light, false}},
      {"followSystem 0", [](auto& p) { return p.setInt("followSystem", 0); }, {0xFF607D8B, Brightness::light, false}},
  };
  for (const auto& c : cases) {
    // A new folder for each case keeps one case's setting from leaking into the next.
    Installation home;
    auto prefs = home.openPrefs();
    wait(c.write(*prefs));
    EXPECT_EQ(themeStateFromPreferences(*prefs), c.want) << c.what;
  }
}

TEST(LocaleNotifierTest, TheCanonicalLanguageCodeIsStoredAndNoneRemovesIt) {
  Installation home;
  auto c = home.start({localeProviderOverride(localeFromPreferences(*home.openPrefs()))});
  EXPECT_EQ(c->read(localeProvider), std::nullopt);
  auto& locale = c->notifier(localeProvider);
  auto prefs = c->read(state::preferencesProvider);

  // Region and script are dropped when storing, so "pt_BR" becomes "pt" and "zh-Hant-TW" becomes
  // "zh". The old codes "iw" and "in" are stored as their current forms "he" and "id".
  const struct {
    const char* tag;
    const char* stored;
  } cases[] = {{"de", "de"}, {"pt_BR", "pt"}, {"iw", "he"}, {"in_ID", "id"}, {"zh-Hant-TW", "zh"}};
  for (const auto& k : cases) {
    const auto id = l10n::LocaleId::parse(QString::fromUtf8(k.tag));
    locale.setLocale(id);
    EXPECT_EQ(c->read(localeProvider), id) << "published as chosen";
    wait(prefs->flush());
    EXPECT_EQ(prefs->getString("appLocale"), QString::fromUtf8(k.stored)) << k.tag;
  }
  // The last case chose "zh-Hant-TW", but the next start gets plain "zh": the full tag lives only
  // as long as the container.
  EXPECT_EQ(localeFromPreferences(*home.openPrefs()), l10n::LocaleId::fromLanguageCode("zh"));

  locale.setLocale(std::nullopt);
  EXPECT_EQ(c->read(localeProvider), std::nullopt);
  wait(prefs->flush());
  // The key itself must be gone; an empty string left behind would not pass.
  EXPECT_FALSE(prefs->contains("appLocale"));
  EXPECT_EQ(localeFromPreferences(*home.openPrefs()), std::nullopt) << "the next start follows the system";
}

// Starting at standard, three steps give medium, large and then small, which is stored as 0.
// Unlike the theme's setters, cycle() and set() return tasks that finish after the write, so no
// flush is needed before reading the folder again.
TEST(TvOverscanTest, CycleWrapsAndTheLevelIsRestored) {
  Installation home;
  {
    auto c = home.start();
    auto& overscan = c->notifier(tvOverscanProvider);
    EXPECT_EQ(c->read(tvOverscanProvider), TvOverscanLevel::standard);
    wait(overscan.cycle());
    EXPECT_EQ(c->read(tvOverscanProvider), TvOverscanLevel::medium);
    wait(overscan.cycle());
    EXPECT_EQ(c->read(tvOverscanProvider), TvOverscanLevel::large);
    wait(overscan.cycle());
    EXPECT_EQ(c->read(tvOverscanProvider), TvOverscanLevel::small);
    EXPECT_EQ(home.openPrefs()->getInt("tv_overscan_level"), 0);
    // Large differs from the default, so the check after the restart cannot pass by falling back
    // to standard.
    wait(overscan.set(TvOverscanLevel::large));
  }
  EXPECT_EQ(home.start()->read(tvOverscanProvider), TvOverscanLevel::large);

  // Stored numbers just past either end of the range give the default level; they are neither
  // clamped nor wrapped.
  for (qint64 bad : {4, -1}) {
    Installation other;
    wait(other.openPrefs()->setInt("tv_overscan_level", bad));
    EXPECT_EQ(other.start()->read(tvOverscanProvider), TvOverscanLevel::standard) << bad;
  }
}

TEST(PlainValuesTest, StartEmptyAndAreReplacedWhole) {
  Installation home;
  auto c = home.start();
  EXPECT_EQ(c->read(searchQueryProvider), QString());
  EXPECT_EQ(c->read(sleepTimerEndsProvider), std::nullopt);
  c->set(searchQueryProvider, QStringLiteral("news"));
  EXPECT_EQ(c->read(searchQueryProvider), "news");
  // 1,800,000 ms is 30 minutes, counted from the fake clock so that the result does not depend on
  // real time.
  const QDateTime end = QDateTime::fromMSecsSinceEpoch(home.clock->nowMs() + 1'800'000);
  c->set(sleepTimerEndsProvider, end);
  EXPECT_EQ(c->read(sleepTimerEndsProvider), end);
}

TEST(PlainValuesTest, TheGuideServiceIsOneAndTheGuideDataStartsEmpty) {
  Installation home;
  auto c = home.start();
  EXPECT_TRUE(c->read(epgDataProvider).empty());
  const auto service = c->read(epgServiceProvider);
  ASSERT_NE(service, nullptr);
  // The same pointer on a second read shows that the provider keeps its first service and does not
  // build another.
  EXPECT_EQ(c->read(epgServiceProvider), service) << "made once";
  EpgData guide;
  guide[QStringLiteral("bbc1.uk")].push_back(EpgProgram{QStringLiteral("bbc1.uk"), QStringLiteral("News"), std::nullopt,
                                                        QDateTime::fromMSecsSinceEpoch(0),
                                                        QDateTime::fromMSecsSinceEpoch(1'800'000)});
  // set() replaces the whole map, so a writer has to pass the complete guide and not just the
  // channels that changed.
  c->set(epgDataProvider, guide);
  EXPECT_EQ(c->read(epgDataProvider).at(QStringLiteral("bbc1.uk")).size(), 1u);
}

TEST(PlainValuesTest, AppVersionIsTheProgramsVersion) {
  // The version belongs to the whole process, so the old one is kept and put back for the tests
  // that follow.
  const QString before = QCoreApplication::applicationVersion();
  // Set before the provider is first read, because the provider takes the version when it runs.
  QCoreApplication::setApplicationVersion(QStringLiteral("2.10.65+145"));
  Installation home;
  auto c = home.start();
  EXPECT_EQ(wait(c->future(appVersionProvider)), "2.10.65+145");
  QCoreApplication::setApplicationVersion(before);
}

}  // namespace
}  // namespace oskelu::core
