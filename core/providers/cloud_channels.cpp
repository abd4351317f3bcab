/*
 * Sends calls to the cloud plug-ins over the engine's messenger and turns their answers into
 * values or CloudError. A document call runs from CloudDocuments through CloudCall::start to
 * callCloud, while a timer on the container's clock runs beside it. The answer, the timer and
 * end() all meet in settle(), where the first to arrive decides the outcome. result() waits for
 * that moment and then hands out the value or rethrows the failure.
 */
#include "core/providers/cloud_channels.h"

#include "core/services/cloud_error.h"
#include "engine/messenger.h"

namespace oskelu::core {

const state::Provider<engine::Messenger*> cloudMessengerProvider{[](state::Ref) { return engine::applicationMessenger(); },
                                                                 "cloudMessenger"};
const state::Provider<CloudConfig> cloudConfigProvider{[](state::Ref) { return CloudConfig::fromEnvironment(); },
                                                       "cloudConfig"};

// The QPointer turns null once the messenger is destroyed, and then there is nothing to do. An
// error answer is logged and a std::exception dropped, so start-up goes on either way.
QCoro::Task<void> _initFirebase(QPointer<engine::Messenger> messenger, CloudConfig config) {
  if (!messenger) co_return;
  try {
    const engine::MethodResult r = co_await messenger->invokeMethod(
        QString::fromLatin1(kCloudCoreChannel), QStringLiteral("initializeCore"), config.toMap());
    if (!r.isSuccess()) qInfo("The cloud client is not available; account and sync are off");
  } catch (const std::exception&) {
  }
}

QCoro::Task<QVariant> callCloud(engine::Messenger* messenger, QString channel, QString method, QVariantMap arguments) {
  if (!messenger) throw CloudError(QStringLiteral("no-app"), QStringLiteral("The cloud client is not available."));
  const engine::MethodResult r = co_await messenger->invokeMethod(channel, method, arguments);
  // A channel without a handler gets the same "no-app" code as a null messenger, so callers have
  // one case to handle for a missing plug-in.
  if (r.isNotImplemented())
    throw CloudError(QStringLiteral("no-app"), QStringLiteral("The cloud client is not available."));
  if (r.isError()) throw CloudError(r.errorCode(), r.errorMessage());
  co_return r.value();
}

const state::Provider<std::chrono::milliseconds> cloudCallDeadlineProvider{
    [](state::Ref) { return kCloudCallDeadline; }, "cloudCallDeadline"};

std::shared_ptr<CloudCall> CloudCall::start(state::Ref ref, QString method, QString path,
                                            std::optional<QVariantMap> data) {
  auto call = std::make_shared<CloudCall>();
  // The timer holds the call weakly: the call owns the timer, and a strong pointer here would keep
  // the call alive until the deadline.
  call->deadline_ = ref.read(state::clockProvider)
                        ->singleShot(ref.read(cloudCallDeadlineProvider).count(), [weak = std::weak_ptr(call)] {
                          if (auto c = weak.lock())
                            c->end(std::make_exception_ptr(CloudError(
                                QStringLiteral("deadline-exceeded"), QStringLiteral("The cloud did not answer in time."))));
                        });
  QVariantMap arguments{{QStringLiteral("path"), path}};
  // Get and delete pass no data, so their arguments hold the path alone.
  if (data) arguments.insert(QStringLiteral("data"), *data);
  // Everything is passed as a parameter, not captured: the coroutine keeps its parameters in its
  // own frame, while the lambda object is gone at the end of this statement. The shared pointer
  // keeps the call alive until the answer is in. Nobody awaits this coroutine, so failures travel
  // through settle().
  [](std::shared_ptr<CloudCall> call, engine::Messenger* messenger, QString method,
     QVariantMap arguments) -> QCoro::Task<void> {
    std::exception_ptr failure;
    QVariant value;
    try {
      value = co_await callCloud(messenger, QString::fromLatin1(kCloudFirestoreChannel), method, arguments);
    } catch (...) {
      failure = std::current_exception();
    }
    call->settle(std::move(value), failure);
  }(call, ref.read(cloudMessengerProvider), std::move(method), std::move(arguments));
  return call;
}

void CloudCall::settle(QVariant value, std::exception_ptr error) {
  if (settled_) return;
  // Set before finish(), as is value_, because a waiter resumed inside finish() reads the value at
  // once and may call end() again.
  settled_ = true;
  deadline_.cancel();
  value_ = std::move(value);
  // A copy: the waiters resume inside finish() and may let this call go.
  const state::OneShot ended = ended_;
  ended.finish(std::move(error));
}

QCoro::Task<QVariant> CloudCall::result() {
  // Callers use start(...)->result() on a temporary, so the coroutine holds its own reference
  // while it waits.
  auto self = shared_from_this();
  co_await self->ended_.wait();
  co_return self->value_;
}

std::optional<QVariantMap> CloudDocuments::fields(const QVariant& answer) {
  // An invalid answer means no document; a valid but empty map is a document without fields.
  if (!answer.isValid()) return std::nullopt;
  return answer.toMap();
}

QCoro::Task<std::optional<QVariantMap>> CloudDocuments::get(state::Ref ref, QString path) {
  co_return fields(co_await CloudCall::start(ref, QStringLiteral("get"), std::move(path))->result());
}

QCoro::Task<void> CloudDocuments::set(state::Ref ref, QString path, QVariantMap data) {
  co_await CloudCall::start(ref, QStringLiteral("set"), std::move(path), std::move(data))->result();
}

QCoro::Task<void> CloudDocuments::remove(state::Ref ref, QString path) {
  co_await CloudCall::start(ref, QStringLiteral("delete"), std::move(path))->result();
}

}  // namespace oskelu::core
