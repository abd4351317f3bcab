// The ten-foot introduction's keys: the slide walk, the answer it hands back, and the
// first start that opens the TV playlist manager after it.
#include <gtest/gtest.h>

#include "features/onboarding/onboarding_flow.h"
#include "features/tv/keys/tv_keys.h"
#include "features/tv/onboarding/tv_onboarding_screen_state.h"
#include "features/ui/screen_test_support.h"

namespace oskelu::tv {
namespace {

using namespace testing_support;
using features::kTvOnboardingRoute;

constexpr int kDown = int(KeyKind::down), kRepeat = int(KeyKind::repeat), kUp = int(KeyKind::up);

class TvOnboarding : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  void SetUp() override { start(); }
  ui::Navigator& nav() { return services->navigator(); }
  // The flow of a first start, and the page it pushed.
  void open() {
    flow.emplace(features::maybeShowOnboarding(services.get(), &home, false, true));
    ASSERT_TRUE(waitUntil([&] { return nav().top() == kTvOnboardingRoute; }));
    const QModelIndex top = nav().index(nav().depth() - 1);
    page = std::make_unique<TvOnboardingScreenState>(
        services.get(), top.data(ui::Navigator::PropsRole).toMap().value("reply").value<QObject*>(),
        top.data(ui::Navigator::KeyRole).toInt());
  }
  bool press(int qtKey, int kind = kDown) { return page->key(kind, qtKey); }
  std::optional<bool> done() {
    return ref().read(state::preferencesProvider)->getBool(features::kOnboardingDonePreference);
  }

  QObject home;
  std::optional<QCoro::Task<void>> flow;
  std::unique_ptr<TvOnboardingScreenState> page;
};

TEST_F(TvOnboarding, TheArrowsWalkTheSlidesAndOnlyKeyDownsCount) {
  open();
  struct Step {
    int key, kind, index;
  };
  const Step steps[] = {
      {Qt::Key_Left, kDown, 0},    // nothing before the first slide
      {Qt::Key_Right, kDown, 1},   //
      {Qt::Key_Return, kDown, 2},  // OK goes on too
      {Qt::Key_Right, kRepeat, 2}, // a held key does not repeat
      {Qt::Key_Right, kUp, 2},     //
      {Qt::Key_Left, kDown, 1},    //
      {Qt::Key_Down, kDown, 1},    // other keys: taken, nothing happens
      {Qt::Key_5, kDown, 1},       //
      {Qt::Key_Select, kDown, 2},  //
      {Qt::Key_Right, kDown, 3},   //
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(press(s.key, s.kind)) << "every key is taken";
    EXPECT_EQ(page->index(), s.index) << s.key << " " << s.kind;
  }
  EXPECT_TRUE(page->last());
  EXPECT_EQ(nav().top(), kTvOnboardingRoute);
}

// On the last slide OK and Right both close it asking for a playlist; the TV manager opens.
TEST_F(TvOnboarding, TheLastSlideOpensTheTvPlaylistManager) {
  for (int last : {Qt::Key_Return, Qt::Key_Right}) {
    runTask(ref().read(state::preferencesProvider)->remove(features::kOnboardingDonePreference));
    while (nav().depth() > 1) nav().pop();
    open();
    page->setIndex(3);
    press(last);
    runTask(std::move(*flow));
    EXPECT_EQ(done(), true);
    EXPECT_EQ(nav().top(), features::kTvPlaylistsRoute) << last;
    EXPECT_FALSE(nav().isOpen(kTvOnboardingRoute));
  }
}

TEST_F(TvOnboarding, BackOnAnySlideClosesWithoutThePlaylistManager) {
  const std::pair<int, int> cases[] = {{0, Qt::Key_Escape}, {3, Qt::Key_Back}, {2, Qt::Key_Back}};
  for (const auto& [slide, back] : cases) {
    runTask(ref().read(state::preferencesProvider)->remove(features::kOnboardingDonePreference));
    open();
    page->setIndex(slide);
    EXPECT_TRUE(press(back));
    runTask(std::move(*flow));
    EXPECT_EQ(done(), true) << "not shown again";
    EXPECT_EQ(nav().depth(), 1) << slide << " " << back;
  }
}

}  // namespace
}  // namespace oskelu::tv
