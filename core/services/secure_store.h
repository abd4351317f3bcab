#pragma once
// Secrets of the program and the two encrypted boxes whose keys live among them.
//
// KeychainSecretStore is the platform's secret store (Secret Service through QtKeychain).
// SecureStore keeps no state: every operation is handed the stores it works on.
//
//   auto playlists = co_await SecureStore::openEncryptedPlaylistsBox(kest, secrets, prefs);
#include <QFuture>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <map>
#include <memory>
#include <optional>

#include "core/models/channel.h"
#include "core/models/iptv_playlist.h"
#include "core/services/secret_store.h"
#include "store/box.h"

namespace oskelu::store {
class KestImpl;
}
namespace oskelu::state {
class Preferences;
}

namespace oskelu::core {

// Entries are kept under the service name; "absent" is reported only after the Secret
// Service itself confirmed that it holds no such entry, locked or not, because a locked
// keyring reads like an empty one through the client library.
//
// The keyring is spoken to on a thread of its own: its steps (loading the client library,
// a session key exchange, several round trips on the bus) then go on while this thread is
// busy, and an answer asked for early is there when it is wanted.
class KeychainSecretStore : public SecretStore {
 public:
  explicit KeychainSecretStore(QString service = QStringLiteral("oskelu"));
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;
  // Starts reading these entries now; the next read of each takes that answer, unless a
  // write or removal of the entry came in between.
  void readAhead(const QStringList& keys);
  const QString& service() const { return service_; }

 private:
  QString service_;
  std::map<QString, QFuture<std::optional<QString>>> readingAhead_;
};

class SecureStore {
 public:
  static constexpr const char* kPlaylistsKeyName = "kest_playlists_key";
  static constexpr const char* kChannelsKeyName = "kest_channels_key";
  static constexpr const char* kPinName = "parental_pin";
  static constexpr const char* kEpgUrlPrefix = "epg_url_";
  // Preference marks about a playlist's guide address, not addresses (which live in the
  // secret store): one the user typed, and one a backup restored that its playlist's
  // next load has yet to judge.
  static constexpr const char* kTypedGuidePrefix = "epg_url_typed_";
  static constexpr const char* kRestoredGuidePrefix = "epg_url_restored_";
  static constexpr const char* kEncryptedPrefix = "kest_encrypted_";
  static constexpr const char* kDataLossPrefix = "data_loss_";
  // A box found damaged and opened with what could be read, not yet told to the
  // user; true when entries were lost, false when everything was mended.
  static constexpr const char* kDamagePrefix = "data_damaged_";
  static constexpr const char* kPlaylistsBox = "playlists";
  static constexpr const char* kChannelsBox = "channels";
  // A plain box being moved into its encrypted form is kept under this suffix until the
  // encrypted box holds every record, so a crash part-way loses nothing.
  static constexpr const char* kPlainCopySuffix = "_plain";

  using Secrets = std::shared_ptr<SecretStore>;
  using Prefs = std::shared_ptr<state::Preferences>;

  static QCoro::Task<std::optional<QString>> readPin(Secrets secrets);
  static QCoro::Task<void> writePin(Secrets secrets, QString pin);
  static QCoro::Task<void> deletePin(Secrets secrets);

  static QCoro::Task<std::optional<QString>> readEpgUrl(Secrets secrets, QString playlistId);
  static QCoro::Task<void> writeEpgUrl(Secrets secrets, QString playlistId, QString address);
  static QCoro::Task<void> deleteEpgUrl(Secrets secrets, QString playlistId);

  // Moves the PIN and guide addresses older versions kept in the preferences. Never
  // fails: whatever was not moved is tried again at the next start.
  static QCoro::Task<void> migrateFromPrefs(Secrets secrets, Prefs prefs);

  // Failures of the secret store, a stored key that is not 32 bytes of Base64 and box
  // errors reach the caller; no box is touched when the secret store cannot be read.
  static QCoro::Task<std::shared_ptr<store::Box<IptvPlaylist>>> openEncryptedPlaylistsBox(store::KestImpl& kest,
                                                                                         Secrets secrets, Prefs prefs);
  static QCoro::Task<std::shared_ptr<store::Box<Channel>>> openEncryptedChannelsBox(store::KestImpl& kest,
                                                                                   Secrets secrets, Prefs prefs);

  // Both boxes, opened side by side: each waits for its key from the secret store, then
  // reads and decrypts on a store worker. The first failure (the playlists' before the
  // channels') reaches the caller once both openings have ended.
  struct EncryptedBoxes {
    std::shared_ptr<store::Box<IptvPlaylist>> playlists;
    std::shared_ptr<store::Box<Channel>> channels;
  };
  static QCoro::Task<EncryptedBoxes> openEncryptedBoxes(store::KestImpl& kest, Secrets secrets, Prefs prefs);

  // Names of the boxes recreated empty since the last call ("playlists" before
  // "channels"); their flags are cleared.
  static QCoro::Task<QStringList> consumeDataLossFlags(Prefs prefs);
  static QCoro::Task<void> restoreDataLossFlags(Prefs prefs, QStringList names);

  // A box that opened damaged ("playlists" before "channels"); the flags are cleared.
  struct BoxDamage {
    QString box;
    bool lostEntries = false;  // false: the damage was mended and nothing is missing
    bool operator==(const BoxDamage&) const = default;
  };
  static QCoro::Task<QList<BoxDamage>> consumeDamageFlags(Prefs prefs);
  static QCoro::Task<void> restoreDamageFlags(Prefs prefs, QList<BoxDamage> damage);

  // Copies that belong to no box.
  static std::shared_ptr<IptvPlaylist> _clone(const IptvPlaylist& playlist);
  static std::shared_ptr<Channel> _cloneChannel(const Channel& channel);

  // Base64 of exactly 32 bytes, or the cipher's refusal.
  static QByteArray _decodeKey(const QString& text);
};

}  // namespace oskelu::core
