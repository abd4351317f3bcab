#include "core/providers/channel_notifier.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <climits>
#include <exception>
#include <utility>

#include "core/l10n/app_localizations.h"
#include "core/providers/favorite_order.h"
#include "core/providers/kest_provider.h"
#include "core/models/strip_credentials.h"
#include "core/providers/locale_notifier.h"
#include "core/providers/playlist_notifier.h"
#include "core/services/backup_service.h"
#include "core/services/m3u_parser.h"
#include "core/services/worker.h"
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

// The source's channels in id order, one per id (a later entry with an id already seen
// replaces the earlier one), with the box frames that store them. A worker's job: a
// list may hold millions.
struct OrderedSource {
  std::vector<std::shared_ptr<Channel>> channels;
  std::vector<store::FramePtr> frames;
  std::vector<store::Key> dropped;  // previous ids the source no longer lists
};
// `previousIds` are in id order, as the box keeps them.
OrderedSource inIdOrder(std::vector<std::shared_ptr<Channel>> channels, std::vector<QString> previousIds) {
  channels.erase(std::remove(channels.begin(), channels.end(), nullptr), channels.end());
  std::stable_sort(channels.begin(), channels.end(),
                   [](const auto& a, const auto& b) { return a->idView() < b->idView(); });
  OrderedSource out;
  out.channels.reserve(channels.size());
  for (size_t i = 0; i < channels.size(); ++i)
    if (i + 1 == channels.size() || channels[i]->idView() != channels[i + 1]->idView())
      out.channels.push_back(std::move(channels[i]));
  std::vector<std::pair<store::Key, std::shared_ptr<Channel>>> entries;
  entries.reserve(out.channels.size());
  for (const auto& c : out.channels) entries.emplace_back(c->id(), c);
  out.frames = store::Box<Channel>::framesOf(std::move(entries));
  // Both lists are in id order: walked side by side.
  auto next = out.channels.cbegin();
  for (QString& id : previousIds) {
    while (next != out.channels.cend() && (*next)->idView() < QStringView(id)) ++next;
    if (next == out.channels.cend() || (*next)->idView() != QStringView(id)) out.dropped.emplace_back(std::move(id));
  }
  return out;
}

// The marks kept for favourites a reload dropped (kKeptFavsPrefix): stored, so without
// credentials.
struct KeptFavourites {
  static constexpr qsizetype kMaxEntries = 20000;  // far more than anyone marks
  QSet<QString> ids, keys;
  QStringList order;  // as stored, oldest first

  static QString keyOf(const Channel& c) { return c.title() + QLatin1Char('|') + stripCredentials(c.streamUrl()); }
  static KeptFavourites read(const state::Preferences& prefs, const QString& name) {
    KeptFavourites kept;
    for (const QString& entry : prefs.stringListOrAbsent(name).value_or(QStringList())) {
      if (entry.startsWith(QLatin1String("id:"))) kept.ids.insert(entry.mid(3));
      else if (entry.startsWith(QLatin1String("key:"))) kept.keys.insert(entry.mid(4));
      else continue;
      kept.order << entry;
    }
    return kept;
  }
  bool matches(const Channel& c) const {
    return (!ids.isEmpty() && ids.contains(c.id())) || (!keys.isEmpty() && keys.contains(keyOf(c)));
  }
  // What to keep after a load: the entries of channels still away, and the favourites
  // the load dropped.
  template <class IsPresent>
  QStringList next(IsPresent idPresent, const QSet<QString>& presentKeys,
                   const std::vector<const Channel*>& droppedFavourites) const {
    QStringList out;
    QSet<QString> seen;
    auto add = [&](const QString& entry) {
      if (!seen.contains(entry)) {
        seen.insert(entry);
        out << entry;
      }
    };
    for (const QString& entry : order) {
      if (entry.startsWith(QLatin1String("id:")) && idPresent(entry.mid(3))) continue;
      if (entry.startsWith(QLatin1String("key:")) && presentKeys.contains(entry.mid(4))) continue;
      add(entry);
    }
    for (const Channel* c : droppedFavourites) {
      const QString key = keyOf(*c);
      if (presentKeys.contains(key)) continue;  // back under another id, and marked already
      add(QStringLiteral("id:") + c->id());
      add(QStringLiteral("key:") + key);
    }
    if (out.size() > kMaxEntries) out = out.mid(out.size() - kMaxEntries);
    return out;
  }
};

// The restored order's keys found among a load's channels take their places in the
// favourite order. The rest wait while restored favourites wait for their playlists; once
// none does, what is left will not come.
QCoro::Task<void> placeWaitingOrder(state::Ref ref, std::shared_ptr<state::Preferences> prefs, QStringList waiting,
                                    QHash<QString, QString> idOfKey) {
  const QStringList current = ref.read(favoriteOrderProvider);
  auto [order, entries] = BackupService::placeRestoredOrder(waiting, current, idOfKey);
  if (order != current) co_await ref.notifier(favoriteOrderProvider).setOrder(std::move(order));
  const QString orderKey = QString::fromLatin1(BackupService::kRestoredOrderKey);
  const auto waits = [](const QStringList& list, QLatin1String prefix) {
    return std::any_of(list.cbegin(), list.cend(), [&](const QString& e) { return e.startsWith(prefix); });
  };
  if (!waits(entries, QLatin1String("key:")) || !waits(prefs->keys(), QLatin1String(kRestoredFavsPrefix)))
    co_await prefs->remove(orderKey);
  else if (entries != waiting)
    co_await prefs->setStringList(orderKey, entries);
}

}  // namespace

QCoro::Task<PlaylistSource> readPlaylistSource(IptvPlaylist playlist, HttpOptions options,
                                               HttpLimits limits) {
  if (playlist.type == IptvPlaylistType::m3u) {
    options.maxBodyBytes = limits.playlistBytes;
    M3uParseResult parsed = co_await M3uParser::parse(playlist.url, playlist.id, options, limits.playlistChannels);
    co_return PlaylistSource{std::move(parsed.channels), std::move(parsed.guideUrl)};
  }
  if (!playlist.username || !playlist.password)
    throw PlaylistSourceError("an Xtream-Codes playlist needs a user name and a password");
  options.maxBodyBytes = limits.apiBytes;
  XtreamService xtream(XtreamOptions{options, {}});
  auto channels = co_await xtream.getChannels(playlist.url, *playlist.username, *playlist.password, playlist.id);
  if (limits.playlistChannels >= 0 && qint64(channels.size()) > limits.playlistChannels)
    throw PlaylistTooLargeError(limits.playlistChannels);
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

  PlaylistSource source;
  try {
    source = co_await reader(*playlist);
  } catch (const PlaylistTooLargeError& e) {
    // Said in the user's language; nothing was changed.
    throw PlaylistTooLargeError(
        e.limit(), chosenLanguageMessages(ref)()->playlistTooLarge(int(std::min<qint64>(e.limit(), INT_MAX))).toStdString());
  }
  if (!ref.mounted()) throw PlaylistLoadInterrupted();  // the playlist may be gone

  // Favourites as they are now, after the download, so a mark changed meanwhile counts.
  // The state holds the box's own objects, in key order.
  QSet<QString> favouriteIds, favouriteTitleUrls;
  std::vector<QString> previousIds;
  std::vector<std::shared_ptr<Channel>> previousFavourites;
  for (const auto& c : self->state()) {
    if (!c || c->playlistId() != playlistId) continue;
    previousIds.push_back(c->id());
    if (c->isFavorite()) {
      favouriteIds.insert(c->id());
      favouriteTitleUrls.insert(titleAndStreamUrl(*c));
      previousFavourites.push_back(c);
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
    // Not a list: no keys to apply; it is removed with the load all the same.
    for (const QString& k : prefs->stringListOrAbsent(restoredKey).value_or(QStringList())) restored.insert(k);
  }

  // A restored favourite order waits for its channels as the restored favourites do.
  const QString orderKey = QString::fromLatin1(BackupService::kRestoredOrderKey);
  const QStringList waitingOrder =
      prefs->contains(orderKey) ? prefs->stringListOrAbsent(orderKey).value_or(QStringList()) : QStringList();
  QSet<QString> waitingKeys;
  for (const QString& entry : waitingOrder)
    if (entry.startsWith(QLatin1String("key:"))) waitingKeys.insert(entry.mid(4));
  QHash<QString, QString> idOfWaitingKey;

  // In id order, one channel per id: the box takes a batch in its own order without
  // searching, and the lists are compared by walking them side by side.
  QFuture<OrderedSource> ordering = QtConcurrent::run(&inIdOrder, std::move(source.channels), std::move(previousIds));
  co_await QFuture<void>(ordering);  // taken, not copied, out of the future
  OrderedSource orderedSource = ordering.takeResult();
  std::vector<std::shared_ptr<Channel>>& ordered = orderedSource.channels;
  if (!ref.mounted()) throw PlaylistLoadInterrupted();
  const auto present = [&ordered](QStringView id) {
    const auto it = std::lower_bound(ordered.begin(), ordered.end(), id,
                                     [](const std::shared_ptr<Channel>& c, QStringView v) { return c->idView() < v; });
    return it != ordered.end() && (*it)->idView() == id;
  };

  // Favourites the source no longer lists keep their marks, so that a provider's short
  // "expired" list does not lose them for good.
  const QString keptName = QString::fromLatin1(kKeptFavsPrefix) + playlistId;
  const KeptFavourites kept = KeptFavourites::read(*prefs, keptName);
  std::vector<const Channel*> droppedFavourites;
  for (const auto& c : previousFavourites)
    if (!present(c->idView())) droppedFavourites.push_back(c.get());
  const bool tracksKept = !kept.order.isEmpty() || !droppedFavourites.empty();
  QSet<QString> presentKeys;
  // Nothing to look for, nothing to walk: a first load of millions costs nothing here.
  if (!favouriteIds.isEmpty() || !restored.isEmpty() || tracksKept || !waitingKeys.isEmpty()) {
    for (const auto& c : ordered) {
      const QString backupKey = restored.isEmpty() && waitingKeys.isEmpty() ? QString() : BackupService::favoriteKey(*c);
      if (favouriteIds.contains(c->id()) || favouriteTitleUrls.contains(titleAndStreamUrl(*c)) ||
          (!restored.isEmpty() && restored.contains(backupKey)) || kept.matches(*c))
        c->setFavorite(true);
      if (!waitingKeys.isEmpty() && waitingKeys.contains(backupKey)) idOfWaitingKey.insert(backupKey, c->id());
      if (tracksKept) presentKeys.insert(KeptFavourites::keyOf(*c));
    }
  }
  const QStringList keptAfter =
      tracksKept ? kept.next([&](const QString& id) { return present(id); }, presentKeys, droppedFavourites)
                 : QStringList();
  std::vector<store::Key> dropped = std::move(orderedSource.dropped);
  ordered = {};

  // New channels first: if this write fails, the box still holds the last load. The
  // kept marks are stored before anything is deleted.
  co_await box->putFrames(std::move(orderedSource.frames));
  if (keptAfter != kept.order) {
    if (keptAfter.isEmpty()) co_await prefs->remove(keptName);
    else co_await prefs->setStringList(keptName, keptAfter);
  }
  std::exception_ptr deleteFailure;
  try {
    if (!dropped.empty()) co_await box->deleteAll(std::move(dropped));
  } catch (...) {
    deleteFailure = std::current_exception();
  }
  if (!ref.mounted()) throw PlaylistLoadInterrupted();
  ChannelList loaded = co_await box->valuesOffThread();
  if (!ref.mounted()) throw PlaylistLoadInterrupted();
  // The replaced list is let go last, on a worker, once every view has moved on: its
  // channels freed one by one would hold the window.
  state::detail::Erased replaced = self->stateErased();
  self->publish(std::move(loaded));
  letGoInWorkerAfterQueued(std::move(replaced));
  if (deleteFailure) std::rethrow_exception(deleteFailure);

  // Only now that the channels are stored are the restored keys spent.
  if (hasRestored) co_await prefs->remove(restoredKey);
  if (!waitingOrder.isEmpty()) co_await placeWaitingOrder(ref, prefs, waitingOrder, idOfWaitingKey);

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
    state::sharing,
    [](state::Ref ref) -> std::shared_ptr<const ChannelList> {
      std::shared_ptr<const ChannelList> shared = ref.watchShared(channelsProvider);
      const ChannelList& all = *shared;
      const std::optional<QString>& active = ref.watch(activePlaylistIdProvider);
      if (!active) return nullptr;
      // The records lie scattered in memory: fetched ahead.
      const auto at = [&all](std::size_t i) -> const std::shared_ptr<Channel>& {
        if (i + 16 < all.size() && all[i + 16]) __builtin_prefetch(all[i + 16].get());
        return all[i];
      };
      const auto inActive = [&active](const std::shared_ptr<Channel>& c) { return c && c->playlistId() == *active; };
      // Most libraries are one playlist: then the list is the whole library's, shared.
      std::size_t first = 0;
      while (first < all.size() && inActive(at(first))) ++first;
      if (first == all.size()) return shared;
      // Room for all at once, not a list grown and copied again and again, and given back
      // below when far too much.
      auto out = std::make_shared<ChannelList>();
      out->reserve(all.size());
      out->assign(all.begin(), all.begin() + std::ptrdiff_t(first));
      for (std::size_t i = first; i < all.size(); ++i)
        if (const auto& c = at(i); inActive(c)) out->push_back(c);
      if (out->size() < out->capacity() / 2) out->shrink_to_fit();
      return out;
    },
    "activeChannels"};

}  // namespace oskelu::core
