/*
 * Carries method calls and stream events between the two sides by queueing every step on the event
 * loop. A call waits in one queue shared by both directions, is matched to a handler when its turn
 * comes, and its answer is queued again before the caller sees it. Streams are kept as listeners
 * under an id, which sinks and subscriptions hold instead of a pointer, so each queued step looks
 * the listener up afresh and does nothing once it has gone. Handlers and callbacks may destroy the
 * messenger, so queued work checks a QPointer first.
 */
#include "engine/messenger.h"

#include <QCoreApplication>

#include <exception>

namespace oskelu::engine {

namespace {
enum EventKind { kEvent = 0, kError = 1, kDone = 2 };

// Runs `fn` on a later turn of the UI thread's event loop.
template <typename Fn>
void later(Fn&& fn) {
  // Queued on the application object, not on the messenger, so an answer already on its way still
  // arrives after the messenger is destroyed.
  if (QCoreApplication* app = QCoreApplication::instance())  // none while the process ends
    QMetaObject::invokeMethod(app, std::forward<Fn>(fn), Qt::QueuedConnection);
}
}  // namespace

namespace {
// Turns null by itself when the messenger is destroyed, so no stale pointer is handed out.
QPointer<Messenger> g_applicationMessenger;
}

Messenger* applicationMessenger() { return g_applicationMessenger.data(); }

void setApplicationMessenger(Messenger* messenger) { g_applicationMessenger = messenger; }

Messenger::Messenger(QObject* parent) : QObject(parent) {}

Messenger::~Messenger() {
  // Calls still waiting are answered, so no caller waits for ever.
  for (PendingCall& p : pendingCalls_) MethodReply(p.deliver).notImplemented();
}

void Messenger::setMethodHandler(const QString& channel, MethodHandler handler) {
  if (handler)
    platformHandlers_.insert(channel, std::move(handler));
  else
    platformHandlers_.remove(channel);
}

bool Messenger::hasMethodHandler(const QString& channel) const {
  return platformHandlers_.contains(channel);
}

void Messenger::setAppMethodHandler(const QString& channel, MethodHandler handler) {
  if (handler)
    appHandlers_.insert(channel, std::move(handler));
  else
    appHandlers_.remove(channel);
}

void Messenger::post(HandlerMap* handlers, const QString& channel, MethodCall call,
                     std::function<void(MethodResult)> done) {
  // The answer always comes back on a later turn, whoever answers and whenever.
  auto deliver = [done = std::move(done)](MethodResult r) {
    // A fire-and-forget call passes no callback, and its answer ends here.
    if (!done) return;
    later([done, r = std::move(r)] { done(r); });
  };
  pendingCalls_.push_back(PendingCall{handlers, channel, std::move(call), std::move(deliver)});
  // A call delivered early by invokeMethodNow leaves its turn to the next one, if any.
  QPointer<Messenger> self(this);
  // The turn is not tied to this call: it delivers whatever is oldest by then. If three calls were
  // delivered early, their three turns remain and take newer calls, or find the queue empty and do
  // nothing.
  later([self] {
    if (self) self->deliverNext();
  });
}

bool Messenger::deliverNext() {
  if (pendingCalls_.empty()) return false;
  // Taken off the queue before the handler runs, because the handler may post more calls or
  // destroy the messenger.
  PendingCall p = std::move(pendingCalls_.front());
  pendingCalls_.pop_front();
  MethodReply reply(p.deliver);
  // The handler is looked up at delivery, so one set or removed after the call was made still
  // decides the outcome.
  auto it = p.handlers->constFind(p.channel);
  if (it == p.handlers->constEnd()) {
    reply.notImplemented();
    return true;
  }
  MethodHandler handler = *it;  // a copy: the handler may replace itself
  try {
    handler(p.call, reply);
  } catch (const std::exception& e) {
    // If the handler answered before it threw, that first answer stands and this one is ignored.
    reply.error(QStringLiteral("error"), QString::fromUtf8(e.what()));
  }
  return true;
}

// The task starts running at once, so the call is queued even if the caller drops the task without
// awaiting it. `handlers` points at a member map, which lives as long as the queue that refers to
// it.
QCoro::Task<MethodResult> Messenger::invoke(HandlerMap* handlers, QString channel, QString method,
                                            QVariant arguments, bool now) {
  auto pending = std::make_shared<detail::PendingResult>();
  post(handlers, channel, MethodCall{std::move(method), std::move(arguments)},
       [pending](MethodResult r) {
         pending->result = std::move(r);
         // The handle is cleared before it is resumed, so it is used once. An empty one means the
         // coroutine has not suspended, and await_ready will find the stored result.
         if (auto h = std::exchange(pending->waiter, {})) h.resume();
       });
  if (now) {
    // Only what waits now: calls the handlers make on the way keep their later turn.
    QPointer<Messenger> self(this);
    // The count is taken once, after this call joined the queue: with two calls waiting it is 3,
    // and this call goes last. Checking `self` ends the loop if a handler destroys the messenger.
    for (size_t n = pendingCalls_.size(); n > 0 && self; --n) deliverNext();
  }
  co_return co_await detail::ResultAwaiter(pending);
}

QCoro::Task<MethodResult> Messenger::invokeMethod(QString channel, QString method, QVariant arguments) {
  return invoke(&platformHandlers_, std::move(channel), std::move(method), std::move(arguments));
}

QCoro::Task<MethodResult> Messenger::invokeMethodNow(QString channel, QString method, QVariant arguments) {
  return invoke(&platformHandlers_, std::move(channel), std::move(method), std::move(arguments), true);
}

QCoro::Task<MethodResult> Messenger::invokeAppMethod(QString channel, QString method,
                                                     QVariant arguments) {
  return invoke(&appHandlers_, std::move(channel), std::move(method), std::move(arguments));
}

void Messenger::sendMethod(const QString& channel, const QString& method, const QVariant& arguments,
                           std::function<void(MethodResult)> done) {
  post(&platformHandlers_, channel, MethodCall{method, arguments}, std::move(done));
}

void Messenger::setStreamHandler(const QString& channel, StreamHandler handler) {
  if (handler.onListen)
    streamHandlers_.insert(channel, std::move(handler));
  else
    streamHandlers_.remove(channel);
}

std::unique_ptr<EventSubscription> Messenger::listen(const QString& channel, const QVariant& arguments,
                                                     QObject* context,
                                                     std::function<void(const QVariant&)> onEvent,
                                                     std::function<void(const MethodResult&)> onError,
                                                     std::function<void()> onDone) {
  const quint64 id = nextListener_++;
  Listener l;
  l.channel = channel;
  l.arguments = arguments;
  l.context = context;
  l.hasContext = context != nullptr;
  l.onEvent = std::move(onEvent);
  l.onError = std::move(onError);
  l.onDone = std::move(onDone);
  // Registered before the stream handler is asked, so a subscription destroyed in the meantime
  // removes the entry and onListen is never called.
  listeners_.insert(id, std::move(l));

  QPointer<Messenger> self(this);
  later([self, id] {
    if (!self) return;
    auto it = self->listeners_.find(id);
    if (it == self->listeners_.end()) return;  // cancelled before it started
    auto handler = self->streamHandlers_.constFind(it->channel);
    if (handler == self->streamHandlers_.constEnd()) {
      // Marked as ended while `listening` is still false: the error becomes the listener's last
      // message, and cancelling it will not call onCancel.
      it->ended = true;
      self->deliverEvent(id, kError, MethodResult::notImplemented());
      return;
    }
    // A copy, since onListen may replace or remove the channel's handler while it runs.
    StreamHandler h = *handler;
    const QVariant arguments = it->arguments;  // the handler may add listeners
    MethodResult r = h.onListen(arguments, EventSink(self, id));
    if (!self) return;
    // Looked up again because onListen may have cancelled this listener, or added others and so
    // moved the hash's entries.
    it = self->listeners_.find(id);
    if (it == self->listeners_.end()) return;
    if (!r.isSuccess()) {
      it->ended = true;
      self->deliverEvent(id, kError, r);
      return;
    }
    // Set only after acceptance. Events pushed from inside onListen are already queued by then,
    // and arrive after this is true.
    it->listening = true;
  });
  return std::unique_ptr<EventSubscription>(new EventSubscription(self, id));
}

void Messenger::deliverEvent(quint64 id, int kind, const MethodResult& payload) {
  QPointer<Messenger> self(this);
  later([self, id, kind, payload] {
    if (!self) return;
    auto it = self->listeners_.find(id);
    if (it == self->listeners_.end()) return;
    if (it->hasContext && !it->context) {  // the receiver is gone
      self->listeners_.erase(it);
      return;
    }
    // Copies: a callback may cancel its own subscription.
    Listener l = *it;
    // The end is always last. An error is last only for a listener that was never accepted; on a
    // running stream it is passed on and the stream continues.
    const bool last = kind == kDone || (kind == kError && !l.listening);
    // Erased before the callbacks, so one that destroys its subscription finds nothing left to
    // cancel.
    if (last) self->listeners_.erase(it);
    if (kind == kEvent && l.onEvent) l.onEvent(payload.value());
    if (kind == kError && l.onError) l.onError(payload);
    if (kind == kDone && l.onDone) l.onDone();
  });
}

void Messenger::cancel(quint64 id) {
  auto it = listeners_.find(id);
  if (it == listeners_.end()) return;
  // Copied and erased first, so the sink is already inactive when onCancel runs.
  Listener l = *it;
  listeners_.erase(it);
  // The plug-in hears of a cancel only for a stream it accepted and has not ended itself.
  if (!l.listening || l.ended) return;
  auto handler = streamHandlers_.constFind(l.channel);
  if (handler != streamHandlers_.constEnd() && handler->onCancel) handler->onCancel(l.arguments);
}

bool EventSink::active() const {
  if (!messenger_) return false;
  auto it = messenger_->listeners_.constFind(id_);
  return it != messenger_->listeners_.constEnd() && !it->ended;
}

void EventSink::success(QVariant event) const {
  if (active()) messenger_->deliverEvent(id_, kEvent, MethodResult::success(std::move(event)));
}

void EventSink::error(QString code, QString message, QVariant details) const {
  if (active())
    messenger_->deliverEvent(id_, kError,
                             MethodResult::error(std::move(code), std::move(message), std::move(details)));
}

void EventSink::endOfStream() const {
  if (!active()) return;
  // The sink goes inactive at once, while the listener stays until the queued end is delivered.
  // Events queued earlier therefore still arrive before onDone.
  messenger_->listeners_[id_].ended = true;
  messenger_->deliverEvent(id_, kDone, {});
}

EventSubscription::~EventSubscription() {
  if (messenger_) messenger_->cancel(id_);
}

}  // namespace oskelu::engine

#include "moc_messenger.cpp"
