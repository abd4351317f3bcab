// The introduction at the first start and the warning of a store that started empty.
#include <gtest/gtest.h>

#include "core/services/secure_store.h"
#include "features/onboarding/onboarding_flow.h"
#include "features/onboarding/onboarding_state.h"
#include "features/ui/screen_test_support.h"

namespace oskelu::features {
namespace {

using namespace testing_support;

class OnboardingTest : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  void SetUp() override {
    start();
    prefs = ref().read(state::preferencesProvider);
  }
  std::optional<bool> done() { return prefs->getBool(kOnboardingDonePreference); }
  ui::Navigator& nav() { return services->navigator(); }
  // The page the navigator shows for the introduction, with its state.
  std::unique_ptr<OnboardingState> openPage() {
    if (!waitUntil([&] { return nav().top() == kOnboardingRoute; })) return nullptr;
    const QModelIndex top = nav().index(nav().depth() - 1);
    const QVariantMap props = top.data(ui::Navigator::PropsRole).toMap();
    return std::make_unique<OnboardingState>(services.get(), props.value("reply").value<QObject*>(),
                                             top.data(ui::Navigator::KeyRole).toInt());
  }
  std::shared_ptr<state::Preferences> prefs;
  QObject home;
};

TEST_F(OnboardingTest, StoredPlaylistsSkipItForGood) {
  runTask(maybeShowOnboarding(services.get(), &home, true, false));
  EXPECT_EQ(done(), true);
  EXPECT_NE(nav().top(), kOnboardingRoute);
  runTask(maybeShowOnboarding(services.get(), &home, false, false));
  EXPECT_NE(nav().top(), kOnboardingRoute) << "never again";
}

TEST_F(OnboardingTest, TheLastSlideAddsAPlaylistAndSkipIsOffThere) {
  auto flow = maybeShowOnboarding(services.get(), &home, false, false);
  auto page = openPage();
  ASSERT_TRUE(page);
  ASSERT_EQ(page->slides().size(), 4);
  EXPECT_EQ(page->slides()[0].toMap()["title"], "Welcome to Oskelu");
  EXPECT_EQ(page->slides()[3].toMap()["title"], "All set!");
  EXPECT_EQ(done(), std::nullopt) << "written once it closes";
  page->next();
  page->next();
  page->next();
  EXPECT_TRUE(page->last());
  page->skip();
  EXPECT_EQ(nav().top(), kOnboardingRoute) << "Skip does nothing on the last slide";
  page->next();
  runTask(std::move(flow));
  EXPECT_EQ(done(), true);
  EXPECT_EQ(nav().top(), "playlists");
  EXPECT_FALSE(nav().isOpen(kOnboardingRoute));
}

TEST_F(OnboardingTest, SkipOrBackLeadToTheHomeAndMarkItDone) {
  for (bool back : {false, true}) {
    runTask(prefs->remove(kOnboardingDonePreference));
    auto flow = maybeShowOnboarding(services.get(), &home, false, false);
    auto page = openPage();
    ASSERT_TRUE(page);
    const int key = nav().index(nav().depth() - 1).data(ui::Navigator::KeyRole).toInt();
    if (back)
      nav().remove(key);
    else
      page->skip();
    runTask(std::move(flow));
    EXPECT_EQ(done(), true) << back;
    EXPECT_FALSE(nav().isOpen(kOnboardingRoute));
    EXPECT_FALSE(nav().isOpen("playlists")) << back;
  }
}

TEST_F(OnboardingTest, AHomeThatWentAwayShowsNothingAndWritesNothing) {
  std::unique_ptr<QObject> gone = std::make_unique<QObject>();
  QPointer<QObject> page(gone.get());
  gone.reset();
  runTask(maybeShowOnboarding(services.get(), page, false, false));
  EXPECT_EQ(done(), std::nullopt);
  EXPECT_FALSE(nav().isOpen(kOnboardingRoute));
}

TEST_F(OnboardingTest, DataLossWarningNamesThePlaylistsFirstAndClearsTheFlags) {
  struct Case {
    QStringList flags;
    bool playlistsText;
  } cases[] = {{{"playlists", "channels"}, true}, {{"channels"}, false}};
  for (const Case& c : cases) {
    for (const QString& f : c.flags) runTask(prefs->setBool("data_loss_" + f, true));
    auto flow = maybeShowDataLossWarning(services.get(), &home);
    ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "DataLossDialog"; }));
    EXPECT_EQ(services->dialogs().lastProps().value("playlists").toBool(), c.playlistsText);
    services->dialogs().answer(services->dialogs().lastId(), true);
    runTask(std::move(flow));
    EXPECT_FALSE(prefs->getBool("data_loss_playlists").value_or(false));
    EXPECT_FALSE(prefs->getBool("data_loss_channels").value_or(false));
  }
  // Nothing lost: no dialog.
  runTask(maybeShowDataLossWarning(services.get(), &home));
  EXPECT_EQ(services->dialogs().openCount(), 0);
}

TEST_F(OnboardingTest, DataLossFlagsComeBackWhenTheHomeHasGone) {
  runTask(prefs->setBool("data_loss_channels", true));
  runTask(maybeShowDataLossWarning(services.get(), QPointer<QObject>()));
  EXPECT_EQ(services->dialogs().openCount(), 0);
  EXPECT_EQ(runTask(core::SecureStore::consumeDataLossFlags(prefs)), QStringList{"channels"});
}

}  // namespace
}  // namespace oskelu::features
