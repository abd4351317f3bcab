#pragma once
// Named message channels between the application and the native plug-ins.
//
// Method calls go both ways: plug-ins answer calls that the application makes
// (setMethodHandler / invokeMethod) and the application answers calls that
// plug-ins make (setAppMethodHandler / invokeAppMethod). A call is delivered on
// a later turn of the event loop and its result arrives on a later turn again,
// as across a real channel; a channel without a handler answers "not
// implemented". Event streams flow from a plug-in to the application: the
// application listens, the plug-in gets an EventSink per listener.
//
// Everything runs on the UI thread.
#include "engine/method_result.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace oskelu::engine {

class Messenger;

namespace detail {
struct PendingResult {
  std::optional<MethodResult> result;
  std::coroutine_handle<> waiter;
};

class ResultAwaiter {
 public:
  explicit ResultAwaiter(std::shared_ptr<PendingResult> p) : p_(std::move(p)) {}
  bool await_ready() const noexcept { return p_->result.has_value(); }
  void await_suspend(std::coroutine_handle<> h) noexcept { p_->waiter = h; }
  MethodResult await_resume() { return std::move(*p_->result); }

 private:
  std::shared_ptr<PendingResult> p_;
};
}  // namespace detail

// What a plug-in pushes events through. Copies share one listener; once the
// listener cancels, or after endOfStream, further events are dropped.
class EventSink {
 public:
  EventSink() = default;  // inactive
  void success(QVariant event) const;
  void error(QString code, QString message = {}, QVariant details = {}) const;
  void endOfStream() const;
  bool active() const;

 private:
  friend class Messenger;
  EventSink(QPointer<Messenger> messenger, quint64 id) : messenger_(messenger), id_(id) {}
  QPointer<Messenger> messenger_;
  quint64 id_ = 0;
};

struct StreamHandler {
  // Called when the application listens; answer an error to refuse.
  std::function<MethodResult(const QVariant& arguments, EventSink sink)> onListen;
  // Called when that listener goes away.
  std::function<void(const QVariant& arguments)> onCancel;
};

// A live listener. Destroying it cancels the subscription.
class EventSubscription {
 public:
  ~EventSubscription();
  EventSubscription(const EventSubscription&) = delete;
  EventSubscription& operator=(const EventSubscription&) = delete;

 private:
  friend class Messenger;
  EventSubscription(QPointer<Messenger> m, quint64 id) : messenger_(m), id_(id) {}
  QPointer<Messenger> messenger_;
  quint64 id_;
};

class Messenger : public QObject {
  Q_OBJECT

 public:
  explicit Messenger(QObject* parent = nullptr);
  ~Messenger() override;

  // Plug-in side. An empty handler removes the channel's handler.
  void setMethodHandler(const QString& channel, MethodHandler handler);
  bool hasMethodHandler(const QString& channel) const;
  // Application side; `arguments` and the result are plain QVariant data.
  QCoro::Task<MethodResult> invokeMethod(QString channel, QString method, QVariant arguments = {});
  // The same, delivered at once on this thread after every call still waiting, so
  // nothing is overtaken: for a call the user waits on while the rest of a key is
  // handled and drawn. The result still arrives on a later turn.
  QCoro::Task<MethodResult> invokeMethodNow(QString channel, QString method, QVariant arguments = {});
  // The same for code that is not a coroutine; `done` may be empty (fire and forget).
  void sendMethod(const QString& channel, const QString& method, const QVariant& arguments,
                  std::function<void(MethodResult)> done);

  // The other direction: the application answers, plug-ins call.
  void setAppMethodHandler(const QString& channel, MethodHandler handler);
  QCoro::Task<MethodResult> invokeAppMethod(QString channel, QString method, QVariant arguments = {});

  // Event streams (plug-in to application).
  void setStreamHandler(const QString& channel, StreamHandler handler);
  // Events, errors and the end arrive on later turns of the event loop and are
  // dropped once `context` is gone or the subscription is destroyed. A channel
  // without a stream handler reports "not implemented" through onError.
  std::unique_ptr<EventSubscription> listen(const QString& channel, const QVariant& arguments,
                                            QObject* context,
                                            std::function<void(const QVariant&)> onEvent,
                                            std::function<void(const MethodResult&)> onError = {},
                                            std::function<void()> onDone = {});

 private:
  friend class EventSink;
  friend class EventSubscription;
  using HandlerMap = QHash<QString, MethodHandler>;
  struct Listener {
    QString channel;
    QVariant arguments;
    QPointer<QObject> context;
    std::function<void(const QVariant&)> onEvent;
    std::function<void(const MethodResult&)> onError;
    std::function<void()> onDone;
    bool hasContext = false;
    bool listening = false;  // the stream handler accepted it
    bool ended = false;      // ended or refused: nothing more is delivered but what is queued
  };

  struct PendingCall {
    HandlerMap* handlers;
    QString channel;
    MethodCall call;
    std::function<void(MethodResult)> deliver;
  };

  QCoro::Task<MethodResult> invoke(HandlerMap* handlers, QString channel, QString method,
                                   QVariant arguments, bool now = false);
  void post(HandlerMap* handlers, const QString& channel, MethodCall call,
            std::function<void(MethodResult)> done);
  // Delivers the oldest waiting call; false when none waits.
  bool deliverNext();
  void deliverEvent(quint64 id, int kind, const MethodResult& payload);
  void cancel(quint64 id);

  HandlerMap platformHandlers_;
  HandlerMap appHandlers_;
  QHash<QString, StreamHandler> streamHandlers_;
  QHash<quint64, Listener> listeners_;
  quint64 nextListener_ = 1;
  // Calls in the order they were made; each post schedules one delivery of the oldest.
  std::deque<PendingCall> pendingCalls_;
};

// The messenger of the running application, for code with no context at hand
// (as a channel created by name anywhere in the application). Set while an
// application runs (ViewController::run until the controller ends); tests may
// set their own. Null when none.
Messenger* applicationMessenger();
void setApplicationMessenger(Messenger* messenger);

}  // namespace oskelu::engine
