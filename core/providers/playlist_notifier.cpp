/*
 * Keeps the published playlists and the active id in step with storage. The list notifier writes
 * to the box and then publishes what the box holds; the active-id notifier listens to that list
 * and picks a new id when its own has gone. Such a fallback stays in memory, while set() also
 * writes the preference.
 */
#include "core/providers/playlist_notifier.h"

#include <QtDebug>

#include <algorithm>

#include "core/l10n/app_localizations.h"
#include "core/providers/kest_provider.h"
#include "core/providers/locale_notifier.h"
#include "core/services/secure_store.h"
#include "core/state/preferences.h"
#include "store/kest.h"

namespace oskelu::core {

namespace {

// Turns a StateError from the read into null, so the active playlist can still start from the list
// alone. set() reads the provider directly instead, and there the error reaches the caller.
std::shared_ptr<state::Preferences> preferencesOrNull(state::Ref& ref) {
  try {
    return ref.read(state::preferencesProvider);
  } catch (const state::StateError&) {
    return nullptr;
  }
}

// Looked up at each call, so a refusal is worded in the language chosen at that moment.
QString limitMessage(state::Ref& ref) { return chosenLanguageMessages(ref)()->upToFiveLists(); }

bool contains(const PlaylistList& list, const QString& id) {
  return std::any_of(list.begin(), list.end(), [&](const auto& p) { return p && p->id == id; });
}

std::optional<QString> firstId(const PlaylistList& list) {
  if (list.empty() || !list.front()) return std::nullopt;
  return list.front()->id;
}

}  // namespace

const state::Provider<PlaylistBox> playlistBoxProvider{
    [](state::Ref ref) {
      return ref.read(kestProvider)->box<IptvPlaylist>(QString::fromLatin1(SecureStore::kPlaylistsBox));
    },
    "playlistBox"};

// The base is initialised before box_, so the values are read while box still holds its pointer;
// the move comes after.
IptvPlaylistNotifier::IptvPlaylistNotifier(state::Ref ref, PlaylistBox box)
    : Notifier(ref, box->values()), box_(std::move(box)) {}

QCoro::Task<void> IptvPlaylistNotifier::add(std::shared_ptr<IptvPlaylist> playlist) {
  state::Ref ref = this->ref();
  if (!box_->containsKey(playlist->id) && box_->length() >= kMaxPlaylists)
    throw PlaylistLimitError(limitMessage(ref).toStdString());
  // The local copies of ref and box stay valid if the notifier is destroyed during the write.
  // After the co_await, members are touched again only once mounted() has confirmed that the
  // container is there. A failed write throws out of the co_await and skips publish.
  auto box = box_;
  co_await box->put(playlist->id, playlist);
  if (ref.mounted()) publish(box->values());
}

QCoro::Task<void> IptvPlaylistNotifier::update(std::shared_ptr<IptvPlaylist> playlist) {
  state::Ref ref = this->ref();
  auto box = box_;
  co_await box->put(playlist->id, playlist);
  if (ref.mounted()) publish(box->values());
}

QCoro::Task<void> IptvPlaylistNotifier::remove(QString playlistId) {
  state::Ref ref = this->ref();
  auto box = box_;
  co_await box->deleteKey(playlistId);
  if (ref.mounted()) publish(box->values());
}

const state::NotifierProvider<IptvPlaylistNotifier> playlistsProvider{
    [](state::Ref ref) { return std::make_unique<IptvPlaylistNotifier>(ref, ref.read(playlistBoxProvider)); },
    "playlists"};

namespace {
std::optional<QString> initialActiveId(state::Ref ref) {
  const PlaylistList& playlists = ref.read(playlistsProvider);
  // Preference reads are synchronous, so the remembered playlist is the first state.
  if (auto prefs = preferencesOrNull(ref)) {
    try {
      // An id that is no longer in the list is passed over but not erased from the preferences.
      if (auto remembered = prefs->getString(QString::fromLatin1(kActivePlaylistPreference));
          remembered && contains(playlists, *remembered))
        return remembered;
    } catch (const state::PreferencesError& e) {
      qWarning().noquote() << "active playlist: remembered id unreadable:" << e.what();
    }
  }
  return firstId(playlists);
}
}  // namespace

ActivePlaylistIdNotifier::ActivePlaylistIdNotifier(state::Ref ref) : Notifier(ref, initialActiveId(ref)) {
  followList_ = ref.listen(playlistsProvider, [this](const PlaylistList&, const PlaylistList& next) {
    const auto& current = state();
    // With "c" active, a next list of "a" and "b" gives "a". With none active, the first playlist
    // to arrive becomes active.
    if (current && contains(next, *current)) return;
    publish(firstId(next));
  });
}

QCoro::Task<void> ActivePlaylistIdNotifier::set(QString playlistId) {
  state::Ref ref = this->ref();
  auto prefs = ref.read(state::preferencesProvider);
  co_await prefs->setString(QString::fromLatin1(kActivePlaylistPreference), playlistId);
  if (ref.mounted()) publish(playlistId);
}

const state::NotifierProvider<ActivePlaylistIdNotifier> activePlaylistIdProvider{
    [](state::Ref ref) { return std::make_unique<ActivePlaylistIdNotifier>(ref); }, "activePlaylistId"};

}  // namespace oskelu::core
