// For the ten-foot view tests: the TV types as the program registers them, and KeyDriver
// (Oskelu.Testing), which sends key events as the window system does, auto-repeat
// included: QML's TestCase cannot mark an event as auto-repeated.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "features/tv/tv_types.h"

namespace {

class KeyDriver : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  Q_INVOKABLE void press(QQuickItem* item, int key, bool autoRepeat = false) {
    send(item, QEvent::KeyPress, key, autoRepeat);
  }
  Q_INVOKABLE void release(QQuickItem* item, int key, bool autoRepeat = false) {
    send(item, QEvent::KeyRelease, key, autoRepeat);
  }
  // A key held down: the press, then `repeats` auto-repeated release and press pairs
  // (as X11 sends them), then the release.
  Q_INVOKABLE void hold(QQuickItem* item, int key, int repeats) {
    press(item, key);
    for (int i = 0; i < repeats; ++i) {
      release(item, key, true);
      press(item, key, true);
    }
    release(item, key);
  }

 private:
  static void send(QQuickItem* item, QEvent::Type type, int key, bool autoRepeat) {
    if (!item || !item->window()) return;
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QGuiApplication::sendEvent(item->window(), &event);
  }
};

void registerForViewTests() {
  oskelu::tv::registerTvQmlTypes();
  qmlRegisterSingletonType<KeyDriver>("Oskelu.Testing", 1, 0, "KeyDriver",
                                      [](QQmlEngine*, QJSEngine*) -> QObject* { return new KeyDriver; });
}
Q_CONSTRUCTOR_FUNCTION(registerForViewTests)

}  // namespace

#include "tv_view_test_support.moc"
