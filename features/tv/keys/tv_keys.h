#pragma once
// How the ten-foot interface reads a key: the kind of event (down, repeat, up) and the
// logical key (OK, an arrow, Back, ...). Keys are told by their Qt key code only, never by
// character or scan code, so a remote and a keyboard behave alike.
#include <QtGlobal>

class QKeyEvent;

namespace oskelu::tv {

// The kind of one key event. A release that the window system sends between two
// auto-repeated presses is `dropped`: read as a key-up it would end a held OK early.
enum class KeyKind { down, repeat, up, dropped };

enum class KeyRole { none, ok, up, down, left, right, back, playPause, rewind, fastForward, favorite, digit };

struct TvKey {
  KeyKind kind = KeyKind::dropped;
  KeyRole role = KeyRole::none;
  int digit = -1;  // 0..9 for KeyRole::digit
  int qtKey = 0;

  bool is(KeyRole r) const { return role == r; }
  bool isArrow() const { return role == KeyRole::up || role == KeyRole::down || role == KeyRole::left ||
                                role == KeyRole::right; }
  bool isDown() const { return kind == KeyKind::down; }
  // Down or repeat: what a held key sends.
  bool isPress() const { return kind == KeyKind::down || kind == KeyKind::repeat; }
};

KeyKind keyKind(bool isPress, bool isAutoRepeat);
KeyRole keyRole(int qtKey);
// The digit of a digit key (main row or numpad alike), -1 for any other key.
int keyDigit(int qtKey);
TvKey classify(int qtKey, bool isPress, bool isAutoRepeat);
TvKey classify(const QKeyEvent& event);

}  // namespace oskelu::tv
