// The on-screen keyboard: its layouts, the focus walk, the shift cycle, what each key
// types, the keys of a physical keyboard, and the page's round trip through the
// window's navigator, on its own and behind an edit field.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "features/tv/forms/tv_edit_field.h"
#include "features/tv/forms/tv_keyboard.h"
#include "features/tv/keys/tv_keys.h"
#include "features/ui/screen_test_support.h"

namespace oskelu::tv {
namespace {

using namespace testing_support;
using Kind = TvKeyboardState::Kind;

// Sends one key-down through key(), with the text a physical keyboard would deliver; the result
// says whether the keyboard took the key.
bool down(TvKeyboardState& kb, int key, const QString& text = {}) { return kb.key(int(KeyKind::down), key, text); }

// Where a character key sits.
std::pair<int, int> find(const TvKeyboardState& kb, QChar c) {
  // The match is case-sensitive and the tests look letters up in lower case even while shift is
  // on: shift changes what a key types, not the text stored in the layout.
  for (size_t r = 0; r < kb.keys().size(); ++r)
    for (size_t k = 0; k < kb.keys()[r].size(); ++k)
      if (kb.keys()[r][k].kind == Kind::character && kb.keys()[r][k].text == QString(c)) return {int(r), int(k)};
  // press() hands this pair to activate() unchecked, so a test should name only characters its
  // layout holds; a numeric keyboard, for instance, has no letters.
  return {-1, -1};
}
std::pair<int, int> find(const TvKeyboardState& kb, Kind kind) {
  // Only the last row is searched, because the layouts keep shift, space, back and done together
  // there.
  const auto& control = kb.keys().back();
  for (size_t k = 0; k < control.size(); ++k)
    if (control[k].kind == kind) return {int(kb.keys().size()) - 1, int(k)};
  return {-1, -1};
}
// Goes through activate(), the path of a tap, so the focus stays put; tests of the focus walk send
// arrow keys with down() instead.
void press(TvKeyboardState& kb, QChar c) {
  const auto [r, k] = find(kb, c);
  kb.activate(r, k);
}
void press(TvKeyboardState& kb, Kind kind) {
  const auto [r, k] = find(kb, kind);
  kb.activate(r, k);
}
QString focusedText(const TvKeyboardState& kb) {
  const auto& t = kb.keys()[size_t(kb.focusRow())][size_t(kb.focusColumn())];
  // Indexed by the numeric value of Kind, so the order must follow the enum: done is 4 and gives
  // "done". Slot 0 is only a filler, since character keys return their own text.
  static const char* const kNames[] = {"", "shift", "space", "back", "done"};
  return t.kind == Kind::character ? t.text : QString::fromLatin1(kNames[int(t.kind)]);
}

TEST(TvKeyboard, TheFullLayoutHasFiveCharacterRowsAndTheControlRow) {
  const auto layout = TvKeyboardState::layout(false);
  ASSERT_EQ(layout.size(), 6u);
  QStringList rows;
  // Stops one row short of the end: the control row is checked key by key further down.
  for (size_t r = 0; r + 1 < layout.size(); ++r) {
    QString row;
    for (const auto& t : layout[r]) row += t.text;
    rows << row;
  }
  // Joining the texts pins both the order and the length of each row: 10, 10, 9, 7 and 10 keys.
  // The focus walk test depends on these lengths for its clamping.
  EXPECT_EQ(rows, (QStringList{"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm", "./:-_@?=&%"}));
  const auto& control = layout.back();
  // An ASSERT rather than an EXPECT, since the lines below index four keys and must not run on a
  // shorter row.
  ASSERT_EQ(control.size(), 4u);
  EXPECT_EQ(control[0].kind, Kind::shift);
  EXPECT_TRUE(control[0].wide);
  EXPECT_EQ(control[1].kind, Kind::space);
  EXPECT_EQ(control[1].weight, 3);
  EXPECT_FALSE(control[1].wide);
  EXPECT_EQ(control[2].kind, Kind::back);
  EXPECT_TRUE(control[2].wide);
  EXPECT_EQ(control[3].kind, Kind::done);
  EXPECT_TRUE(control[3].wide && control[3].accent);
  for (size_t r = 0; r + 1 < layout.size(); ++r)
    for (const auto& t : layout[r]) EXPECT_TRUE(!t.wide && t.weight == 1 && !t.accent);
}

TEST(TvKeyboard, NumberAndPhoneKeyboardsHaveTheDigitsAndTheControlRow) {
  for (auto type : {TvKeyboardState::Number, TvKeyboardState::Phone}) EXPECT_TRUE(TvKeyboardState::isNumeric(type));
  for (auto type : {TvKeyboardState::Text, TvKeyboardState::Url, TvKeyboardState::Email})
    EXPECT_FALSE(TvKeyboardState::isNumeric(type));
  TvKeyboardState kb("", "PIN", true, false);
  // With just two rows, a step up and a step down both land on the other row, which is what the
  // moves below rely on.
  ASSERT_EQ(kb.keys().size(), 2u);
  EXPECT_EQ(kb.keys()[0].size(), 10u);
  // Up and Down alternate between the two rows.
  down(kb, Qt::Key_Down);
  EXPECT_EQ(kb.focusRow(), 1);
  down(kb, Qt::Key_Down);
  EXPECT_EQ(kb.focusRow(), 0);
  down(kb, Qt::Key_Up);
  EXPECT_EQ(kb.focusRow(), 1);
}

TEST(TvKeyboard, OpensOnTheFirstKeyAndWalksRowsWithTheColumnClampedAndWrapping) {
  TvKeyboardState kb("", "", false, false);
  EXPECT_EQ(focusedText(kb), "1");
  // From column 0 this wraps to column 9, the "0" at the end of the ten digits; the row does not
  // change.
  down(kb, Qt::Key_Left);
  EXPECT_EQ(focusedText(kb), "0") << "Left from the first key wraps to the last of the row";
  down(kb, Qt::Key_Right);
  EXPECT_EQ(focusedText(kb), "1") << "Right from the last key wraps to the first";
  down(kb, Qt::Key_Left);
  down(kb, Qt::Key_Down);
  // The second Left put the focus on column 9 again, and the letter row below also has ten keys,
  // so nothing is clamped yet.
  EXPECT_EQ(focusedText(kb), "p");
  // Each step continues from the clamped column, not the one it started with.
  down(kb, Qt::Key_Down);
  // This row has nine keys, so column 9 is clamped to 8.
  EXPECT_EQ(focusedText(kb), "l");
  down(kb, Qt::Key_Down);
  // Seven keys here: column 8 becomes 6.
  EXPECT_EQ(focusedText(kb), "m");
  down(kb, Qt::Key_Down);
  // The symbol row has ten keys again, but the column stays at 6, which is "?". Had the original
  // column 9 been remembered, this would be "%".
  EXPECT_EQ(focusedText(kb), "?");
  down(kb, Qt::Key_Down);
  // Four keys in the control row: column 6 is clamped to 3.
  EXPECT_EQ(focusedText(kb), "done");
  down(kb, Qt::Key_Down);
  // Column 3 survives the wrap to the top row, where it holds the "4".
  EXPECT_EQ(focusedText(kb), "4") << "Down from the control row wraps to the top row";
  down(kb, Qt::Key_Up);
  EXPECT_EQ(focusedText(kb), "done") << "Up from the top row wraps to the control row";
  down(kb, Qt::Key_Right);
  EXPECT_EQ(focusedText(kb), "shift");
  down(kb, Qt::Key_Left);
  EXPECT_EQ(focusedText(kb), "done") << "Left from Shift wraps to Done";
}

TEST(TvKeyboard, OkAndArrowsActOnKeyDownAndRepeatOnlyAndAreAlwaysTaken) {
  TvKeyboardState kb("", "", false, false);
  // The focus starts on "1", so the key-down and the repeat each type one digit and the key-up
  // adds none, giving "11".
  EXPECT_TRUE(kb.key(int(KeyKind::down), Qt::Key_Select));
  EXPECT_TRUE(kb.key(int(KeyKind::repeat), Qt::Key_Return));
  EXPECT_FALSE(kb.key(int(KeyKind::up), Qt::Key_Select)) << "a key-up is not read";
  EXPECT_EQ(kb.text(), "11");
  EXPECT_TRUE(kb.key(int(KeyKind::repeat), Qt::Key_Right));
  EXPECT_EQ(focusedText(kb), "2");
  EXPECT_FALSE(kb.key(int(KeyKind::up), Qt::Key_Right));
  EXPECT_EQ(focusedText(kb), "2");
}

TEST(TvKeyboard, ShiftTypesOneCapitalTwiceLocksAThirdTimeUnlocks) {
  TvKeyboardState kb("", "", false, false);
  // A single shift covers just the next key: "a" comes out as "A", and "b" is already lower case.
  press(kb, Kind::shift);
  press(kb, 'a');
  press(kb, 'b');
  EXPECT_EQ(kb.text(), "Ab");
  // The first shift arms the one-shot, the second turns it into the lock. The two flags exclude
  // each other, so shift() reads false while capsLock() is true.
  press(kb, Kind::shift);
  press(kb, Kind::shift);
  EXPECT_TRUE(kb.capsLock());
  EXPECT_FALSE(kb.shift());
  press(kb, 'a');
  press(kb, 'b');
  EXPECT_EQ(kb.text(), "AbAB");
  // From the lock, one more shift goes back to plain lower case rather than to the one-shot.
  press(kb, Kind::shift);
  EXPECT_FALSE(kb.capsLock() || kb.shift());
  press(kb, 'c');
  EXPECT_EQ(kb.text(), "AbABc");
}

TEST(TvKeyboard, ASpaceOrASymbolUsesUpTheOneShotShiftAndIsTypedUnchanged) {
  TvKeyboardState kb("", "", false, false);
  press(kb, Kind::shift);
  // The space consumes the shift, so the "a" after it stays lower case; the "@" below does the
  // same to the "b".
  press(kb, Kind::space);
  press(kb, 'a');
  EXPECT_EQ(kb.text(), " a");
  press(kb, Kind::shift);
  press(kb, '@');
  press(kb, 'b');
  // Two presses set the lock this time, which leaves digits and symbols as they are too.
  press(kb, Kind::shift);
  press(kb, Kind::shift);
  press(kb, '7');
  press(kb, '%');
  EXPECT_EQ(kb.text(), " a@b7%");
}

TEST(TvKeyboard, BackspaceRemovesOneCharacterAndNothingFromAnEmptyText) {
  TvKeyboardState kb("ab", "", false, false);
  press(kb, Kind::back);
  EXPECT_EQ(kb.text(), "a");
  press(kb, Kind::back);
  // The text is already empty at this second press, which must change nothing.
  press(kb, Kind::back);
  EXPECT_EQ(kb.text(), "");
  // An emoji (two UTF-16 units) goes whole: half of it would be a broken character.
  TvKeyboardState emoji(QString::fromUtf8("TV \xF0\x9F\x93\xBA"), "", false, false);
  press(emoji, Kind::back);
  EXPECT_EQ(emoji.text(), "TV ");
}

TEST(TvKeyboard, ObscuredTextShowsOneBulletPerCharacterAndAnEmptyLineKeepsItsHeight) {
  TvKeyboardState secret("hunter", "", false, true);
  press(secret, Kind::back);
  // Six letters less the one removed leave five bullets, so the line follows the real text as it
  // is edited.
  EXPECT_EQ(secret.shownText(), QString(5, QChar(0x2022)));
  TvKeyboardState empty("", "", false, true);
  // A single space rather than an empty string, also when the text is obscured.
  EXPECT_EQ(empty.shownText(), " ");
  TvKeyboardState plain("abc", "", false, false);
  EXPECT_EQ(plain.shownText(), "abc");
}

TEST(TvKeyboard, APhysicalKeyboardTypesAndLeavesTheFocusOnDone) {
  TvKeyboardState kb("", "", false, false);
  // Arms the on-screen shift first, to show that a physical "h" is not capitalised by it and yet
  // uses it up.
  press(kb, Kind::shift);
  EXPECT_TRUE(down(kb, Qt::Key_H, "h"));
  EXPECT_TRUE(down(kb, Qt::Key_Colon, ":"));
  EXPECT_TRUE(down(kb, Qt::Key_2, "2"));
  // Backspace arrives with the text "\b" but is handled as a deletion: it removes the "2" and
  // inserts nothing.
  EXPECT_TRUE(down(kb, Qt::Key_Backspace, "\b"));
  EXPECT_EQ(kb.text(), "h:") << "typed as given; the on-screen shift is used up";
  EXPECT_FALSE(kb.shift());
  EXPECT_EQ(focusedText(kb), "done");
  EXPECT_FALSE(down(kb, Qt::Key_Tab, "\t")) << "not a character";
  QSignalSpy closed(&kb, &TvKeyboardState::closed);
  // Return is OK on the focused key. It submits here because physical typing moved the focus to
  // Done; on the initial focus it would have typed a "1".
  EXPECT_TRUE(down(kb, Qt::Key_Return));
  ASSERT_EQ(closed.size(), 1);
  EXPECT_EQ(closed[0][0].toBool(), true);
  EXPECT_EQ(closed[0][1].toString(), "h:");
}

TEST(TvKeyboard, EscapeAndGoBackCloseWithNothingOnceAndLaterKeysAreIgnored) {
  // Both key codes mean Back, and each gets a fresh keyboard because a closed one stays closed.
  for (int back : {Qt::Key_Escape, Qt::Key_Back}) {
    TvKeyboardState kb("kept", "", false, false);
    QSignalSpy closed(&kb, &TvKeyboardState::closed);
    EXPECT_FALSE(kb.key(int(KeyKind::repeat), back)) << "Back acts on key-down only";
    EXPECT_TRUE(down(kb, back));
    // The second Back is still taken, though the keyboard has finished; it must not emit closed
    // again, and neither must the Done after it.
    EXPECT_TRUE(down(kb, back));
    press(kb, Kind::done);
    ASSERT_EQ(closed.size(), 1);
    EXPECT_FALSE(closed[0][0].toBool());
  }
}

class KeyboardPage : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  KeyboardPage() { start(); }
  ui::Navigator& nav() { return services->navigator(); }
  // Reads the state object out of the topmost page's properties. It gives null when that page has
  // no "keyboard" entry, so the tests check the pointer before the first use.
  TvKeyboardState* keyboard() {
    const QVariantMap props = nav().data(nav().index(nav().depth() - 1), ui::Navigator::PropsRole).toMap();
    return qobject_cast<TvKeyboardState*>(props.value("keyboard").value<QObject*>());
  }
};

TEST_F(KeyboardPage, IsPushedNotOpaqueAndDoneGivesTheTextAndClosesIt) {
  // The task starts running at the call and stops at its first real wait, so the page is already
  // pushed when the next line looks at it.
  auto task = showTvKeyboard(services.get(), "ab", "Name", {TvKeyboardState::Url});
  ASSERT_EQ(nav().top(), kTvKeyboardRoute);
  EXPECT_TRUE(nav().isShown(0)) << "the page beneath stays visible";
  TvKeyboardState* kb = keyboard();
  ASSERT_NE(kb, nullptr);
  EXPECT_EQ(kb->title(), "Name");
  EXPECT_EQ(kb->text(), "ab");
  EXPECT_FALSE(kb->numeric());
  // Typed after the initial "ab", which gives the "abc" expected below.
  press(*kb, 'c');
  press(*kb, Kind::done);
  const std::optional<QString> text = runTask(std::move(task));
  EXPECT_EQ(text, QString("abc"));
  EXPECT_EQ(nav().depth(), 1);
}

TEST_F(KeyboardPage, BackOrAPopFromElsewhereGivesNothing) {
  auto task = showTvKeyboard(services.get(), "ab", "Name", {TvKeyboardState::Number, true});
  ASSERT_NE(keyboard(), nullptr);
  EXPECT_TRUE(keyboard()->numeric());
  EXPECT_TRUE(keyboard()->obscure());
  down(*keyboard(), Qt::Key_Escape);
  EXPECT_EQ(runTask(std::move(task)), std::nullopt);
  EXPECT_EQ(nav().depth(), 1);

  // The page is taken away without closed being emitted by a key, and the task must still end
  // instead of waiting forever.
  auto popped = showTvKeyboard(services.get(), "", "Name");
  nav().pop();
  EXPECT_EQ(runTask(std::move(popped)), std::nullopt);
}

TEST_F(KeyboardPage, AnEditFieldWritesTheTextBackRunsItsCallbackAndTakesTheFocusBack) {
  TvTextHolder holder;
  holder.setText("old");
  TvEditFieldState field;
  field.setServices(services.get());
  field.setHolder(&holder);
  QSignalSpy edited(&field, &TvEditFieldState::edited);
  QSignalSpy returned(&field, &TvEditFieldState::returned);

  // Back: the text stays, no callback, the focus comes back.
  field.openKeyboard("Label", TvKeyboardState::Text, false);
  ASSERT_NE(keyboard(), nullptr);
  EXPECT_EQ(keyboard()->title(), "Label");
  EXPECT_EQ(keyboard()->text(), "old");
  // A second call while the keyboard is open is ignored: the depth stays at 2, the base page plus
  // one keyboard.
  field.openKeyboard("Label", TvKeyboardState::Text, false);
  EXPECT_EQ(nav().depth(), 2) << "one keyboard at a time";
  down(*keyboard(), Qt::Key_Back);
  // Waits for returned, which comes on Back and on Done alike; edited and the holder are only
  // looked at after it.
  ASSERT_TRUE(waitUntil([&] { return returned.size() == 1; }));
  EXPECT_EQ(holder.text(), "old");
  EXPECT_EQ(edited.size(), 0);

  // Done with the text unchanged still writes it back and runs the callback.
  field.openKeyboard("Label", TvKeyboardState::Text, false);
  press(*keyboard(), Kind::done);
  ASSERT_TRUE(waitUntil([&] { return returned.size() == 2; }));
  // The spies count across the whole test, so this is the first edit in two rounds.
  EXPECT_EQ(edited.size(), 1);

  field.openKeyboard("Label", TvKeyboardState::Text, false);
  TvKeyboardState* kb = keyboard();
  // Three deletions clear "old" before the new text is typed with a one-shot shift, giving "Ab".
  press(*kb, Kind::back);
  press(*kb, Kind::back);
  press(*kb, Kind::back);
  press(*kb, Kind::shift);
  press(*kb, 'a');
  press(*kb, 'b');
  press(*kb, Kind::done);
  ASSERT_TRUE(waitUntil([&] { return returned.size() == 3; }));
  EXPECT_EQ(holder.text(), "Ab");
  // Three rounds, two edits: the round closed with Back added none.
  EXPECT_EQ(edited.size(), 2);
  EXPECT_EQ(nav().depth(), 1);
}

TEST_F(KeyboardPage, AFieldThatWentWhileTheKeyboardWasOpenIsLeftAlone) {
  // Declared before the field and outliving it, so its text can still be read once the field is
  // gone.
  TvTextHolder holder;
  auto field = std::make_unique<TvEditFieldState>();
  field->setServices(services.get());
  field->setHolder(&holder);
  field->openKeyboard("Label", TvKeyboardState::Text, false);
  TvKeyboardState* kb = keyboard();
  ASSERT_NE(kb, nullptr);
  // Destroys the field while its keyboard is open. The page and its state do not belong to the
  // field, so kb stays usable below.
  field.reset();
  press(*kb, 'q');
  press(*kb, Kind::done);
  // No field is left to emit returned, so the end is seen by the page leaving the navigator.
  ASSERT_TRUE(waitUntil([&] { return nav().depth() == 1; }));
  EXPECT_EQ(holder.text(), "");
}

}  // namespace
}  // namespace oskelu::tv
