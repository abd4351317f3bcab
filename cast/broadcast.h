#pragma once
// A broadcast stream of events, errors and one end. Listeners get what is added
// after they subscribed, each delivery on a later turn of the event loop and in
// the order added; destroying the subscription stops deliveries at once.
#include <QCoreApplication>
#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace oskelu::cast {

class StreamSubscription {
 public:
  StreamSubscription() = default;
  explicit StreamSubscription(std::shared_ptr<bool> alive) : alive_(std::move(alive)) {}
  StreamSubscription(StreamSubscription&&) noexcept = default;
  StreamSubscription& operator=(StreamSubscription&& o) noexcept {
    cancel();
    alive_ = std::move(o.alive_);
    return *this;
  }
  ~StreamSubscription() { cancel(); }
  void cancel() {
    if (alive_) *alive_ = false;
    alive_.reset();
  }

 private:
  std::shared_ptr<bool> alive_;
};

template <class T>
class Broadcast {
 public:
  [[nodiscard]] StreamSubscription listen(std::function<void(const T&)> onEvent,
                                          std::function<void(const QString&)> onError = {},
                                          std::function<void()> onDone = {}) {
    auto alive = std::make_shared<bool>(true);
    Entry entry{alive, std::move(onEvent), std::move(onError), std::move(onDone)};
    if (closed_) {
      // A listener that comes after the end is told of the end at once.
      deliver(entry, [](const Entry& e) {
        if (e.onDone) e.onDone();
      });
    } else {
      listeners_.push_back(std::move(entry));
    }
    return StreamSubscription(alive);
  }

  void add(const T& event) {
    post([event](const Entry& e) {
      if (e.onEvent) e.onEvent(event);
    });
  }
  void addError(const QString& error) {
    post([error](const Entry& e) {
      if (e.onError) e.onError(error);
    });
  }
  // Ends the stream; later adds are ignored.
  void close() {
    post([](const Entry& e) {
      if (e.onDone) e.onDone();
    });
    closed_ = true;
    listeners_.clear();
  }
  bool isClosed() const { return closed_; }

 private:
  struct Entry {
    std::shared_ptr<bool> alive;
    std::function<void(const T&)> onEvent;
    std::function<void(const QString&)> onError;
    std::function<void()> onDone;
  };

  template <class F>
  static void deliver(const Entry& e, F what) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [e, what] {
          if (*e.alive) what(e);
        },
        Qt::QueuedConnection);
  }

  template <class F>
  void post(F what) {
    if (closed_) return;
    std::erase_if(listeners_, [](const Entry& e) { return !*e.alive; });
    for (const Entry& e : listeners_) deliver(e, what);
  }

  std::vector<Entry> listeners_;
  bool closed_ = false;
};

}  // namespace oskelu::cast
