/*
 * Drives an X display from a test: key events, auto-repeat settings and close requests all travel
 * over the one connection that display() keeps. A Qt key becomes a keysym, then a key code of the
 * current keyboard mapping, and a miss at either step makes the sender return false before
 * anything goes out.
 */
#include "app/x_keys.h"

#include <QByteArray>
#include <QtGlobal>

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace oskelu::app::test {

namespace {

// One connection for the process, opened anew when the display changes.
Display* display() {
  static Display* d = nullptr;
  static QByteArray openedOn;
  const QByteArray name = qgetenv("DISPLAY");
  // After a failed open `d` stays null, so the next call tries again even under the same name.
  if (d && name == openedOn) return d;
  if (d) XCloseDisplay(d);
  d = name.isEmpty() ? nullptr : XOpenDisplay(name.constData());
  openedOn = name;
  int event = 0, error = 0, major = 0, minor = 0;
  if (d && !XTestQueryExtension(d, &event, &error, &major, &minor)) {
    XCloseDisplay(d);
    d = nullptr;
  }
  return d;
}

KeySym keySym(Qt::Key key) {
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return XK_0 + (key - Qt::Key_0);
  // Letters take the unshifted keysym: Qt::Key_C is XK_a + 2, XK_c.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return XK_a + (key - Qt::Key_A);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return XK_F1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Up: return XK_Up;
    case Qt::Key_Down: return XK_Down;
    case Qt::Key_Left: return XK_Left;
    case Qt::Key_Right: return XK_Right;
    case Qt::Key_Return: return XK_Return;
    case Qt::Key_Enter: return XK_KP_Enter;
    case Qt::Key_Escape: return XK_Escape;
    case Qt::Key_Space: return XK_space;
    case Qt::Key_Menu: return XK_Menu;
    case Qt::Key_Back: return XF86XK_Back;
    default: return NoSymbol;
  }
}

KeyCode keyCode(Display* d, Qt::Key key) {
  const KeySym sym = keySym(key);
  // XKeysymToKeycode also gives 0 for a keysym the keyboard lacks, so callers test for 0 alone.
  return sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
}

bool sendKey(Qt::Key key, bool down) {
  Display* d = display();
  const KeyCode code = d ? keyCode(d, key) : 0;
  if (code == 0) return false;
  const bool sent = XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
  // Waits until the server has processed the event, so it has taken effect before the caller goes
  // on.
  XSync(d, False);
  return sent;
}

}  // namespace

bool xKeyDown(Qt::Key key) { return sendKey(key, true); }
bool xKeyUp(Qt::Key key) { return sendKey(key, false); }

bool xKeyPress(Qt::Key key, int heldMs) {
  Display* d = display();
  const KeyCode code = d ? keyCode(d, key) : 0;
  if (code == 0) return false;
  // The server holds back the release (and this connection) for the delay it is given.
  const bool sent = XTestFakeKeyEvent(d, code, True, CurrentTime) &&
                    XTestFakeKeyEvent(d, code, False, static_cast<unsigned long>(heldMs));
  // Returns only once the delayed release is processed, so the call blocks for about `heldMs`.
  XSync(d, False);
  return sent;
}

bool xAutoRepeat(int delayMs, int perSecond) {
  Display* d = display();
  if (!d || perSecond <= 0) return false;
  XAutoRepeatOn(d);
  // The server takes an interval, not a rate: 30 a second becomes 1000 / 30 = 33 ms.
  const bool set = XkbSetAutoRepeatRate(d, XkbUseCoreKbd, unsigned(delayMs), unsigned(1000 / perSecond));
  XSync(d, False);
  return set;
}

bool xCloseWindow(const char* title) {
  Display* d = display();
  if (!d) return false;
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return false;
  bool sent = false;
  for (unsigned int i = 0; i < count; ++i) {
    char* name = nullptr;
    // Windows without a WM_NAME are passed over.
    if (!XFetchName(d, children[i], &name) || !name) continue;
    const bool match = qstrcmp(name, title) == 0;
    XFree(name);
    if (!match) continue;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = children[i];
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(deleteWindow);
    e.xclient.data.l[1] = CurrentTime;
    // `|| sent` comes last so that every match gets its message and one success is kept.
    sent = XSendEvent(d, children[i], False, NoEventMask, &e) != 0 || sent;
  }
  if (children) XFree(children);
  XFlush(d);
  return sent;
}

}  // namespace oskelu::app::test
