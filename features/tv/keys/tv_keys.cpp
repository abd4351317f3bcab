/*
 * Maps a key event to its kind, role and digit through plain functions without state. Both
 * classify overloads end in the same three lookups, so callers with an event and callers with bare
 * values get the same answer.
 */
#include "features/tv/keys/tv_keys.h"

#include <QKeyEvent>

namespace oskelu::tv {

KeyKind keyKind(bool isPress, bool isAutoRepeat) {
  if (isPress) return isAutoRepeat ? KeyKind::repeat : KeyKind::down;
  return isAutoRepeat ? KeyKind::dropped : KeyKind::up;
}

// Relies on the ten digit codes being consecutive: Key_7 gives 7, Key_A gives -1.
int keyDigit(int qtKey) { return qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9 ? qtKey - Qt::Key_0 : -1; }

KeyRole keyRole(int qtKey) {
  switch (qtKey) {
    // Enter on the numeric pad is Enter too.
    case Qt::Key_Select:
    case Qt::Key_Return:
    case Qt::Key_Enter: return KeyRole::ok;
    case Qt::Key_Up: return KeyRole::up;
    case Qt::Key_Down: return KeyRole::down;
    case Qt::Key_Left: return KeyRole::left;
    case Qt::Key_Right: return KeyRole::right;
    // Go Back and Browser Back both arrive as Key_Back.
    case Qt::Key_Escape:
    case Qt::Key_Back: return KeyRole::back;
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause: return KeyRole::playPause;
    case Qt::Key_AudioRewind: return KeyRole::rewind;
    case Qt::Key_AudioForward: return KeyRole::fastForward;
    case Qt::Key_Menu:
    case Qt::Key_F4: return KeyRole::favorite;
    // Digits are tested last through keyDigit, so the digit role and a digit of 0 or more go
    // together.
    default: return keyDigit(qtKey) >= 0 ? KeyRole::digit : KeyRole::none;
  }
}

TvKey classify(int qtKey, bool isPress, bool isAutoRepeat) {
  return TvKey{keyKind(isPress, isAutoRepeat), keyRole(qtKey), keyDigit(qtKey), qtKey};
}

TvKey classify(const QKeyEvent& event) {
  return classify(event.key(), event.type() == QEvent::KeyPress, event.isAutoRepeat());
}

}  // namespace oskelu::tv
