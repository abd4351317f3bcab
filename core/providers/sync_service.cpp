/*
 * Carries the backup document between the local stores and the signed-in account's cloud document.
 * An upload exports first and then writes the cloud copy; a download reads the copy, checks it and
 * then imports it. Downloads of one container share a record with a running number, the current
 * read and the current import, and check it after each wait, because another download may have
 * started meanwhile.
 */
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

#include <memory>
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

// Called inside a coroutine, so the error for a signed-out user arrives when the task is awaited.
QString requireUid(state::Ref ref) {
  const auto uid = SyncService::_uid(ref);
  if (!uid) throw SyncStateError(messages(ref)->loginToSync().toStdString());
  return *uid;
}

// The downloads of one container: the newest one's number and its read of the copy,
// and the import running, if any.
struct Downloads {
  // A download whose own number differs from this one is outdated: the first takes 1, a second
  // raises it to 2, and the first then finds 1 against 2 and gives up.
  quint64 serial = 0;
  // Weak, so the record does not keep a finished call alive; lock() then yields null and there is
  // nothing to end.
  std::weak_ptr<CloudCall> reading;
  std::optional<state::OneShot> importing;
};

const state::Provider<std::shared_ptr<Downloads>> downloadsProvider{
    [](state::Ref) { return std::make_shared<Downloads>(); }, "syncDownloads"};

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

// Text without a zone is taken as local time; text with an offset is converted to local time.
std::optional<QDateTime> SyncService::_readTime(const QVariant& text) {
  if (text.typeId() != QMetaType::QString) return std::nullopt;
  QDateTime t = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
  if (!t.isValid()) return std::nullopt;
  return t.toLocalTime();
}

QCoro::Task<QDateTime> SyncService::upload(state::Ref ref) {
  const QString uid = requireUid(ref);
  // One reading of the clock serves the export, the document's "updatedAt" and the returned time,
  // so the three agree.
  const QDateTime now = ref.read(state::clockProvider)->now().toLocalTime();
  const QString json = co_await BackupService::exportJson(backupStoresOf(ref), now);
  // The program closed meanwhile: nothing was sent, which is no upload.
  if (!ref.mounted()) throw std::runtime_error("The upload stopped before it was sent: the program is closing.");
  co_await CloudDocuments::set(ref, _doc(uid), document(json, BackupService::isoLocal(now)));
  co_return now;
}

QCoro::Task<std::pair<QString, std::optional<QDateTime>>> SyncService::download(state::Ref ref) {
  const QString uid = requireUid(ref);
  auto l10n = messages(ref);
  const std::shared_ptr<Downloads> runs = ref.read(downloadsProvider);
  // Taken before the first suspension, so downloads are numbered in the order they were started.
  const quint64 serial = ++runs->serial;
  auto superseded = [&] { return SyncSupersededError("A newer download replaced this one."); };
  if (const auto older = runs->reading.lock()) older->end(std::make_exception_ptr(superseded()));
  const auto reading = CloudCall::start(ref, QStringLiteral("get"), _doc(uid));
  runs->reading = reading;
  std::optional<QVariantMap> doc;
  try {
    doc = CloudDocuments::fields(co_await reading->result());
  } catch (const CloudError& e) {
    if (e.code() != QLatin1String(kNotADocument)) throw;
    throw std::runtime_error(l10n->cloudReplyNotADocument().toStdString());
  }
  // The program closed meanwhile: nothing was applied, which is no download.
  if (!ref.mounted()) throw std::runtime_error("The download stopped before it was applied: the program is closing.");
  // Ending the older read does not cover a reply that had already arrived when the newer download
  // began; the number does.
  if (serial != runs->serial) throw superseded();
  const QVariant json = doc ? doc->value(QStringLiteral("json")) : QVariant();
  // A missing document, a missing field, a value that is not text and an empty text all count as
  // no copy. Past this point doc holds a value, which the last line relies on.
  if (json.typeId() != QMetaType::QString || json.toString().isEmpty())
    throw SyncStateError(messages(ref)->noCloudConfigYet().toStdString());
  // An older download already applying its copy finishes first; two imports never mix.
  while (runs->importing) {
    // A copy is awaited because the running import clears the shared field before it signals its
    // end.
    const state::OneShot older = *runs->importing;
    co_await older.settle();
  }
  // A newer download may have started during the wait. Nothing suspends between this check and
  // claiming the import slot, so two downloads cannot both claim it.
  if (serial != runs->serial) throw superseded();
  const state::OneShot importing;
  runs->importing = importing;
  std::exception_ptr failure;
  QString summary;
  try {
    summary = co_await BackupService::importJson(backupStoresOf(ref), json.toString());
  } catch (...) {
    // Held back until the slot is released; leaving here would keep it occupied, and later
    // downloads would wait for an import that never signals its end.
    failure = std::current_exception();
  }
  // Cleared before finish(), so a download woken by the signal finds the slot free.
  runs->importing.reset();
  importing.finish();
  if (failure) std::rethrow_exception(failure);
  co_return std::pair{summary, _readTime(doc->value(QStringLiteral("updatedAt")))};
}

// Takes no download number, so asking for the time does not replace a running download.
QCoro::Task<std::optional<QDateTime>> SyncService::lastSync(state::Ref ref) {
  try {
    const auto uid = _uid(ref);
    if (!uid) co_return std::nullopt;
    const auto doc = co_await CloudDocuments::get(ref, _doc(*uid));
    if (!doc) co_return std::nullopt;
    co_return _readTime(doc->value(QStringLiteral("updatedAt")));
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

}  // namespace oskelu::core
