// Repeats told from presses: the rule on event sequences as X11 sends a held key (with
// and without Qt's flags), and the filter in front of a window and of the window's own
// watchers. The real X server's repeats are sent by the end-to-end tests.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QWindow>

#include "features/tv/keys/key_repeats.h"
#include "features/tv/keys/tv_keys.h"
#include "testing/case_names.h"
#include "testing/wait.h"

namespace oskelu::tv {
namespace {

using testing_support::PrintTo;

// One event in: P press, U release; lower case when Qt flagged it as a repeat; X: the
// wait for a held release ran out; Z: the window lost the keys.
struct In {
  char what;
  quint32 at = 0;
  int key = Qt::Key_Right;
};

// What went on, one letter per event: D down, R repeat, U up, r the release of a repeat.
std::string letters(const std::vector<KeyEventData>& events) {
  std::string out;
  for (const KeyEventData& e : events) {
    if (!out.empty()) out += ' ';
    out += e.press ? (e.autoRepeat ? 'R' : 'D') : (e.autoRepeat ? 'r' : 'U');
    if (e.key != Qt::Key_Right) out += '\'';
  }
  return out;
}

struct RuleCase {
  const char* name;
  std::vector<In> in;
  const char* out;
};

class RuleTable : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleTable, PassesOnWhatTheKeyDid) {
  KeyRepeatRule rule;
  std::vector<KeyEventData> out;
  for (const In& i : GetParam().in) {
    std::vector<KeyEventData> step;
    switch (i.what) {
      case 'X': step = rule.expire(); break;
      case 'Z': step = rule.reset(); break;
      default: {
        KeyEventData e;
        e.press = i.what == 'P' || i.what == 'p';
        e.autoRepeat = i.what == 'p' || i.what == 'u';
        e.key = i.key;
        e.timestamp = i.at;
        step = rule.feed(e);
      }
    }
    out.insert(out.end(), step.begin(), step.end());
  }
  EXPECT_EQ(letters(out), GetParam().out);
}

constexpr quint32 kWrap = 0xFFFFFFF0u;  // the X server's clock about to wrap

INSTANTIATE_TEST_SUITE_P(
    Keys, RuleTable,
    ::testing::Values(
        RuleCase{"tap", {{'P', 0}, {'U', 80}}, "D U"},
        // Test tools press and release within one millisecond, twice over.
        RuleCase{"twoTapsInOneMillisecond", {{'P', 5}, {'U', 5}, {'P', 5}, {'U', 5}}, "D U D U"},
        RuleCase{"heldUnflagged",
                 {{'P', 0}, {'U', 660}, {'P', 660}, {'U', 700}, {'P', 700}, {'U', 930}, {'X'}},
                 "D r R r R U"},
        RuleCase{"heldFlagged", {{'P', 0}, {'u', 660}, {'p', 660}, {'U', 700}, {'X'}}, "D r R U"},
        RuleCase{"heldMixed",
                 {{'P', 0}, {'u', 660}, {'p', 660}, {'U', 700}, {'P', 700}, {'u', 740}, {'p', 740}, {'U', 800}, {'X'}},
                 "D r R r R r R U"},
        // A new press at another time: the held release was a real one.
        RuleCase{"releaseThenAPressLater", {{'P', 0}, {'U', 300}, {'P', 420}, {'U', 470}}, "D U D U"},
        RuleCase{"releaseThenAnotherKey", {{'P', 0}, {'U', 300}, {'P', 300, Qt::Key_Return}}, "D U D'"},
        // The press of the pair came after the wait: the release already went, the press
        // still is no new press.
        RuleCase{"pressOfThePairAfterTheWait", {{'P', 0}, {'U', 660}, {'X'}, {'P', 660}, {'U', 700}, {'X'}}, "D U R U"},
        // Platforms that repeat the press alone.
        RuleCase{"pressesOnly", {{'P', 0}, {'P', 660}, {'P', 700}, {'U', 740}, {'X'}}, "D R R U"},
        RuleCase{"shortAcrossTheWrap", {{'P', kWrap}, {'U', kWrap + 0x50}}, "D U"},
        RuleCase{"heldAcrossTheWrap", {{'P', kWrap}, {'U', kWrap + 0x300}, {'P', kWrap + 0x300}, {'U', 0x400}, {'X'}},
                 "D r R U"},
        // Focus lost while held: the release goes out, and the key counts as up.
        RuleCase{"focusLost", {{'P', 0}, {'U', 660}, {'Z'}, {'P', 660}}, "D U D"},
        RuleCase{"focusLostWhileDown", {{'P', 0}, {'Z'}, {'P', 900}}, "D D"}),
    [](const auto& info) { return std::string(info.param.name); });

// A window that notes each key event it gets as the ten-foot screens read it.
class KeyWindow : public QWindow {
 public:
  QList<KeyKind> kinds;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
      kinds << classify(*static_cast<QKeyEvent*>(e)).kind;
      return true;
    }
    return QWindow::event(e);
  }
};

// A watcher of the window itself, as the TV home's key observer is.
class Watcher : public QObject {
 public:
  QList<KeyKind> kinds;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)
      kinds << classify(*static_cast<QKeyEvent*>(e)).kind;
    return false;
  }
};

void sendAt(QWindow& w, QEvent::Type type, quint32 at, bool repeat = false, int key = Qt::Key_Select) {
  QKeyEvent e(type, key, Qt::NoModifier, {}, repeat);
  e.setTimestamp(at);
  QCoreApplication::sendEvent(&w, &e);
}
constexpr QEvent::Type kKeyPress = QEvent::KeyPress, kKeyRelease = QEvent::KeyRelease;

TEST(KeyRepeatFilter, AHeldKeyReachesTheWindowAndItsWatchersAsOnePressWithRepeats) {
  KeyWindow window;
  Watcher watcher;
  window.installEventFilter(&watcher);
  KeyRepeatFilter filter;
  filter.setWindow(&window);
  // X11's delay and rate, every other pair unflagged.
  sendAt(window, kKeyPress, 1000);
  for (int i = 0; i < 10; ++i) {
    const quint32 at = 1660 + 40 * i;
    sendAt(window, kKeyRelease, at, i % 2 == 0);
    sendAt(window, kKeyPress, at, i % 2 == 0);
  }
  sendAt(window, kKeyRelease, 2100);
  using K = KeyKind;
  QList<K> expected{K::down};
  for (int i = 0; i < 10; ++i) expected << K::dropped << K::repeat;
  EXPECT_EQ(window.kinds, expected) << "the last release waits for a press that may be its pair";
  ASSERT_TRUE(testing_support::waitFor([&] { return window.kinds.size() == expected.size() + 1; }, 2000));
  expected << K::up;
  EXPECT_EQ(window.kinds, expected);
  EXPECT_EQ(watcher.kinds, expected) << "the window's own watchers see the same";

  // A tap goes through at once, and another key's press lets a held release go first.
  window.kinds.clear();
  sendAt(window, kKeyPress, 3000);
  sendAt(window, kKeyRelease, 3000);
  EXPECT_EQ(window.kinds, (QList<K>{K::down, K::up}));
  sendAt(window, kKeyPress, 4000);
  sendAt(window, kKeyRelease, 4500);
  sendAt(window, kKeyPress, 4500, false, Qt::Key_Down);
  EXPECT_EQ(window.kinds, (QList<K>{K::down, K::up, K::down, K::up, K::down}));
}

TEST(KeyRepeatFilter, OtherWindowsAndAFilterWithoutAWindowAreLeftAlone) {
  KeyWindow window, other;
  KeyRepeatFilter filter;
  filter.setWindow(&window);
  sendAt(other, kKeyPress, 0);
  sendAt(other, kKeyRelease, 700);
  sendAt(other, kKeyPress, 700);
  EXPECT_EQ(other.kinds, (QList<KeyKind>{KeyKind::down, KeyKind::up, KeyKind::down}));
  filter.setWindow(nullptr);
  sendAt(window, kKeyPress, 0);
  sendAt(window, kKeyPress, 700);
  EXPECT_EQ(window.kinds, (QList<KeyKind>{KeyKind::down, KeyKind::down}));
}

}  // namespace
}  // namespace oskelu::tv
