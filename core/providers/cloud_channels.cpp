#include "core/providers/cloud_channels.h"

#include "core/services/cloud_error.h"
#include "engine/messenger.h"

namespace oskelu::core {

const state::Provider<engine::Messenger*> cloudMessengerProvider{[](state::Ref) { return engine::applicationMessenger(); },
                                                                 "cloudMessenger"};
const state::Provider<CloudConfig> cloudConfigProvider{[](state::Ref) { return CloudConfig::fromEnvironment(); },
                                                       "cloudConfig"};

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
  if (r.isNotImplemented())
    throw CloudError(QStringLiteral("no-app"), QStringLiteral("The cloud client is not available."));
  if (r.isError()) throw CloudError(r.errorCode(), r.errorMessage());
  co_return r.value();
}

namespace {
QVariantMap pathArgs(const QString& path, std::optional<QVariantMap> data = std::nullopt) {
  QVariantMap m;
  m.insert(QStringLiteral("path"), path);
  if (data) m.insert(QStringLiteral("data"), *data);
  return m;
}
QString firestore() { return QString::fromLatin1(kCloudFirestoreChannel); }
}  // namespace

QCoro::Task<std::optional<QVariantMap>> CloudDocuments::get(engine::Messenger* messenger, QString path) {
  const QVariant v = co_await callCloud(messenger, firestore(), QStringLiteral("get"), pathArgs(path));
  if (!v.isValid()) co_return std::nullopt;
  co_return v.toMap();
}

QCoro::Task<void> CloudDocuments::set(engine::Messenger* messenger, QString path, QVariantMap data) {
  co_await callCloud(messenger, firestore(), QStringLiteral("set"), pathArgs(path, data));
}

QCoro::Task<void> CloudDocuments::remove(engine::Messenger* messenger, QString path) {
  co_await callCloud(messenger, firestore(), QStringLiteral("delete"), pathArgs(path));
}

}  // namespace oskelu::core
