/*
 * Keeps the one loaded guide in step with the active playlist. keepGuideAddress settles which
 * address a playlist uses and stores it; loadGuideQuietly turns an address into a shown guide,
 * first cached, then fresh. loadSavedGuide reaches it from the stored address, refreshIfDayOld
 * after loading the channels again. These are coroutines, and the owner, the container or the
 * active playlist can change while one waits, so they are checked again before a guide is
 * published.
 */
#include "core/providers/epg_providers.h"

#include <QSet>

#include "core/providers/channel_notifier.h"
#include "core/providers/playlist_notifier.h"
#include "core/services/backup_service.h"
#include "core/services/epg_service.h"
#include "core/services/secret_store.h"
#include "core/services/secure_store.h"
#include "core/state/clock.h"
#include "core/state/preferences.h"

namespace oskelu::core {

const state::Provider<std::shared_ptr<EpgService>> epgServiceProvider{
    [](state::Ref ref) {
      EpgServiceOptions options;
      options.clock = ref.read(state::clockProvider);
      return std::make_shared<EpgService>(std::move(options));
    },
    "epgService"};

const state::StateProvider<EpgData> epgDataProvider{[](state::Ref) { return EpgData(); }, "epgData"};

void showGuide(state::Ref ref, EpgData guide) { ref.set(epgDataProvider, shareGuide(std::move(guide))); }

// With no guide loaded nothing is published.
void letGoOfGuide(state::Ref ref) {
  if (!ref.read(epgDataProvider).empty()) showGuide(ref, EpgData{});
}

namespace {
// A missing mark and one that cannot be read both count as not typed; keepGuideAddress then
// follows the source.
bool typedFor(state::Ref ref, const QString& playlistId) {
  try {
    return ref.read(state::preferencesProvider)->getBool(QLatin1String(SecureStore::kTypedGuidePrefix) + playlistId).value_or(false);
  } catch (const state::PreferencesError&) {
    return false;
  }
}
}  // namespace

QCoro::Task<void> setTypedGuideAddress(state::Ref ref, QString playlistId, QString address) {
  // The address goes in before the mark: if this write throws, no new mark is left to pin an older
  // address as the user's.
  co_await SecureStore::writeEpgUrl(ref.read(secretStoreProvider), playlistId, address);
  co_await ref.read(state::preferencesProvider)->setBool(QLatin1String(SecureStore::kTypedGuidePrefix) + playlistId, true);
}

QCoro::Task<std::optional<QString>> keepGuideAddress(state::Ref ref, QString playlistId,
                                                     std::optional<QString> fromSource, bool forgetWhenNone) {
  auto secrets = ref.read(secretStoreProvider);
  auto prefs = ref.read(state::preferencesProvider);
  const QString restored = BackupService::restoredGuideKey(playlistId);
  if (prefs->contains(restored)) {
    // Restored from a backup, where the mark of a typed address does not travel: one that
    // is not the address the source names was the user's own.
    const std::optional<QString> stored = co_await SecureStore::readEpgUrl(secrets, playlistId);
    // A source that names none compares as empty, so any stored address then counts as typed. With
    // "a" stored, a source naming "b" sets the mark and "a" is kept; one naming "a" sets none.
    if (stored && !stored->isEmpty() && *stored != fromSource.value_or(QString()))
      co_await prefs->setBool(QLatin1String(SecureStore::kTypedGuidePrefix) + playlistId, true);
    // Removed last, so a failed write above leaves the check to the next load. Once removed, a
    // source that later changes its address is not mistaken for a typed one.
    co_await prefs->remove(restored);
  }
  if (typedFor(ref, playlistId)) {
    const std::optional<QString> typed = co_await SecureStore::readEpgUrl(secrets, playlistId);
    // A marked playlist whose stored address is missing or empty falls through to the source's.
    if (typed && !typed->isEmpty()) co_return typed;
  }
  if (fromSource && !fromSource->isEmpty()) {
    co_await SecureStore::writeEpgUrl(secrets, playlistId, *fromSource);
    co_return fromSource;
  }
  // Without the flag the stored address stays, though none is returned, and loadSavedGuide can
  // still use it.
  if (forgetWhenNone) co_await SecureStore::deleteEpgUrl(secrets, playlistId);
  co_return std::nullopt;
}

QCoro::Task<void> loadGuideQuietly(state::Ref ref, QString url, QPointer<QObject> owner,
                                   std::optional<QString> playlistId) {
  if (!owner || !ref.mounted()) co_return;
  // With no playlist given, the one active now is pinned for the whole load.
  const std::optional<QString> forPlaylist = playlistId ? playlistId : ref.read(activePlaylistIdProvider);
  if (ref.read(activePlaylistIdProvider) != forPlaylist) co_return;
  // The references point into this coroutine's own frame, which outlives the lambda. The owner and
  // the container are tested before the provider is read.
  const auto current = [&ref, &owner, &forPlaylist] {
    return owner && ref.mounted() && ref.read(activePlaylistIdProvider) == forPlaylist;
  };
  auto service = ref.read(epgServiceProvider);
  // A guide list may name many channels; only the active playlist's are kept. One guide is
  // kept whole, and the set costs a pass over every channel: made only for a list.
  std::optional<QSet<QString>> guideIds;
  if (guideUrls(url).size() > 1) {
    guideIds.emplace();
    for (const auto& c : ref.read(activeChannelsProvider))
      if (c->epgChannelId() && !c->epgChannelId()->isEmpty()) guideIds->insert(*c->epgChannelId());
  }
  try {
    auto cached = co_await service->loadCached(url);
    // A load that is no longer current ends here, before the fresh guide is requested.
    if (!current()) co_return;
    if (cached) showGuide(ref, std::move(*cached));
    EpgData fresh = co_await service->loadEpg(url, std::move(guideIds));
    if (current() && !fresh.empty()) showGuide(ref, std::move(fresh));
  } catch (const std::exception&) {
    // The cached guide stays.
  }
}

QCoro::Task<void> loadSavedGuide(state::Ref ref, QString playlistId, QPointer<QObject> owner) {
  if (!owner || !ref.mounted()) co_return;
  std::optional<QString> url;
  try {
    url = co_await SecureStore::readEpgUrl(ref.read(secretStoreProvider), playlistId);
  } catch (const std::exception&) {
    co_return;  // the keyring is unavailable: no guide this time
  }
  // Reading the secret store may have taken a while, so all three conditions are tested anew.
  if (!owner || !ref.mounted() || ref.read(activePlaylistIdProvider) != playlistId) co_return;
  if (url && !url->isEmpty())
    co_await loadGuideQuietly(ref, *url, owner, playlistId);
  else if (!ref.read(epgDataProvider).empty())
    showGuide(ref, EpgData{});  // the guide shown was another playlist's
}

QCoro::Task<void> refreshIfDayOld(state::Ref ref, std::shared_ptr<IptvPlaylist> playlist, QPointer<QObject> owner) {
  if (!playlist || !owner || !ref.mounted()) co_return;
  const qint64 age = ref.read(state::clockProvider)->nowMs() - playlist->lastUpdated.toMSecsSinceEpoch();
  // The limit is 86,400,000 ms: exactly that age reloads, one less returns, as does a lastUpdated
  // ahead of the clock, whose age is negative.
  if (age < kPlaylistDayOldMs) co_return;
  try {
    // Channels come first: their load yields the address the source names, and a list of guides is
    // filtered by the active channels.
    const std::optional<QString> named = co_await ref.notifier(channelsProvider).loadFromPlaylist(playlist);
    // Stored even when the owner has gone; only the guide load below needs it.
    const std::optional<QString> guide = co_await keepGuideAddress(ref, playlist->id, named);
    if (guide && !guide->isEmpty() && owner) co_await loadGuideQuietly(ref, *guide, owner, playlist->id);
  } catch (const std::exception&) {
    // The stored channels stay.
  }
}

}  // namespace oskelu::core
