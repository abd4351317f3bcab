#pragma once
// The user's configuration as one JSON document (format version 2): playlists with
// their credentials and guide addresses, favourites, the custom favourite order, group
// preferences, seven preferences and the parental PIN; and its import, which replaces
// the set of playlists. Also the rules other parts share: playlist identity, the purge of
// a playlist's data and the key of restored favourites.
//
// The document holds secrets in the clear (passwords, guide addresses, the PIN): it is
// never logged, and the file is readable by its owner only.
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/models/channel.h"
#include "core/models/iptv_playlist.h"
#include "store/box.h"

namespace oskelu::state {
class Preferences;
}

namespace oskelu::core {

class SecretStore;

// Not a backup of this system (the message is localised), or text that is not JSON, or
// a member of the wrong JSON type.
class BackupFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Text that is not JSON, by place only: the document holds secrets, so no part of it
// may reach a message.
class JsonSyntaxError : public BackupFormatError {
 public:
  JsonSyntaxError(int line, int column)
      : BackupFormatError("not JSON at line " + std::to_string(line) + ", column " + std::to_string(column)),
        line(line),
        column(column) {}
  int line;
  int column;
};

// The stores a backup reads and writes.
struct BackupStores {
  std::shared_ptr<store::Box<IptvPlaylist>> playlists;
  std::shared_ptr<store::Box<Channel>> channels;
  std::shared_ptr<state::Preferences> prefs;
  std::shared_ptr<SecretStore> secrets;
};

class BackupService {
 public:
  static constexpr int kVersion = 2;

  // The document, two-space indented; `now` is the local time of the export.
  static QCoro::Task<QString> exportJson(BackupStores stores, QDateTime now);
  // Writes "oskelu_backup_<local date>.json" into the folder (replacing one of that
  // name), readable by the owner only; returns the full path.
  static QCoro::Task<QString> saveToFile(QString json, QString folder, QDateTime now);
  // Applies a document and returns the localised summary. Everything is read and checked
  // before the first write, so a document that fails changes nothing.
  static QCoro::Task<QString> importJson(BackupStores stores, QString json);

  static QString playlistIdentity(const QString& typeName, const QString& url, const std::optional<QString>& username);
  // Removes the playlist's channels, its per-playlist preferences, its guide
  // address and its film and series caches; not the playlist itself.
  static QCoro::Task<void> purgePlaylistData(BackupStores stores, QString playlistId);
  static QString restoredFavsKey(const QString& playlistId);
  // The favourite order of a backup whose channels were not all stored at import, waiting
  // for their playlists' loads as restored favourites do: one entry per place, "id:" and
  // the channel id of one placed already, or "key:" and the favourite key of one to come.
  static constexpr char kRestoredOrderKey[] = "restored_fav_order";
  // A restored order placed over `order` now that the channels of `idOfKey` (favourite
  // key to channel id) are stored: each waiting key found there takes its place after the
  // nearest entry before it that is placed (before the nearest after it when none is; at
  // the end when neither is). Gives the new order and the entries as they stand now.
  static std::pair<QStringList, QStringList> placeRestoredOrder(const QStringList& waiting, QStringList order,
                                                                const QHash<QString, QString>& idOfKey);
  // A guide address that came with a backup, until its playlist's next load tells whether
  // the user typed it (it differs from the address the source names).
  static QString restoredGuideKey(const QString& playlistId);
  // Title, "|", stream address without credentials.
  static QString favoriteKey(const Channel& channel);
  // Local ISO 8601 without zone, with milliseconds (and microseconds when not 0).
  static QString isoLocal(const QDateTime& time);
};

}  // namespace oskelu::core
