#include "core/providers/channel_notifier.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSet>

#include <algorithm>
#include <exception>
#include <utility>

#include "core/l10n/app_localizations.h"
#include "core/providers/kest_provider.h"
#include "core/models/strip_credentials.h"
#include "core/providers/locale_notifier.h"
#include "core/providers/playlist_notifier.h"
#include "core/services/m3u_parser.h"
#include "core/services/xtream_service.h"
#include "core/state/clock.h"
#include "core/state/one_shot.h"
#include "core/services/secure_store.h"
#include "core/state/preferences.h"
#include "store/kest.h"

namespace oskelu::core {

namespace {

// Ends a load's turn: the next load of the playlist starts from the event loop rather than
// from inside the finishing one.
struct TurnEnd {
  state::OneShot turn;
  ~TurnEnd() {
    auto* app = QCoreApplication::instance();
    if (!turn.awaited() || !app) {
      turn.finish();
      return;
    }
    QMetaObject::invokeMethod(app, [turn = turn] { turn.finish(); }, Qt::QueuedConnection);
  }
};

// Finds a favourite again after a reload: title and full address, credentials included
// (the backups' key leaves them out).
QString titleAndStreamUrl(const Channel& c) { return c.title() + QLatin1Char('|') + c.streamUrl(); }

}  // namespace

QCoro::Task<PlaylistSource> readPlaylistSource(IptvPlaylist playlist, HttpOptions options,
                                               HttpLimits limits) {
  if (playlist.type == IptvPlaylistType::m3u) {
    options.maxBodyBytes = limits.playlistBytes;
    M3uParseResult parsed = co_await M3uParser::parse(playlist.url, playlist.id, options);
    co_return PlaylistSource{std::move(parsed.channels), std::move(parsed.guideUrl)};
  }
  if (!playlist.username || !playlist.password)
    throw PlaylistSourceError("an Xtream-Codes playlist needs a user name and a password");
  options.maxBodyBytes = limits.apiBytes;
  XtreamService xtream(XtreamOptions{options, {}});
  auto channels = co_await xtream.getChannels(playlist.url, *playlist.username, *playlist.password, playlist.id);
  co_return PlaylistSource{std::move(channels),
                           XtreamService::getEpgUrl(playlist.url, *playlist.username, *playlist.password)};
}

const state::Provider<PlaylistSourceReader> playlistSourceReaderProvider{
    [](state::Ref ref) -> PlaylistSourceReader {
      return [limits = ref.watch(httpLimitsProvider)](IptvPlaylist playlist) {
        return readPlaylistSource(std::move(playlist), {}, limits);
      };
    },
    "playlistSourceReader"};

const state::Provider<ChannelBox> channelBoxProvider{
    [](state::Ref ref) { return ref.read(kestProvider)->box<Channel>(QString::fromLatin1(SecureStore::kChannelsBox)); },
    "channelBox"};

ChannelNotifier::ChannelNotifier(state::Ref ref, ChannelBox box)
    : Notifier(ref, box->values()),
      box_(std::move(box)),
      lastLoads_(std::make_shared<std::map<QString, state::OneShot>>()) {}

ChannelNotifier::~ChannelNotifier() = default;

QCoro::Task<std::optional<QString>> ChannelNotifier::loadFromPlaylist(std::shared_ptr<IptvPlaylist> playlist) {
  // The holder may be gone after any co_await; everything needed is copied first.
  state::Ref ref = this->ref();
  ChannelNotifier* self = this;
  ChannelBox box = box_;
  const QString playlistId = playlist->id;
  const PlaylistSourceReader reader = ref.read(playlistSourceReaderProvider);
  const std::shared_ptr<state::Preferences> prefs = ref.read(state::preferencesProvider);
  const std::shared_ptr<state::Clock> clock = ref.read(state::clockProvider);

  // Each load waits for the end of the one before it.
  const state::OneShot mine;
  std::optional<state::OneShot> before;
  if (auto [last, first] = lastLoads_->try_emplace(playlistId, mine); !first)
    before = std::exchange(last->second, mine);
  if (before) co_await before->settle();
  TurnEnd turnEnd{mine};
  if (!ref.mounted()) throw PlaylistLoadInterrupted();

  PlaylistSource source = co_await reader(*playlist);
  if (!ref.mounted()) throw PlaylistLoadInterrupted();  // the playlist may be gone

  // Favourites as they are now, after the download, so a mark changed meanwhile counts.
  QSet<QString> favouriteIds, favouriteTitleUrls;
  std::vector<QString> previousIds;
  for (const auto& c : box->values()) {
    if (!c || c->playlistId() != playlistId) continue;
    previousIds.push_back(c->id());
    if (c->isFavorite()) {
      favouriteIds.insert(c->id());
      favouriteTitleUrls.insert(titleAndStreamUrl(*c));
    }
  }
  // A document that is no playlist (an expiry notice answered with 200) reads as empty;
  // replacing the channels with it would lose them and their favourites.
  const bool anyNew = std::any_of(source.channels.begin(), source.channels.end(), [](const auto& c) { return bool(c); });
  if (!anyNew && !previousIds.empty())
    throw EmptyPlaylistError(chosenLanguageMessages(ref)()->loadListError().toStdString());

  const QString restoredKey = QString::fromLatin1(kRestoredFavsPrefix) + playlistId;
  const bool hasRestored = prefs->contains(restoredKey);
  QSet<QString> restored;
  if (hasRestored) {
    try {
      for (const QString& k : prefs->getStringList(restoredKey).value_or(QStringList())) restored.insert(k);
    } catch (const state::PreferencesError&) {
      // Not a list: no keys to apply; it is removed with the load all the same.
    }
  }

  // A later entry with an id already seen replaces the earlier one.
  std::map<QString, size_t> positions;
  std::vector<std::pair<store::Key, std::shared_ptr<Channel>>> entries;
  for (auto& c : source.channels) {
    if (!c) continue;
    auto [it, fresh] = positions.emplace(c->id(), entries.size());
    if (fresh)
      entries.emplace_back(c->id(), c);
    else
      entries[it->second].second = c;
  }
  for (auto& [key, c] : entries) {
    if (favouriteIds.contains(c->id()) || favouriteTitleUrls.contains(titleAndStreamUrl(*c)) ||
        (!restored.isEmpty() && restored.contains(c->title() + QLatin1Char('|') + stripCredentials(c->streamUrl()))))
      c->setFavorite(true);
  }

  // New channels first: if this write fails, the box still holds the last load.
  co_await box->putAll(std::move(entries));
  std::vector<store::Key> dropped;
  for (const QString& id : previousIds)
    if (!positions.count(id)) dropped.emplace_back(id);
  std::exception_ptr deleteFailure;
  try {
    if (!dropped.empty()) co_await box->deleteAll(std::move(dropped));
  } catch (...) {
    deleteFailure = std::current_exception();
  }
  if (!ref.mounted()) throw PlaylistLoadInterrupted();
  self->publish(box->values());
  if (deleteFailure) std::rethrow_exception(deleteFailure);

  // Only now that the channels are stored are the restored keys spent.
  if (hasRestored) co_await prefs->remove(restoredKey);

  const QDateTime previous = playlist->lastUpdated;
  playlist->lastUpdated = clock->now();
  if (playlist->isInBox()) {
    try {
      co_await playlist->save();
    } catch (...) {
      playlist->lastUpdated = previous;
      throw;
    }
  }
  co_return source.guideUrl;
}

void ChannelNotifier::toggleFavorite(const QString& channelId) {
  auto found = box_->get(channelId);
  if (!found || !*found) return;
  Channel& channel = **found;
  channel.setFavorite(!channel.isFavorite());
  try {
    channel.saveNow();
  } catch (...) {
    channel.setFavorite(!channel.isFavorite());
    throw;
  }
  publish(ChannelList(state()));  // the same objects, a new list
}

ChannelList ChannelNotifier::forPlaylist(const QString& playlistId) const {
  ChannelList out;
  for (const auto& c : state())
    if (c && c->playlistId() == playlistId) out.push_back(c);
  return out;
}

const state::NotifierProvider<ChannelNotifier> channelsProvider{
    [](state::Ref ref) { return std::make_unique<ChannelNotifier>(ref, ref.read(channelBoxProvider)); },
    "channels"};

const state::Provider<ChannelList> activeChannelsProvider{
    [](state::Ref ref) {
      const ChannelList& all = ref.watch(channelsProvider);
      const std::optional<QString>& active = ref.watch(activePlaylistIdProvider);
      ChannelList out;
      if (!active) return out;
      for (const auto& c : all)
        if (c && c->playlistId() == *active) out.push_back(c);
      return out;
    },
    "activeChannels"};

}  // namespace oskelu::core
