// The parental dialogs driven key by key: the keypad's walk and edges, the PIN check,
// the two-step set-up and the yes-or-no question; and the check through the window's
// services, which accept no PIN while the stored one is unknown.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/providers/parental_pin.h"
#include "features/tv/keys/tv_keys.h"
#include "features/tv/parental/tv_pin_dialogs.h"
#include "features/ui/screen_test_support.h"
#include "testing/case_names.h"

namespace oskelu::tv {
namespace {

using testing_support::PrintTo;

using namespace testing_support;

// One key event of that kind as the dialog's key catcher hands it on; true when taken.
bool send(QObject& dialog, KeyKind kind, int key) {
  // Stays false if the call by name finds no matching method, so a changed signature shows up as a
  // key not taken.
  bool taken = false;
  // Called by name because the keypads and the choice dialog share no base with a key method, only
  // QObject. The empty text is passed explicitly to match the full three-argument signature.
  QMetaObject::invokeMethod(&dialog, "key", Q_RETURN_ARG(bool, taken), Q_ARG(int, int(kind)), Q_ARG(int, key),
                            Q_ARG(QString, QString()));
  return taken;
}
bool down(QObject& dialog, int key) { return send(dialog, KeyKind::down, key); }

// Moves the focus to the key of that label with arrows, then presses OK.
void type(TvPinPadState& pad, const QString& labels) {
  // From "0" at index 10, "5" at index 4 takes two moves up and none sideways. The pad must still
  // be open: a finished one ignores arrows, and these loops would not end unless the focus were
  // already on the target.
  for (QChar c : labels) {
    const int target = int(TvPinPadState::keyLabels().indexOf(QString(c)));
    // A failed ASSERT leaves only this helper, and the calling test runs on.
    ASSERT_GE(target, 0);
    while (pad.focusedKey() / 3 > target / 3) down(pad, Qt::Key_Up);
    while (pad.focusedKey() / 3 < target / 3) down(pad, Qt::Key_Down);
    while (pad.focusedKey() % 3 > target % 3) down(pad, Qt::Key_Left);
    while (pad.focusedKey() % 3 < target % 3) down(pad, Qt::Key_Right);
    ASSERT_EQ(pad.focusedKey(), target);
    down(pad, Qt::Key_Select);
  }
}

// The start, the one arrow pressed and the expected end; from and to are key indexes, not the
// digits on the keys.
struct EdgeCase {
  const char* name;
  int from;
  int key;
  int to;
};

class PadEdges : public ::testing::TestWithParam<EdgeCase> {};

// The walk needs no move down, since the pad starts on its bottom row. The arrow under test must
// be taken even when the focus stays put.
TEST_P(PadEdges, MoveWithoutWrapping) {
  TvPinSetupDialogState pad;
  type(pad, "");  // no keys: start on "0"
  // Walk to the start key of the case.
  while (pad.focusedKey() / 3 > GetParam().from / 3) down(pad, Qt::Key_Up);
  while (pad.focusedKey() % 3 > GetParam().from % 3) down(pad, Qt::Key_Left);
  while (pad.focusedKey() % 3 < GetParam().from % 3) down(pad, Qt::Key_Right);
  ASSERT_EQ(pad.focusedKey(), GetParam().from);
  EXPECT_TRUE(down(pad, GetParam().key));
  EXPECT_EQ(pad.focusedKey(), GetParam().to);
}

// Indexes run one behind the digits, so going up from "0" at 10 lands on 7, the key labelled "8".
// The first four cases push against one edge each.
INSTANTIATE_TEST_SUITE_P(Parental, PadEdges,
                         ::testing::Values(EdgeCase{"upOnTheTopRow", 1, Qt::Key_Up, 1},
                                           EdgeCase{"downOnTheBottomRow", 9, Qt::Key_Down, 9},
                                           EdgeCase{"leftOnTheLeftColumn", 3, Qt::Key_Left, 3},
                                           EdgeCase{"rightOnTheRightColumn", 5, Qt::Key_Right, 5},
                                           EdgeCase{"upFromZeroToEight", 10, Qt::Key_Up, 7},
                                           EdgeCase{"rightFromZeroToCancel", 10, Qt::Key_Right, 11}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TvPinDialog, StartsOnZeroAndTheRightPinClosesWithTrueOnTheFourthDigit) {
  TvPinDialogState pin;
  // The checker decides in place of the services, so no window is needed.
  pin.setChecker([](const QString& typed) { return typed == "2580"; });
  EXPECT_EQ(pin.focusedKey(), 10);
  QSignalSpy finished(&pin, &TvPinPadState::finished);
  type(pin, "258");
  EXPECT_EQ(pin.enteredCount(), 3);
  // Three digits are never checked; the comparison waits for the fourth.
  EXPECT_EQ(finished.size(), 0);
  type(pin, "0");
  ASSERT_EQ(finished.size(), 1);
  EXPECT_EQ(finished[0][0], QVariant(true));
}

TEST(TvPinDialog, AWrongPinEmptiesTheDotsAndSaysSoUntilTheNextKeyOnThePad) {
  TvPinDialogState pin;
  pin.setChecker([](const QString& typed) { return typed == "2580"; });
  QSignalSpy finished(&pin, &TvPinPadState::finished);
  type(pin, "1234");
  EXPECT_TRUE(pin.wrongPin());
  EXPECT_EQ(pin.enteredCount(), 0);
  // Moves the focus from "4" to "1". Only a digit or backspace clears the message.
  down(pin, Qt::Key_Up);
  EXPECT_TRUE(pin.wrongPin()) << "moving is not a key press on the pad";
  type(pin, "2");
  EXPECT_FALSE(pin.wrongPin());
  EXPECT_EQ(pin.enteredCount(), 1);
  // "⌫" clears the message too, also on an empty entry.
  type(pin, "111");
  // The "2" from before was still in the entry, so the third "1" was its fourth digit and 2111 was
  // checked and refused.
  EXPECT_TRUE(pin.wrongPin());
  type(pin, "\u232B");
  EXPECT_FALSE(pin.wrongPin());
  EXPECT_EQ(pin.enteredCount(), 0);
  // No limit on attempts.
  for (int i = 0; i < 5; ++i) type(pin, "9999");
  // Each refusal emptied the entry, so these four digits stand alone and are checked as 2580.
  type(pin, "2580");
  ASSERT_EQ(finished.size(), 1);
  EXPECT_EQ(finished[0][0], QVariant(true));
}

TEST(TvPinDialog, CancelOrBackAnswerFalseAndDigitKeysRepeatsAndReleasesDoNothing) {
  // 0 stands for the cancel key on the pad, which is reached with arrows; the other two are real
  // keys sent directly.
  for (int close : {0, int(Qt::Key_Escape), int(Qt::Key_Back)}) {
    TvPinDialogState pin;
    // Accepts whatever is typed, so a false answer can only come from closing the dialog.
    pin.setChecker([](const QString&) { return true; });
    QSignalSpy finished(&pin, &TvPinPadState::finished);
    // The remote's digits type nothing; repeats and releases act on nothing; all are taken.
    EXPECT_TRUE(down(pin, Qt::Key_1));
    EXPECT_TRUE(send(pin, KeyKind::repeat, Qt::Key_Select));
    EXPECT_TRUE(send(pin, KeyKind::up, Qt::Key_Up));
    EXPECT_EQ(pin.enteredCount(), 0);
    // Still on "0": the released Up did not move it.
    EXPECT_EQ(pin.focusedKey(), 10);
    if (close == 0)
      type(pin, "\u2715");
    else
      down(pin, close);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0][0], QVariant(false));
  }
}

// The check runs on the fourth digit and the entry is then emptied, so 1234 is compared with 12345
// and refused, and the 5 begins the next entry.
TEST(TvPinDialog, AnExpectedPinOfOtherThanFourDigitsCanNeverBeTyped) {
  TvPinDialogState pin;
  pin.setChecker([](const QString& typed) { return typed == "12345"; });
  QSignalSpy finished(&pin, &TvPinPadState::finished);
  type(pin, "1234");
  EXPECT_TRUE(pin.wrongPin());
  type(pin, "5");
  EXPECT_EQ(pin.enteredCount(), 1) << "the fifth digit starts a new entry";
  EXPECT_EQ(finished.size(), 0);
}

TEST(TvPinSetupDialog, TwoEqualEntriesGiveThePin) {
  TvPinSetupDialogState setup;
  QSignalSpy finished(&setup, &TvPinPadState::finished);
  type(setup, "1397");
  // The first entry is only remembered and the dots are emptied for the confirmation; the checks
  // after the second entry show that it alone gives an answer.
  EXPECT_EQ(setup.step(), 1);
  EXPECT_EQ(setup.enteredCount(), 0);
  type(setup, "1397");
  ASSERT_EQ(finished.size(), 1);
  EXPECT_EQ(finished[0][0], QVariant(QString("1397")));
}

TEST(TvPinSetupDialog, DifferentEntriesStartBothAgainAndCancelOnTheSecondStepGoesBack) {
  TvPinSetupDialogState setup;
  QSignalSpy finished(&setup, &TvPinPadState::finished);
  type(setup, "1111");
  // Compared with the remembered 1111 on its fourth digit. The difference drops both entries and
  // returns to step 0.
  type(setup, "2222");
  EXPECT_EQ(setup.step(), 0);
  EXPECT_TRUE(setup.mismatch());
  type(setup, "3");
  EXPECT_FALSE(setup.mismatch());
  // Joins the "3" typed above to make 3333, a complete first entry, which is what brings up the
  // confirmation.
  type(setup, "333");
  EXPECT_EQ(setup.step(), 1);
  type(setup, "\u2715");
  EXPECT_EQ(setup.step(), 0);
  EXPECT_EQ(setup.enteredCount(), 0);
  EXPECT_EQ(finished.size(), 0) << "cancel on the confirmation does not close";
  type(setup, "\u2715");
  ASSERT_EQ(finished.size(), 1);
  // Cancelling gives an invalid QVariant, which the asking page can tell apart from any PIN
  // string.
  EXPECT_FALSE(finished[0][0].isValid());
}

TEST(TvPinSetupDialog, BackOnTheSecondStepClosesWithNothing) {
  TvPinSetupDialogState setup;
  QSignalSpy finished(&setup, &TvPinPadState::finished);
  type(setup, "4444");
  // Unlike the cancel key in the test above, Back closes from the confirmation as well, with the
  // first entry already typed.
  down(setup, Qt::Key_Back);
  ASSERT_EQ(finished.size(), 1);
  EXPECT_FALSE(finished[0][0].isValid());
}

struct ChoiceCase {
  const char* name;
  // Has to end with the key that closes the dialog, since exactly one answer is expected.
  std::vector<int> keys;
  bool answer;
};

class ParentalChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ParentalChoice, Answers) {
  TvParentalChoiceState choice;
  QSignalSpy finished(&choice, &TvParentalChoiceState::finished);
  // Each key must be taken, also those that change nothing, such as the digit in digitsDoNothing.
  for (int k : GetParam().keys) EXPECT_TRUE(down(choice, k));
  ASSERT_EQ(finished.size(), 1);
  EXPECT_EQ(finished[0][0], QVariant(GetParam().answer));
}

// The focus starts on yes, and Left and Right both flip it. One move in either direction therefore
// means no, and two moves mean yes again. Back answers no without looking at the focus.
INSTANTIATE_TEST_SUITE_P(
    Parental, ParentalChoice,
    ::testing::Values(ChoiceCase{"okAtOnceIsYes", {Qt::Key_Return}, true},
                      ChoiceCase{"leftThenOkIsNo", {Qt::Key_Left, Qt::Key_Select}, false},
                      ChoiceCase{"rightAlsoMovesToNo", {Qt::Key_Right, Qt::Key_Select}, false},
                      ChoiceCase{"twoMovesBackToYes", {Qt::Key_Right, Qt::Key_Left, Qt::Key_Select}, true},
                      ChoiceCase{"digitsDoNothing", {Qt::Key_5, Qt::Key_Select}, true},
                      ChoiceCase{"backIsNo", {Qt::Key_Back}, false},
                      ChoiceCase{"escapeIsNo", {Qt::Key_Escape}, false}),
    [](const auto& info) { return std::string(info.param.name); });

class PinThroughServices : public ::testing::Test, public ui::test::ScreenFixture {};

TEST_F(PinThroughServices, TheStoredPinUnlocksAndTheFallbackDoesNotStandInForIt) {
  storePin("4321");
  start();
  // Waits until the stored PIN has been read. Before that no PIN would be accepted, and the right
  // one would fail too.
  runTask(ref().notifier(core::parentalPinProvider).loaded());
  services->setPinDialog("TvPinDialog");
  // The task stays open until the dialog host gets an answer, so it is kept and awaited at the
  // end.
  auto asked = services->askPin();
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "TvPinDialog"; }));
  TvPinDialogState pin;
  pin.setServices(services.get());
  QSignalSpy finished(&pin, &TvPinPadState::finished);
  // With no checker set, this goes through checkPin of the services. The refusal shows that only
  // the stored PIN counts once it is known.
  type(pin, "7294");
  EXPECT_TRUE(pin.wrongPin());
  type(pin, "4321");
  ASSERT_EQ(finished.size(), 1);
  EXPECT_EQ(finished[0][0], QVariant(true));
  // This dialog object is not connected to the host, so the test passes the answer on by hand, as
  // the window would.
  services->dialogs().answer(services->dialogs().lastId(), true);
  EXPECT_TRUE(runTask(std::move(asked)));
}

TEST_F(PinThroughServices, NoPinUnlocksWhileTheStoredOneIsUnknown) {
  // Set before start() so that already the first read of the PIN fails; the throw expected below
  // confirms that it did.
  secrets->failing = true;
  start();
  EXPECT_ANY_THROW(runTask(ref().notifier(core::parentalPinProvider).loaded()));
  services->setPinDialog("TvPinDialog");
  auto asked = services->askPin();
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "TvPinDialog"; }));
  TvPinDialogState pin;
  pin.setServices(services.get());
  QSignalSpy finished(&pin, &TvPinPadState::finished);
  // Each wrong guess empties the entry, so all three are checked as full four-digit PINs on the
  // same dialog.
  for (const char* guess : {"7294", "0000", "4321"}) {
    type(pin, guess);
    EXPECT_TRUE(pin.wrongPin()) << guess;
  }
  // Refused guesses leave the dialog open and unanswered. Only the false given to the host below
  // ends the question.
  EXPECT_EQ(finished.size(), 0);
  services->dialogs().answer(services->dialogs().lastId(), false);
  EXPECT_FALSE(runTask(std::move(asked)));
}

}  // namespace
}  // namespace oskelu::tv
