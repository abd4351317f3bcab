// The TV home's state over real boxes with a scripted playlist source: the parental
// question after a first load, play through the adult guard, the way to the manager.
#include <gtest/gtest.h>

#include "core/providers/parental_pin.h"
#include "core/providers/tv_player.h"
#include "features/tv/home/tv_home_screen_state.h"
#include "features/ui/screen_test_support.h"

namespace oskelu::features {
namespace {

using namespace testing_support;
using namespace oskelu::core;
using ui::test::channel;

class TvHomeTest : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  std::unique_ptr<TvHomeScreenState> home;
  bool adult = true;

  TvHomeTest() {
    source = [this](const IptvPlaylist& p) {
      PlaylistSource s;
      s.channels = {channel("n1", "News One", p.id, QString("News"), 0)};
      if (adult) s.channels.push_back(channel("x1", "Late", p.id, QString("XXX Night"), 1));
      return s;
    };
  }
  ~TvHomeTest() override { home.reset(); }
  void open() {
    start();
    home = std::make_unique<TvHomeScreenState>(ref(), services.get());
  }
  int rowOf(const QString& id) { return home->channels().rowOf(id); }
  QVariant role(const QString& id, TvChannelRows::Role r) {
    return home->channels().data(home->channels().index(rowOf(id)), r);
  }
  std::optional<QString> playing() {
    const auto& c = ref().read(tvPlayerProvider).channel;
    return c ? std::optional<QString>(c->id()) : std::nullopt;
  }
};

TEST_F(TvHomeTest, AFirstLoadWithAdultGroupsAsksOnceThenSetsTheTypedPin) {
  storePlaylist("p");
  open();
  ASSERT_TRUE(answer("TvParentalChoiceDialog", true));
  ASSERT_TRUE(answer("TvPinSetupDialog", QString("2580")));
  ASSERT_TRUE(waitUntil([&] { return secrets->entries.value("parental_pin") == "2580"; }));
  ASSERT_TRUE(waitUntil([&] { return services->snackBar().showing(); }));
  EXPECT_EQ(services->snackBar().text(), "Parental control enabled successfully");
  EXPECT_EQ(services->snackBar().kind(), ui::SnackBarQueue::Neutral) << "notices are dark blue on TV";
  ASSERT_TRUE(waitUntil([&] { return home->channels().count() == 2; }));
  EXPECT_TRUE(role("x1", TvChannelRows::AdultRole).toBool());
  EXPECT_FALSE(role("n1", TvChannelRows::AdultRole).toBool());
}

class TvHomeDeclines : public TvHomeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TvHomeDeclines, StoreTheAnswerWithoutAPin) {
  const bool yesThenCancel = GetParam();
  storePlaylist("p");
  open();
  ASSERT_TRUE(answer("TvParentalChoiceDialog", yesThenCancel));
  if (yesThenCancel) {
    ASSERT_TRUE(answer("TvPinSetupDialog", QVariant()));
  }
  ASSERT_TRUE(waitUntil([&] { return ref().notifier(parentalPinProvider).setupDone(); }));
  EXPECT_FALSE(secrets->entries.contains("parental_pin"));
  EXPECT_EQ(ref().read(state::preferencesProvider)->getBool("parental_setup_done"), true);
}

INSTANTIATE_TEST_SUITE_P(TvHome, TvHomeDeclines, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "yesThenCancel" : "no"); });

TEST_F(TvHomeTest, NoQuestionWithoutAdultGroupsOrWhenAnsweredBefore) {
  adult = false;
  storePlaylist("p");
  open();
  ASSERT_TRUE(waitUntil([&] { return home->channels().count() == 1 && !home->loading(); }));
  spinFor(std::chrono::milliseconds(30));
  EXPECT_EQ(services->dialogs().openCount(), 0);
}

TEST_F(TvHomeTest, PlayGoesThroughTheGuardAndAWrongOrCancelledPinPlaysNothing) {
  storePin("4321");
  storePlaylist("p");
  open();
  ASSERT_TRUE(waitUntil([&] { return home->channels().count() == 2 && !home->loading(); }));
  EXPECT_EQ(services->dialogs().openCount(), 0) << "answered before: no question";
  home->play(rowOf("n1"));
  ASSERT_TRUE(waitUntil([&] { return playing() == QString("n1"); }));
  ASSERT_TRUE(waitUntil([&] { return role("n1", TvChannelRows::PlayingRole).toBool(); }));

  home->play(rowOf("x1"));
  ASSERT_TRUE(answer("TvPinDialog", false));
  spinFor(std::chrono::milliseconds(20));
  EXPECT_EQ(playing(), QString("n1"));

  home->play(rowOf("x1"));
  ASSERT_TRUE(answer("TvPinDialog", true));
  ASSERT_TRUE(waitUntil([&] { return playing() == QString("x1"); }));
  EXPECT_EQ(services->snackBar().text(),
            "Parental control disabled for up to 15 minutes, or until you close the app.");
  // Unlocked for 900 s: no second question.
  home->play(rowOf("n1"));
  home->play(rowOf("x1"));
  ASSERT_TRUE(waitUntil([&] { return playing() == QString("x1"); }));
  EXPECT_EQ(services->dialogs().openCount(), 0);
}

TEST_F(TvHomeTest, WithoutPlaylistsItOffersTheManager) {
  open();
  EXPECT_FALSE(home->hasPlaylists());
  home->openPlaylists();
  EXPECT_EQ(services->navigator().top(), TvHomeScreenState::kPlaylistsRoute);
}

}  // namespace
}  // namespace oskelu::features
