#include "core/providers/sync_service.h"

#include "core/l10n/text_helpers.h"
#include "core/providers/auth_notifier.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/cloud_channels.h"
#include "core/providers/playlist_notifier.h"
#include "core/services/cloud_error.h"
#include "core/services/secret_store.h"
#include "core/state/clock.h"
#include "core/state/preferences.h"

#include <stdexcept>

namespace oskelu::core {

BackupStores backupStoresOf(state::Ref ref) {
  return BackupStores{ref.read(playlistBoxProvider), ref.read(channelBoxProvider), ref.read(state::preferencesProvider),
                      ref.read(secretStoreProvider)};
}

namespace {

std::unique_ptr<l10n::AppLocalizations> messages(state::Ref ref) {
  auto prefs = ref.read(state::preferencesProvider);
  return l10n::currentL10n([prefs] { return prefs->stringOrAbsent(QString::fromLatin1(l10n::kAppLocalePreference)); });
}

QString requireUid(state::Ref ref) {
  const auto uid = SyncService::_uid(ref);
  if (!uid) throw SyncStateError(messages(ref)->loginToSync().toStdString());
  return *uid;
}

QVariantMap document(const QString& json, const QString& updatedAt) {
  QVariantMap m;
  m.insert(QStringLiteral("json"), json);
  m.insert(QStringLiteral("updatedAt"), updatedAt);
  m.insert(QStringLiteral("device"), QString::fromLatin1(SyncService::kDevice));
  return m;
}

}  // namespace

std::optional<QString> SyncService::_uid(state::Ref ref) {
  const auto user = ref.read(currentUserProvider);
  if (!user) return std::nullopt;
  return user->uid;
}

QString SyncService::_doc(const QString& uid) { return cloudDocumentPath(uid); }

std::optional<QDateTime> SyncService::_readTime(const QVariant& text) {
  if (text.typeId() != QMetaType::QString) return std::nullopt;
  QDateTime t = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
  if (!t.isValid()) return std::nullopt;
  return t.toLocalTime();
}

QCoro::Task<QDateTime> SyncService::upload(state::Ref ref) {
  const QString uid = requireUid(ref);
  const QDateTime now = ref.read(state::clockProvider)->now().toLocalTime();
  const QString json = co_await BackupService::exportJson(backupStoresOf(ref), now);
  // The program closed meanwhile: nothing was sent, which is no upload.
  if (!ref.mounted()) throw std::runtime_error("The upload stopped before it was sent: the program is closing.");
  co_await CloudDocuments::set(ref.read(cloudMessengerProvider), _doc(uid), document(json, BackupService::isoLocal(now)));
  co_return now;
}

QCoro::Task<std::pair<QString, std::optional<QDateTime>>> SyncService::download(state::Ref ref) {
  const QString uid = requireUid(ref);
  auto l10n = messages(ref);
  std::optional<QVariantMap> doc;
  try {
    doc = co_await CloudDocuments::get(ref.read(cloudMessengerProvider), _doc(uid));
  } catch (const CloudError& e) {
    if (e.code() != QLatin1String(kNotADocument)) throw;
    throw std::runtime_error(l10n->cloudReplyNotADocument().toStdString());
  }
  if (!ref.mounted()) co_return {};
  const QVariant json = doc ? doc->value(QStringLiteral("json")) : QVariant();
  if (json.typeId() != QMetaType::QString || json.toString().isEmpty())
    throw SyncStateError(messages(ref)->noCloudConfigYet().toStdString());
  const QString summary = co_await BackupService::importJson(backupStoresOf(ref), json.toString());
  co_return std::pair{summary, _readTime(doc->value(QStringLiteral("updatedAt")))};
}

QCoro::Task<std::optional<QDateTime>> SyncService::lastSync(state::Ref ref) {
  try {
    const auto uid = _uid(ref);
    if (!uid) co_return std::nullopt;
    const auto doc = co_await CloudDocuments::get(ref.read(cloudMessengerProvider), _doc(*uid));
    if (!doc) co_return std::nullopt;
    co_return _readTime(doc->value(QStringLiteral("updatedAt")));
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

}  // namespace oskelu::core
