#pragma once
// The cloud copy of the configuration: the backup document kept as one text in the
// signed-in account's document "users/<uid>/config/backup", with the local time of the
// upload and the device label. Its operations are static, given the container.
#include <QDateTime>
#include <QString>

#include <QCoroTask>

#include <optional>
#include <stdexcept>
#include <utility>

#include "core/services/backup_service.h"
#include "core/state/container.h"

namespace oskelu::core {

// Signed out, or no cloud copy yet; the message is localised.
class SyncStateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A download that a newer one replaced: it ends without applying anything, and says
// nothing (the newer one reports).
class SyncSupersededError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The stores the backup of this container reads and writes.
BackupStores backupStoresOf(state::Ref ref);

class SyncService {
 public:
  static constexpr char kDevice[] = "oskelu";

  // Exports the backup and replaces the cloud copy; returns the upload time. Fails, and
  // sends nothing, when the container ends while the backup is being read.
  static QCoro::Task<QDateTime> upload(state::Ref ref);
  // Imports the cloud copy: (summary, its upload time or none). Import and service
  // failures reach the caller; the screen reloads the state afterwards. A download
  // started while another runs replaces it: the older one ends at once with
  // SyncSupersededError and its copy is never applied.
  static QCoro::Task<std::pair<QString, std::optional<QDateTime>>> download(state::Ref ref);
  // The cloud copy's upload time; none when signed out, without a copy or on any failure.
  static QCoro::Task<std::optional<QDateTime>> lastSync(state::Ref ref);

  static std::optional<QString> _uid(state::Ref ref);
  static QString _doc(const QString& uid);
  // A local ISO 8601 time without zone, or none.
  static std::optional<QDateTime> _readTime(const QVariant& text);
};

}  // namespace oskelu::core
