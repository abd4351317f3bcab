/*
 * Turns the raw key events of one window into presses, repeats and releases. The application-wide
 * filter copies each event into plain data, feeds it to the rule, and either lets the original
 * through or swallows it and sends what the rule returned. The rule may keep one release back, and
 * a single-shot timer limits that wait. Losing focus or changing windows empties the rule, so no
 * key stays down from before.
 */
#include "features/tv/keys/key_repeats.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>

namespace oskelu::tv {

KeyEventData KeyEventData::from(const QKeyEvent& e) {
  return KeyEventData{e.type() == QEvent::KeyPress,
                      e.key(),
                      quint32(e.timestamp()),
                      e.isAutoRepeat(),
                      e.modifiers(),
                      e.text(),
                      e.nativeScanCode(),
                      e.nativeVirtualKey(),
                      e.nativeModifiers()};
}

std::unique_ptr<QKeyEvent> KeyEventData::toEvent() const {
  auto e = std::make_unique<QKeyEvent>(press ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers, scanCode,
                                       virtualKey, nativeModifiers, text, autoRepeat);
  e->setTimestamp(timestamp);
  return e;
}

namespace {

KeyEventData asRepeat(KeyEventData e) {
  e.autoRepeat = true;
  return e;
}

}  // namespace

std::optional<quint32> KeyRepeatRule::downSince(int key) const {
  const auto it = std::find_if(down_.begin(), down_.end(), [&](const Down& d) { return d.key == key; });
  return it == down_.end() ? std::nullopt : std::optional<quint32>(it->since);
}

void KeyRepeatRule::setDown(int key, quint32 since) {
  setUp(key);
  down_.push_back({key, since});
}

void KeyRepeatRule::setUp(int key) {
  std::erase_if(down_, [&](const Down& d) { return d.key == key; });
}

// Treats the held release as real: the key becomes up, and a copy stays in expired_ so that feed
// can still recognise a late press with the same timestamp.
std::vector<KeyEventData> KeyRepeatRule::flush() {
  if (!held_) return {};
  Released r = *held_;
  held_.reset();
  setUp(r.event.key);
  expired_ = r;
  return {r.event};
}

std::vector<KeyEventData> KeyRepeatRule::feed(const KeyEventData& e) {
  std::vector<KeyEventData> out;
  if (e.press && held_ && held_->event.key == e.key && held_->event.timestamp == e.timestamp) {
    // The pair of one repeat: the key stays down.
    out = {asRepeat(held_->event), asRepeat(e)};
    // The key's entry in down_ is left alone: after a press at 0 and a pair at 660, a release at
    // 700 is still measured from 0 and held as well.
    held_.reset();
    return out;
  }
  out = flush();
  if (e.press) {
    if (e.autoRepeat) {
      out.push_back(e);
    } else if (downSince(e.key)) {
      out.push_back(asRepeat(e));
    } else if (expired_ && expired_->event.key == e.key && expired_->event.timestamp == e.timestamp) {
      // The release already went out as a real one; the press at least stays a repeat.
      setDown(e.key, expired_->downSince);
      out.push_back(asRepeat(e));
    } else {
      setDown(e.key, e.timestamp);
      out.push_back(e);
    }
    expired_.reset();
    return out;
  }
  if (e.autoRepeat) {
    out.push_back(e);
    return out;
  }
  // Pressed at 0xFFFFFFF0 and released at 0x40, the key was down 0x50, or 80 ms, so its release
  // goes out at once; a release without a recorded press does too.
  const auto since = downSince(e.key);
  // Unsigned: the window system's clock wraps.
  if (since && quint32(e.timestamp - *since) >= kRepeatAfterMs) {
    held_ = Released{e, *since};
    return out;
  }
  setUp(e.key);
  out.push_back(e);
  return out;
}

std::vector<KeyEventData> KeyRepeatRule::expire() { return flush(); }

std::vector<KeyEventData> KeyRepeatRule::reset() {
  std::vector<KeyEventData> out = flush();
  down_.clear();
  expired_.reset();
  return out;
}

KeyRepeatFilter::KeyRepeatFilter(QObject* parent) : QObject(parent) {
  hold_.setSingleShot(true);
  hold_.setInterval(kHoldMs);
  connect(&hold_, &QTimer::timeout, this, [this] { deliver(rule_.expire()); });
}

KeyRepeatFilter::~KeyRepeatFilter() { setWindow(nullptr); }

void KeyRepeatFilter::setWindow(QWindow* window) {
  if (window == window_) return;
  hold_.stop();
  // Done while window_ still names the old window, so a held release goes there and not to the new
  // one.
  deliver(rule_.reset());
  if (window_ && !window) QCoreApplication::instance()->removeEventFilter(this);
  // Before any filter of the window itself: application filters come first.
  if (window && !window_ && QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
  window_ = window;
}

bool KeyRepeatFilter::eventFilter(QObject* watched, QEvent* event) {
  // Events sent by deliver come through this application filter again and must not be fed to the
  // rule twice.
  if (watched != window_ || event == forwarding_) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: break;
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
      hold_.stop();
      deliver(rule_.reset());
      return false;
    default: return false;
  }
  const KeyEventData in = KeyEventData::from(*static_cast<QKeyEvent*>(event));
  const std::vector<KeyEventData> out = rule_.feed(in);
  if (rule_.holding())
    hold_.start();
  else
    hold_.stop();
  // Unchanged: the event goes on as it came.
  if (out.size() == 1 && out[0].press == in.press && out[0].autoRepeat == in.autoRepeat &&
      out[0].timestamp == in.timestamp) {
    return false;
  }
  // An empty list also ends here: the original is swallowed and its copy waits in the rule.
  deliver(out);
  return true;
}

void KeyRepeatFilter::deliver(const std::vector<KeyEventData>& events) {
  for (const KeyEventData& e : events) {
    // A receiver may destroy the window midway; the remaining events are then dropped.
    if (!window_) return;
    const std::unique_ptr<QKeyEvent> k = e.toEvent();
    // Handling one event can lead to another deliver, so the outer marker is put back afterwards.
    const QEvent* outer = forwarding_;
    forwarding_ = k.get();
    QCoreApplication::sendEvent(window_, k.get());
    forwarding_ = outer;
  }
}

TvKeyRepeats::TvKeyRepeats(QQuickItem* parent) : QQuickItem(parent) {}

void TvKeyRepeats::itemChange(ItemChange change, const ItemChangeData& data) {
  // The window is null when the item leaves its scene, which takes the filter off.
  if (change == ItemSceneChange) filter_.setWindow(data.window);
  QQuickItem::itemChange(change, data);
}

}  // namespace oskelu::tv

#include "moc_key_repeats.cpp"
