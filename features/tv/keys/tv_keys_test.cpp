// The key rules: event kinds, key sets, the long-OK rule on the fake clock, and the
// catcher fed real Qt key events the way the window system sends a held key.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "features/tv/keys/key_catcher.h"
#include "features/tv/keys/long_ok.h"
#include "features/tv/keys/tv_keys.h"
#include "testing/case_names.h"
#include "testing/fake_clock.h"

namespace oskelu::tv {
namespace {

using testing_support::PrintTo;

// One row: the press and auto-repeat flags of an event, and the kind both overloads of classify
// must give for them.
struct KindCase {
  const char* name;
  bool press;
  bool autoRepeat;
  KeyKind kind;
};

class KindTable : public ::testing::TestWithParam<KindCase> {};

// Each row goes through classify twice, once as bare flags and once wrapped in a QKeyEvent, so the
// two overloads cannot drift apart unnoticed.
TEST_P(KindTable, ClassifiesTheEvent) {
  const KindCase& c = GetParam();
  EXPECT_EQ(classify(Qt::Key_Select, c.press, c.autoRepeat).kind, c.kind);
  QKeyEvent event(c.press ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Select, Qt::NoModifier, {}, c.autoRepeat);
  EXPECT_EQ(classify(event).kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(Keys, KindTable,
                         ::testing::Values(KindCase{"press", true, false, KeyKind::down},
                                           KindCase{"heldPress", true, true, KeyKind::repeat},
                                           KindCase{"release", false, false, KeyKind::up},
                                           // X11 sends one between every two repeated presses.
                                           KindCase{"releaseBetweenRepeats", false, true, KeyKind::dropped}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RoleCase {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  KeyRole role;
  // -1 means no digit. It cannot be 0, because the 0 key is itself a digit and has to stay
  // distinguishable.
  int digit;
};

class RoleTable : public ::testing::TestWithParam<RoleCase> {};

// Several Qt keys share one role, so the test also checks that qtKey keeps the original code:
// Key_Return and Key_Select are both ok, yet each still reports itself.
TEST_P(RoleTable, NamesTheLogicalKey) {
  const RoleCase& c = GetParam();
  QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, {});
  const TvKey k = classify(event);
  EXPECT_EQ(k.role, c.role);
  EXPECT_EQ(k.digit, c.digit);
  EXPECT_EQ(k.qtKey, c.key);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RoleTable,
    ::testing::Values(RoleCase{"select", Qt::Key_Select, {}, KeyRole::ok, -1},
                      RoleCase{"enter", Qt::Key_Return, {}, KeyRole::ok, -1},
                      RoleCase{"keypadEnter", Qt::Key_Enter, Qt::KeypadModifier, KeyRole::ok, -1},
                      RoleCase{"up", Qt::Key_Up, {}, KeyRole::up, -1},
                      RoleCase{"down", Qt::Key_Down, {}, KeyRole::down, -1},
                      RoleCase{"left", Qt::Key_Left, {}, KeyRole::left, -1},
                      RoleCase{"right", Qt::Key_Right, {}, KeyRole::right, -1},
                      RoleCase{"escape", Qt::Key_Escape, {}, KeyRole::back, -1},
                      RoleCase{"goBack", Qt::Key_Back, {}, KeyRole::back, -1},
                      RoleCase{"playPause", Qt::Key_MediaTogglePlayPause, {}, KeyRole::playPause, -1},
                      RoleCase{"play", Qt::Key_MediaPlay, {}, KeyRole::playPause, -1},
                      RoleCase{"pause", Qt::Key_MediaPause, {}, KeyRole::playPause, -1},
                      RoleCase{"rewind", Qt::Key_AudioRewind, {}, KeyRole::rewind, -1},
                      RoleCase{"fastForward", Qt::Key_AudioForward, {}, KeyRole::fastForward, -1},
                      RoleCase{"contextMenu", Qt::Key_Menu, {}, KeyRole::favorite, -1},
                      RoleCase{"f4", Qt::Key_F4, {}, KeyRole::favorite, -1},
                      RoleCase{"digit0", Qt::Key_0, {}, KeyRole::digit, 0},
                      RoleCase{"digit7", Qt::Key_7, {}, KeyRole::digit, 7},
                      RoleCase{"numpad9", Qt::Key_9, Qt::KeypadModifier, KeyRole::digit, 9},
                      RoleCase{"numpad0", Qt::Key_0, Qt::KeypadModifier, KeyRole::digit, 0},
                      // Recognised by key, never by character: a letter is nothing.
                      RoleCase{"letter", Qt::Key_A, {}, KeyRole::none, -1},
                      RoleCase{"space", Qt::Key_Space, {}, KeyRole::none, -1},
                      RoleCase{"f5", Qt::Key_F5, {}, KeyRole::none, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// One OK event, after `afterMs` more milliseconds on the clock.
struct Step {
  KeyKind kind;
  // The delay counts from the step before, not from the key-down. Steps of 300 and then 250 put
  // the second event 550 ms after the down.
  qint64 afterMs = 0;
};

struct LongOkCase {
  const char* name;
  // The events are played in this order on one LongOk, so a case can hold more than one press and
  // show that the state starts afresh after an up.
  std::vector<Step> steps;
  int shortPresses;
  int longPresses;
  // Handed to the LongOk constructor. When true, the first repeat counts as long however little
  // time has passed.
  bool firstRepeatIsLong = false;
};

class LongOkTable : public ::testing::TestWithParam<LongOkCase> {};

TEST_P(LongOkTable, FiresEachActionAsOften) {
  const LongOkCase& c = GetParam();
  // The clock is shared: the test keeps its own pointer to the one LongOk reads, so advancing it
  // here is the only way time passes for the rule.
  auto clock = std::make_shared<testing_support::FakeClock>();
  LongOk ok(clock, c.firstRepeatIsLong);
  int shorts = 0, longs = 0;
  for (const Step& s : c.steps) {
    // Time has to move before the event is fed, since afterMs is the wait leading up to that
    // event. A first step without a value happens at time zero.
    clock->advance(s.afterMs);
    // An action is counted at the event that causes it, so a long press that fired on a repeat and
    // again on the release would show up as 2.
    switch (ok.feed(s.kind)) {
      case LongOk::Action::shortPress: ++shorts; break;
      case LongOk::Action::longPress: ++longs; break;
      case LongOk::Action::none: break;
    }
  }
  EXPECT_EQ(shorts, c.shortPresses);
  EXPECT_EQ(longs, c.longPresses);
}

using K = KeyKind;
// The limit is exclusive: a repeat 600 ms after the down still ends as a short press, one at 601
// ms is long. In heldLongFiresOnce the repeats come at 660, 700, 740 and 780 ms and the release at
// 820; the first repeat fires and the rest stay silent. Repeats or a release without a down before
// them give nothing. searchTakesTheFirstRepeat fires at 30 ms, as its flag is set.
INSTANTIATE_TEST_SUITE_P(
    Keys, LongOkTable,
    ::testing::Values(
        LongOkCase{"tap", {{K::down}, {K::up, 120}}, 1, 0},
        LongOkCase{"repeatsWithin600", {{K::down}, {K::repeat, 300}, {K::repeat, 250}, {K::up, 30}}, 1, 0},
        LongOkCase{"repeatAtExactly600IsStillShort", {{K::down}, {K::repeat, 600}, {K::up, 10}}, 1, 0},
        LongOkCase{"repeatAt601IsLong", {{K::down}, {K::repeat, 601}, {K::up, 10}}, 0, 1},
        LongOkCase{"heldLongFiresOnce",
                   {{K::down}, {K::repeat, 660}, {K::repeat, 40}, {K::repeat, 40}, {K::repeat, 40}, {K::up, 40}},
                   0,
                   1},
        LongOkCase{"upWithoutItsDown", {{K::up}}, 0, 0},
        LongOkCase{"repeatsWithoutADown", {{K::repeat, 700}, {K::repeat, 40}, {K::up, 40}}, 0, 0},
        LongOkCase{"longThenTap", {{K::down}, {K::repeat, 700}, {K::up, 40}, {K::down, 500}, {K::up, 80}}, 1, 1},
        LongOkCase{"searchTakesTheFirstRepeat", {{K::down}, {K::repeat, 30}, {K::repeat, 30}, {K::up, 30}}, 0, 1,
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// A screen's state as the catcher reaches it: OK by the long-OK rule, other keys noted.
class OkScreen : public QObject {
  Q_OBJECT

 public:
  explicit OkScreen(std::shared_ptr<state::Clock> clock) : ok(std::move(clock)) {}
  LongOk ok;
  int shorts = 0, longs = 0;
  // The kind of each event that reached the screen, in order of arrival, for keys it refuses as
  // well.
  QList<int> kinds;

  // Returns true only for keys with the ok role, whether or not the event caused an action, so a
  // held OK is taken as a whole. The other keys are refused, which lets a test see them go on.
  Q_INVOKABLE bool key(int kind, int qtKey, const QString& = {}) {
    // Noted before the role is looked at, because the tests count what the catcher let through and
    // not what the screen used.
    kinds << kind;
    if (keyRole(qtKey) != KeyRole::ok) return false;
    switch (ok.feed(KeyKind(kind))) {
      case LongOk::Action::shortPress: ++shorts; break;
      case LongOk::Action::longPress: ++longs; break;
      case LongOk::Action::none: break;
    }
    return true;
  }
};

// Hands one event to the catcher as the window would; true when it was taken.
bool send(TvKeyCatcher& catcher, QEvent::Type type, int key, bool repeat = false) {
  // The event lives on the stack, so it is valid only until dispatch returns.
  QKeyEvent event(type, key, Qt::NoModifier, {}, repeat);
  return catcher.dispatch(&event);
}
constexpr QEvent::Type kPress = QEvent::KeyPress, kRelease = QEvent::KeyRelease;

TEST(KeyCatcher, AHeldOkAsTheWindowSystemSendsItGivesOneLongActionAndNoShortOne) {
  auto clock = std::make_shared<testing_support::FakeClock>();
  OkScreen screen(clock);
  TvKeyCatcher catcher;
  // The screen is declared before the catcher and therefore destroyed after it, so the handler
  // outlives the catcher that points to it.
  catcher.setHandler(&screen);
  send(catcher, kPress, Qt::Key_Select);
  // X11's default delay and rate: the first repeat after 660 ms, then every 40 ms, each
  // press preceded by an auto-repeated release.
  clock->advance(660);
  // The repeated presses fall at 660, 700 and so on up to 1420 ms, and the real release at 1460.
  // Only the first of them may fire, although each one is past the limit.
  for (int i = 0; i < 20; ++i) {
    send(catcher, kRelease, Qt::Key_Select, true);
    send(catcher, kPress, Qt::Key_Select, true);
    clock->advance(40);
  }
  // This release is not auto-repeated, so it arrives as up and ends the press.
  send(catcher, kRelease, Qt::Key_Select);
  EXPECT_EQ(screen.longs, 1);
  EXPECT_EQ(screen.shorts, 0);
  // The releases between repeats never reached the screen: one down, 20 repeats, one up.
  ASSERT_EQ(screen.kinds.size(), 22);
  EXPECT_EQ(screen.kinds.count(int(KeyKind::up)), 1);
  // The up has to come last: an auto-repeated release taken for a real one would have ended the
  // press early.
  EXPECT_EQ(screen.kinds.last(), int(KeyKind::up));

  // A quick press afterwards is short again.
  send(catcher, kPress, Qt::Key_Return);
  clock->advance(90);
  send(catcher, kRelease, Qt::Key_Return);
  // Both counters run on from the held press, so one short and still one long shows that the
  // second press was judged by its own 90 ms.
  EXPECT_EQ(screen.shorts, 1);
  EXPECT_EQ(screen.longs, 1);
}

TEST(KeyCatcher, TheHandlersAnswerDecidesWhetherTheKeyGoesOn) {
  OkScreen screen(std::make_shared<testing_support::FakeClock>());
  TvKeyCatcher catcher;
  EXPECT_FALSE(send(catcher, kPress, Qt::Key_Select)) << "without a handler every key goes on";
  catcher.setHandler(&screen);
  EXPECT_TRUE(send(catcher, kPress, Qt::Key_Select));
  // The screen returns false for Left, and the catcher passes that answer on unchanged.
  EXPECT_FALSE(send(catcher, kPress, Qt::Key_Left));
  // The screen would have refused Left, so a true here comes from the catcher itself, which takes
  // the dropped kind without asking the handler.
  EXPECT_TRUE(send(catcher, kRelease, Qt::Key_Left, true)) << "swallowed";
  // Just the Select and Left presses made after setHandler. The first Select had no handler to
  // reach, and the repeated release was swallowed.
  EXPECT_EQ(screen.kinds.size(), 2);
}

}  // namespace
}  // namespace oskelu::tv

#include "tv_keys_test.moc"
