#pragma once
// The key rules as QML sees them (singleton TvKeys of Oskelu.Tv): the kinds, the key
// sets, and the directional focus move for arrows that no control took.
//
//   Keys.onPressed: (e) => e.accepted = TvKeys.isOk(e.key) && !e.isAutoRepeat && act()
#include <QObject>

class QQuickItem;

namespace oskelu::tv {

class TvKeysObject : public QObject {
  Q_OBJECT

 public:
  // The same order as KeyKind.
  enum Kind { Down, Repeat, Up, Dropped };
  Q_ENUM(Kind)

  using QObject::QObject;

  Q_INVOKABLE static int kind(bool isPress, bool isAutoRepeat);
  Q_INVOKABLE static bool isOk(int key);
  Q_INVOKABLE static bool isBack(int key);
  Q_INVOKABLE static bool isArrow(int key);
  // 0..9, or -1.
  Q_INVOKABLE static int digit(int key);
  // Moves the focus within `scope` in the arrow's direction; false when `key` is not an
  // arrow or nothing lies that way.
  Q_INVOKABLE static bool moveFocus(QQuickItem* scope, int key);
};

void registerKeyTypes();

}  // namespace oskelu::tv
