#pragma once
// Test support: keys sent through the X server (XTest) as a keyboard or a remote sends
// them. A key held down here repeats by the server's own auto-repeat, with the timing and
// the event pairs of a real held key, where Qt key events come with the repeat flag
// already set. Needs the case's own X display (RUN_ISOLATED_ON_DISPLAY) with the keyboard
// focus on the program's window.
#include <Qt>

namespace oskelu::app::test {

// Key down or key up of `key` on the current display; false when it cannot be sent (no
// display, no XTest, or a key without a key code there).
bool xKeyDown(Qt::Key key);
bool xKeyUp(Qt::Key key);
// A short press: the key-down, and its key-up `heldMs` later by the server's clock, so
// that a sender held up meanwhile cannot hold the key long enough for it to repeat.
bool xKeyPress(Qt::Key key, int heldMs);
// The server's auto-repeat switched on: the first repeat `delayMs` after the press, then
// `perSecond` repeats a second.
bool xAutoRepeat(int delayMs, int perSecond);
// Asks every top-level window titled `title` to close (WM_DELETE_WINDOW), as a window
// manager does when its close button is clicked; false when none was found.
bool xCloseWindow(const char* title);

}  // namespace oskelu::app::test
