#pragma once
// Key repeats told from presses, once, before any screen sees a key. On X11 a held key
// repeats as a release and a press of the same key carrying the same timestamp; Qt flags
// the pair only when the press was already read as the release was handled, so part of
// the repeats arrive as a real release and a new press. Read that way a held arrow zaps
// or seeks at every repeat, and a held OK ends early and begins again.
//
// The rule: a release of a key held down at least kRepeatAfterMs waits for the next key
// event. A press of the same key with the same timestamp makes both a repeat; anything
// else, or kHoldMs without an event, lets the release go as a real one. A press of a key
// that is still down is a repeat as well (platforms that repeat the press alone).
// Shorter presses are never held back: no platform repeats that soon.
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QWindow;

namespace oskelu::tv {

// What a key event carries, kept so that a release held back can be sent later.
struct KeyEventData {
  bool press = true;
  int key = 0;
  quint32 timestamp = 0;  // milliseconds of the window system's clock (X11's wraps)
  bool autoRepeat = false;
  Qt::KeyboardModifiers modifiers;
  QString text;
  quint32 scanCode = 0;
  quint32 virtualKey = 0;
  quint32 nativeModifiers = 0;

  static KeyEventData from(const QKeyEvent& event);
  // The event again, flagged as a repeat or not.
  std::unique_ptr<QKeyEvent> toEvent() const;
};

class KeyRepeatRule {
 public:
  // No platform starts repeating a key sooner after its press.
  static constexpr quint32 kRepeatAfterMs = 100;

  // The events to pass on for one that came in, in order: none while a release is held.
  std::vector<KeyEventData> feed(const KeyEventData& event);
  // The wait for the press after a held release is over: the release, as a real one.
  std::vector<KeyEventData> expire();
  // The window lost the keys: a held release goes out and every key counts as up.
  std::vector<KeyEventData> reset();
  bool holding() const { return held_.has_value(); }

 private:
  struct Down {
    int key;
    quint32 since;
  };
  struct Released {
    KeyEventData event;
    quint32 downSince;
  };
  std::optional<quint32> downSince(int key) const;
  void setDown(int key, quint32 since);
  void setUp(int key);
  std::vector<KeyEventData> flush();

  std::vector<Down> down_;
  std::optional<Released> held_;
  // The last held release that went out as a real one after the wait: a press of it
  // that comes later still is a repeat the window system was slow to send.
  std::optional<Released> expired_;
};

// Applies the rule to every key event of one window, ahead of everything else that
// watches the window (it filters the application's events).
class KeyRepeatFilter : public QObject {
  Q_OBJECT

 public:
  // How long a release waits for its repeat's press; the two are sent together, so
  // this only covers a busy machine's delay in reading the second.
  static constexpr int kHoldMs = 50;

  explicit KeyRepeatFilter(QObject* parent = nullptr);
  ~KeyRepeatFilter() override;

  void setWindow(QWindow* window);
  QWindow* window() const { return window_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void deliver(const std::vector<KeyEventData>& events);

  QPointer<QWindow> window_;
  KeyRepeatRule rule_;
  QTimer hold_;
  const QEvent* forwarding_ = nullptr;  // an event this filter is sending on
};

// The QML face of the filter: put once at the root of the ten-foot interface, it reads
// every key of its window through the rule.
//
//   TvKeyRepeats {}
class TvKeyRepeats : public QQuickItem {
  Q_OBJECT

 public:
  explicit TvKeyRepeats(QQuickItem* parent = nullptr);

 protected:
  void itemChange(ItemChange change, const ItemChangeData& data) override;

 private:
  KeyRepeatFilter filter_;
};

}  // namespace oskelu::tv
