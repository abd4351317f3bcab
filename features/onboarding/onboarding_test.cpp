// The introduction at the first start and the notice of a store that started empty or
// was found damaged.
#include <gtest/gtest.h>

#include <map>

#include "core/services/secure_store.h"
#include "features/onboarding/onboarding_flow.h"
#include "features/onboarding/onboarding_state.h"
#include "features/ui/screen_test_support.h"

namespace oskelu::features {
namespace {

using namespace testing_support;

// Plays the home page against a real navigator and dialog queue. The flows run as they do in the
// program, and a test answers them through the page or the dialog before it waits for their end.
class OnboardingTest : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  void SetUp() override {
    start();
    prefs = ref().read(state::preferencesProvider);
  }
  // Empty means never written, which the tests tell apart from a stored false.
  std::optional<bool> done() { return prefs->getBool(kOnboardingDonePreference); }
  ui::Navigator& nav() { return services->navigator(); }
  // The page the navigator shows for the introduction, with its state.
  std::unique_ptr<OnboardingState> openPage() {
    // The flow pushes the page on its own time; a null result means that it never came up.
    if (!waitUntil([&] { return nav().top() == kOnboardingRoute; })) return nullptr;
    const QModelIndex top = nav().index(nav().depth() - 1);
    // The reply object and the key are taken from the navigator's own entry, so closing this page
    // answers the flow that is waiting for it.
    const QVariantMap props = top.data(ui::Navigator::PropsRole).toMap();
    return std::make_unique<OnboardingState>(services.get(), props.value("reply").value<QObject*>(),
                                             top.data(ui::Navigator::KeyRole).toInt());
  }
  std::shared_ptr<state::Preferences> prefs;
  // A plain object is enough, since the flows only ask whether it still exists.
  QObject home;
};

TEST_F(OnboardingTest, StoredPlaylistsSkipItForGood) {
  runTask(maybeShowOnboarding(services.get(), &home, true, false));
  EXPECT_EQ(done(), true);
  EXPECT_NE(nav().top(), kOnboardingRoute);
  // This time there are no playlists, so only the flag written by the first call can hold the page
  // back.
  runTask(maybeShowOnboarding(services.get(), &home, false, false));
  EXPECT_NE(nav().top(), kOnboardingRoute) << "never again";
}

TEST_F(OnboardingTest, TheLastSlideAddsAPlaylistAndSkipIsOffThere) {
  // Not run to its end yet: the flow stays suspended until the page has answered.
  auto flow = maybeShowOnboarding(services.get(), &home, false, false);
  auto page = openPage();
  ASSERT_TRUE(page);
  ASSERT_EQ(page->slides().size(), 4);
  EXPECT_EQ(page->slides()[0].toMap()["title"], "Welcome to Oskelu");
  EXPECT_EQ(page->slides()[3].toMap()["title"], "All set!");
  EXPECT_EQ(done(), std::nullopt) << "written once it closes";
  // Three steps lead from slide 0 to slide 3; the fourth call further down is the one that closes
  // the page.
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
    // The first round leaves the flag set, and with it the second flow would return without a
    // page.
    runTask(prefs->remove(kOnboardingDonePreference));
    auto flow = maybeShowOnboarding(services.get(), &home, false, false);
    auto page = openPage();
    ASSERT_TRUE(page);
    const int key = nav().index(nav().depth() - 1).data(ui::Navigator::KeyRole).toInt();
    // Removing the page gives no answer of its own, so the flow must treat that like false and
    // leave the playlists closed.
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
  // Destroying the object empties the QPointer, as when the home closes before the flow starts.
  gone.reset();
  runTask(maybeShowOnboarding(services.get(), page, false, false));
  EXPECT_EQ(done(), std::nullopt);
  EXPECT_FALSE(nav().isOpen(kOnboardingRoute));
}

// The notice says what happened: a store lost with its key, or damage and whether it
// cost entries; each thing once, and the flags are cleared.
TEST_F(OnboardingTest, DataNoticeTellsWhatHappenedAndClearsTheFlags) {
  const auto t = services->texts();
  // The first case has two lost stores but one paragraph, and the sixth two repairs but one
  // paragraph. The last two mix a loss with a repair and fix the order: the repair comes last.
  const struct {
    QStringList lostKeys;
    std::map<QString, bool> damaged;  // box: entries lost
    QStringList paragraphs;
  } cases[] = {
      {{"playlists", "channels"}, {}, {t->dataLossWarningPlaylists()}},
      {{"channels"}, {}, {t->dataLossWarningChannelsOnly()}},
      {{}, {{"channels", true}}, {t->dataDamagedChannels()}},
      {{}, {{"playlists", true}}, {t->dataDamagedPlaylists()}},
      {{}, {{"channels", false}}, {t->dataRepairedNothingLost()}},
      {{}, {{"playlists", false}, {"channels", false}}, {t->dataRepairedNothingLost()}},
      {{"channels"}, {{"playlists", false}}, {t->dataLossWarningChannelsOnly(), t->dataRepairedNothingLost()}},
      {{}, {{"playlists", true}, {"channels", false}}, {t->dataDamagedPlaylists(), t->dataRepairedNothingLost()}},
  };
  for (const auto& c : cases) {
    // Puts the expected text into a failure's message, which shows the case that broke.
    SCOPED_TRACE(c.paragraphs.join(" | ").toStdString());
    for (const QString& f : c.lostKeys) runTask(prefs->setBool("data_loss_" + f, true));
    // The value says whether entries were lost, so a stored false still reports damage. That is
    // why the clean-up is tested with contains() and not by value.
    for (const auto& [box, lost] : c.damaged) runTask(prefs->setBool("data_damaged_" + box, lost));
    auto flow = maybeShowDataLossWarning(services.get(), &home);
    // The flow now waits inside the dialog; it can't finish until the answer below.
    ASSERT_TRUE(waitUntil([&] { return services->dialogs().openCount() == 1; }));
    EXPECT_EQ(services->dialogs().lastDialog(), "DataLossDialog");
    EXPECT_EQ(services->dialogs().lastProps().value("body").toString(), c.paragraphs.join("\n\n"));
    services->dialogs().answer(services->dialogs().lastId(), true);
    runTask(std::move(flow));
    for (const char* box : {"playlists", "channels"}) {
      EXPECT_FALSE(prefs->contains(QStringLiteral("data_loss_") + box));
      EXPECT_FALSE(prefs->contains(QStringLiteral("data_damaged_") + box));
    }
  }
  // Nothing happened: no dialog.
  runTask(maybeShowDataLossWarning(services.get(), &home));
  EXPECT_EQ(services->dialogs().openCount(), 0);
}

TEST_F(OnboardingTest, DataLossFlagsComeBackWhenTheHomeHasGone) {
  runTask(prefs->setBool("data_loss_channels", true));
  runTask(prefs->setBool("data_damaged_playlists", false));
  // The null page is noticed only after the flags have been consumed, so finding them again proves
  // that they were put back.
  runTask(maybeShowDataLossWarning(services.get(), QPointer<QObject>()));
  EXPECT_EQ(services->dialogs().openCount(), 0);
  EXPECT_EQ(runTask(core::SecureStore::consumeDataLossFlags(prefs)), QStringList{"channels"});
  // The false survives the round trip: damage without loss must not come back as a loss.
  EXPECT_EQ(runTask(core::SecureStore::consumeDamageFlags(prefs)),
            (QList<core::SecureStore::BoxDamage>{{"playlists", false}}));
}

}  // namespace
}  // namespace oskelu::features
