/*
 * Exposes the key rules to QML by forwarding to the plain functions, so QML and C++ decide alike.
 * registerKeyTypes must run before QML that imports the module is loaded.
 */
#include "features/tv/keys/tv_keys_object.h"

#include <QQmlEngine>

#include <mutex>

#include "features/tv/keys/focus_traversal.h"
#include "features/tv/keys/key_catcher.h"
#include "features/tv/keys/key_repeats.h"
#include "features/tv/keys/tv_keys.h"

namespace oskelu::tv {

// kind() passes KeyKind's numbers to QML as they are, so reordering either enum must fail to
// build.
static_assert(int(KeyKind::down) == TvKeysObject::Down && int(KeyKind::repeat) == TvKeysObject::Repeat &&
              int(KeyKind::up) == TvKeysObject::Up && int(KeyKind::dropped) == TvKeysObject::Dropped);

int TvKeysObject::kind(bool isPress, bool isAutoRepeat) { return int(keyKind(isPress, isAutoRepeat)); }
bool TvKeysObject::isOk(int key) { return keyRole(key) == KeyRole::ok; }
bool TvKeysObject::isBack(int key) { return keyRole(key) == KeyRole::back; }
bool TvKeysObject::isArrow(int key) { return directionOf(key).has_value(); }
int TvKeysObject::digit(int key) { return keyDigit(key); }

bool TvKeysObject::moveFocus(QQuickItem* scope, int key) {
  const auto d = directionOf(key);
  // An empty d ends the test before it is read; tv:: is needed because this member hides the free
  // function.
  return d && tv::moveFocus(scope, *d);
}

void registerKeyTypes() {
  static std::once_flag once;
  // Later calls do nothing, from other threads too.
  std::call_once(once, [] {
    qmlRegisterType<TvKeyCatcher>("Oskelu.Tv", 1, 0, "TvKeyCatcher");
    qmlRegisterType<TvKeyRepeats>("Oskelu.Tv", 1, 0, "TvKeyRepeats");
    qmlRegisterSingletonType<TvKeysObject>("Oskelu.Tv", 1, 0, "TvKeys",
                                           [](QQmlEngine*, QJSEngine*) -> QObject* { return new TvKeysObject; });
  });
}

}  // namespace oskelu::tv

#include "moc_tv_keys_object.cpp"
