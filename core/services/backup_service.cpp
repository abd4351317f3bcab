#include "core/services/backup_service.h"

#include <QDir>
#include <QFileDevice>
#include <QHash>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>

#include "core/l10n/text_helpers.h"
#include "core/models/strip_credentials.h"
#include "core/services/content_cache.h"
#include "core/services/migrations.h"
#include "core/services/secret_store.h"
#include "core/services/secure_store.h"
#include "core/services/worker.h"
#include "core/state/preferences.h"

namespace oskelu::core {

using Json = nlohmann::ordered_json;

namespace {

constexpr char kApp[] = "oskelu";
constexpr char kHiddenPrefix[] = "hidden_groups_";
constexpr char kOrderPrefix[] = "group_order_";
constexpr char kFavoriteOrder[] = "favorite_custom_order";
constexpr char kRestoredPrefix[] = "restored_favs_";
// Preferences that travel, in document order, each with the one kind its reader takes.
enum class PrefKind { Int, Bool, Text };
struct AllowedPref {
  const char* key;
  PrefKind kind;
};
constexpr AllowedPref kAllowedPrefs[] = {
    {"themeColor", PrefKind::Int},          {"brightness", PrefKind::Int},
    {"tv_resize_mode", PrefKind::Text},     {"tv_buffer_profile", PrefKind::Text},
    {"active_playlist_id", PrefKind::Text}, {"parental_setup_done", PrefKind::Bool},
    {"channel_sort_order", PrefKind::Int}};
// Per-playlist preferences removed with a playlist.
constexpr const char* kPlaylistPrefPrefixes[] = {"hidden_groups_", "group_order_", "content_asked_", "content_vod_",
                                                 "content_series_", "kept_favs_",
                                                 SecureStore::kTypedGuidePrefix,
                                                 SecureStore::kRestoredGuidePrefix};

std::string s(const QString& text) { return text.toStdString(); }
QString q(const Json& j) { return QString::fromStdString(j.get<std::string>()); }
Json textOrNull(const std::optional<QString>& v) { return v ? Json(s(*v)) : Json(nullptr); }

[[noreturn]] void typeError(const char* what) {
  throw BackupFormatError(std::string("Backup: ") + what + " has the wrong type");
}

// A member that, when present and not null, must be of one kind.
const Json* member(const Json& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}
std::optional<QString> optText(const Json& object, const char* name) {
  const Json* m = member(object, name);
  if (!m) return std::nullopt;
  if (!m->is_string()) typeError(name);
  return q(*m);
}
QStringList textList(const Json& list, const char* what) {
  if (!list.is_array()) typeError(what);
  QStringList out;
  for (const Json& e : list) {
    if (!e.is_string()) typeError(what);
    out << q(e);
  }
  return out;
}

bool isFourDigitPin(const QString& pin) {
  if (pin.size() != 4) return false;
  for (QChar c : pin)
    if (c < u'0' || c > u'9') return false;
  return true;
}

Json playlistObject(const IptvPlaylist& p, const std::optional<QString>& epgUrl) {
  Json o = Json::object();
  o["id"] = s(p.id);
  o["name"] = s(p.name);
  o["type"] = s(iptvPlaylistTypeName(p.type));
  o["url"] = s(p.url);
  o["username"] = textOrNull(p.username);
  o["password"] = textOrNull(p.password);
  o["epgUrl"] = textOrNull(epgUrl);
  return o;
}

// A stored preference with its own type (integer, boolean or text), or none.
std::optional<Json> storedPref(const state::Preferences& prefs, const QString& key) {
  if (!prefs.contains(key)) return std::nullopt;
  try {
    if (auto v = prefs.getInt(key)) return Json(*v);
  } catch (const state::PreferencesError&) {
  }
  try {
    if (auto v = prefs.getBool(key)) return Json(*v);
  } catch (const state::PreferencesError&) {
  }
  try {
    if (auto v = prefs.getString(key)) return Json(s(*v));
  } catch (const state::PreferencesError&) {
  }
  return std::nullopt;
}

using PrefWrite = state::Preferences::Change;

// Numbers beyond a double (1e400) become the largest finite one of their sign before
// parsing: still a real, so a preference ignores it and a member that must be a list or a
// text is still of the wrong type, where the parser would refuse the whole document.
std::string tameOverflowingNumbers(std::string text) {
  std::string out;
  std::size_t copied = 0;  // text before this is in `out` already (once anything changed)
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < n && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      ++i;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < n && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' || text[end] == 'e' ||
                       text[end] == 'E' || text[end] == '+' || text[end] == '-'))
      ++end;
    // Short tokens cannot overflow: the largest double is 1.8e308.
    if (end - i > 4) {
      const double v = std::strtod(text.substr(i, end - i).c_str(), nullptr);
      if (std::isinf(v)) {
        out.append(text, copied, i - copied);
        out.append(v < 0 ? "-1.7976931348623157e308" : "1.7976931348623157e308");
        copied = end;
      }
    }
    i = end;
  }
  if (copied == 0) return text;
  out.append(text, copied, std::string::npos);
  return out;
}

}  // namespace

QString BackupService::playlistIdentity(const QString& typeName, const QString& url,
                                        const std::optional<QString>& username) {
  return typeName + u'|' + url.trimmed() + u'|' + username.value_or(QString()).trimmed();
}

QString BackupService::restoredFavsKey(const QString& playlistId) { return QString::fromLatin1(kRestoredPrefix) + playlistId; }

QString BackupService::restoredGuideKey(const QString& playlistId) {
  return QString::fromLatin1(SecureStore::kRestoredGuidePrefix) + playlistId;
}

std::pair<QStringList, QStringList> BackupService::placeRestoredOrder(const QStringList& waiting, QStringList order,
                                                                      const QHash<QString, QString>& idOfKey) {
  static const QString idTag = QStringLiteral("id:"), keyTag = QStringLiteral("key:");
  QStringList entries = waiting;
  // The place in `order` of the placed entry nearest to `at` in the direction `step`.
  const auto anchor = [&](qsizetype at, int step) -> qsizetype {
    for (qsizetype i = at + step; i >= 0 && i < entries.size(); i += step)
      if (entries[i].startsWith(idTag))
        if (const qsizetype place = order.indexOf(entries[i].mid(idTag.size())); place >= 0) return place;
    return -1;
  };
  for (qsizetype i = 0; i < entries.size(); ++i) {
    if (!entries[i].startsWith(keyTag)) continue;
    const auto found = idOfKey.constFind(entries[i].mid(keyTag.size()));
    if (found == idOfKey.cend()) continue;
    entries[i] = idTag + *found;
    if (order.contains(*found)) continue;
    if (const qsizetype before = anchor(i, -1); before >= 0)
      order.insert(before + 1, *found);
    else if (const qsizetype after = anchor(i, +1); after >= 0)
      order.insert(after, *found);
    else
      order.append(*found);
  }
  return {std::move(order), std::move(entries)};
}

QString BackupService::favoriteKey(const Channel& c) { return c.title() + u'|' + stripCredentials(c.streamUrl()); }

QString BackupService::isoLocal(const QDateTime& time) {
  // Milliseconds are all a QDateTime holds, so the microsecond digits are always 0.
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QCoro::Task<QString> BackupService::exportJson(BackupStores st, QDateTime now) {
  Json doc = Json::object();
  doc["app"] = kApp;
  doc["version"] = kVersion;
  doc["exportedAt"] = s(isoLocal(now));

  const auto channels = st.channels->values();
  Json favorites = Json::object();
  std::map<QString, QString> keyOfId;
  for (const auto& c : channels) {
    if (!c) continue;
    keyOfId[c->id()] = favoriteKey(*c);
    if (c->isFavorite()) favorites[s(c->playlistId())].push_back(s(favoriteKey(*c)));
  }
  Json order = Json::array();
  QStringList custom;
  try {
    custom = st.prefs->getStringList(QString::fromLatin1(kFavoriteOrder)).value_or(QStringList());
  } catch (const state::PreferencesError&) {
    // Not a list: no custom order to carry.
  }
  for (const QString& id : custom)
    if (auto it = keyOfId.find(id); it != keyOfId.end()) order.push_back(s(it->second));

  Json groupPrefs = Json::object();
  for (const QString& key : st.prefs->keys()) {
    const bool hidden = key.startsWith(QLatin1String(kHiddenPrefix));
    if (!hidden && !key.startsWith(QLatin1String(kOrderPrefix))) continue;
    const QString id = key.mid(hidden ? qstrlen(kHiddenPrefix) : qstrlen(kOrderPrefix));
    std::optional<QStringList> list;
    try {
      list = st.prefs->getStringList(key);
    } catch (const state::PreferencesError&) {
      continue;  // not a list: nothing to carry
    }
    Json entries = Json::array();
    for (const QString& g : list.value_or(QStringList())) entries.push_back(s(g));
    groupPrefs[s(id)][hidden ? "hidden" : "order"] = entries;
  }

  Json prefs = Json::object();
  for (const AllowedPref& pref : kAllowedPrefs)
    if (auto v = storedPref(*st.prefs, QString::fromLatin1(pref.key))) prefs[pref.key] = *v;

  Json playlists = Json::array();
  for (const auto& p : st.playlists->values()) {
    if (!p) continue;
    const std::optional<QString> epg = co_await SecureStore::readEpgUrl(st.secrets, p->id);
    playlists.push_back(playlistObject(*p, epg));
  }
  const std::optional<QString> pin = co_await SecureStore::readPin(st.secrets);

  doc["playlists"] = std::move(playlists);
  doc["favorites"] = std::move(favorites);
  doc["favoriteOrder"] = std::move(order);
  doc["groupPrefs"] = std::move(groupPrefs);
  doc["prefs"] = std::move(prefs);
  doc["parentalPin"] = textOrNull(pin);
  co_return QString::fromStdString(doc.dump(2));
}

QCoro::Task<QString> BackupService::saveToFile(QString json, QString folder, QDateTime now) {
  QDir().mkpath(folder);
  const QString path =
      QDir(folder).filePath(QStringLiteral("oskelu_backup_%1.json").arg(now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"))));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw std::runtime_error("Cannot write the backup file: " + file.errorString().toStdString());
  // It holds passwords and the PIN: owner only, also while it is being written.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const QByteArray bytes = json.toUtf8();
  if (file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error("Cannot write the backup file: " + file.errorString().toStdString());
  co_return path;
}

QCoro::Task<void> BackupService::purgePlaylistData(BackupStores st, QString playlistId) {
  std::vector<store::Key> doomed;
  for (const auto& c : st.channels->values())
    if (c && c->playlistId() == playlistId) doomed.emplace_back(c->id());
  if (!doomed.empty()) co_await st.channels->deleteAll(std::move(doomed));
  for (const char* prefix : kPlaylistPrefPrefixes) co_await st.prefs->remove(QString::fromLatin1(prefix) + playlistId);
  co_await SecureStore::deleteEpgUrl(st.secrets, playlistId);
  co_await ContentCache::clear(QStringLiteral("vod_") + playlistId);
  co_await ContentCache::clear(QStringLiteral("series_") + playlistId);
}

namespace {

// What the import needs of the stores, copied on the UI thread for the worker.
struct ImportInputs {
  struct Playlist {
    QString id, identity;
  };
  struct ChannelEntry {
    QString id, playlistId, key;
    bool favorite = false;
  };
  std::vector<Playlist> playlists;   // key order
  std::vector<ChannelEntry> channels;  // key order
  QString notOurs;                   // the localised "not a backup" message
};

// Where a document stops being JSON: line and column (in characters) of the byte at
// `position` (from 1, as the reader counts).
JsonSyntaxError syntaxErrorAt(const std::string& text, std::size_t position) {
  const std::size_t end = std::min(position > 0 ? position - 1 : 0, text.size());
  int line = 1, column = 1;
  for (std::size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {  // not a continuation byte of UTF-8
      ++column;
    }
  }
  return JsonSyntaxError(line, column);
}

// What the import will write, worked out from the document alone.
struct ImportPlan {
  std::vector<std::pair<store::Key, std::shared_ptr<IptvPlaylist>>> newPlaylists;
  std::vector<std::pair<QString, bool>> favoriteChanges;  // channel id, favourite now; by id
  QStringList purged;
  std::vector<PrefWrite> prefWrites;
  std::vector<std::pair<QString, QString>> epgUrls;
  std::optional<QString> pin;
  int imported = 0, existed = 0, favoriteCount = 0, skippedPrefs = 0;
};

// The reading and checking of a document, in a worker: a large document neither
// freezes the window nor changes anything when it fails.
ImportPlan planImport(const std::string& text, const ImportInputs& in) {
  const std::string bytes = tameOverflowingNumbers(text);
  Json doc;
  try {
    doc = Json::parse(bytes.cbegin(), bytes.cend());
  } catch (const Json::parse_error& e) {
    // The reader's own text quotes the document up to the fault, passwords included:
    // only the place goes on.
    throw syntaxErrorAt(bytes, e.byte);
  } catch (const Json::exception&) {
    throw syntaxErrorAt(bytes, bytes.size() + 1);
  }
  const Json* app = doc.is_object() ? member(doc, "app") : nullptr;
  if (!app || !app->is_string() || q(*app) != QLatin1String(kApp)) throw BackupFormatError(in.notOurs.toStdString());

  ImportPlan plan;
  // Identities of the playlists here, in key order (a later one wins).
  QHash<QString, QString> idOfIdentity;
  for (const auto& p : in.playlists) idOfIdentity.insert(p.identity, p.id);

  std::vector<std::pair<QString, QString>> mapping;  // backup id -> local id, in order
  if (const Json* list = member(doc, "playlists")) {
    if (!list->is_array()) typeError("playlists");
    for (const Json& e : *list) {
      if (!e.is_object()) typeError("a playlist");
      const std::optional<QString> id = optText(e, "id");
      if (!id) continue;
      const Json* type = member(e, "type");
      const IptvPlaylistType kind =
          type && type->is_string() && q(*type) == u"xtream" ? IptvPlaylistType::xtream : IptvPlaylistType::m3u;
      const QString url = optText(e, "url").value_or(QString());
      const std::optional<QString> username = optText(e, "username");
      const std::optional<QString> password = optText(e, "password");
      const QString name = optText(e, "name").value_or(QString());
      const Json* epg = member(e, "epgUrl");
      const QString identity = BackupService::playlistIdentity(iptvPlaylistTypeName(kind), url, username);
      auto known = idOfIdentity.constFind(identity);
      if (known == idOfIdentity.cend() || *known == *id) {
        mapping.emplace_back(*id, *id);
        // Epoch: the playlist counts as due for a reload.
        plan.newPlaylists.emplace_back(*id, std::make_shared<IptvPlaylist>(*id, name, kind, url, username, password,
                                                                           QDateTime::fromMSecsSinceEpoch(0).toLocalTime()));
        idOfIdentity.insert(identity, *id);
        if (epg && epg->is_string() && !epg->get<std::string>().empty()) {
          plan.epgUrls.emplace_back(*id, q(*epg));
          // Whether the user typed it is not in the document: the next load tells.
          plan.prefWrites.push_back({QString::fromLatin1(SecureStore::kTypedGuidePrefix) + *id, PrefWrite::Remove});
          plan.prefWrites.push_back({BackupService::restoredGuideKey(*id), PrefWrite::Bool, 0, true});
        }
        ++plan.imported;
      } else {
        mapping.emplace_back(*id, *known);
        ++plan.existed;
      }
    }
  }
  QSet<QString> kept;
  for (const auto& [from, to] : mapping) kept.insert(to);
  for (const auto& p : in.playlists)
    if (!kept.contains(p.id)) plan.purged << p.id;

  // Favourites of the kept playlists. Each playlist's channels are found once rather than
  // by a pass over all of them per playlist.
  const Json* favorites = member(doc, "favorites");
  if (favorites && !favorites->is_object()) typeError("favorites");
  QHash<QString, std::vector<std::size_t>> channelsOf;
  for (std::size_t i = 0; i < in.channels.size(); ++i) channelsOf[in.channels[i].playlistId].push_back(i);
  std::map<QString, bool> favoriteNow;  // by id, where it changes
  for (const auto& [backupId, localId] : mapping) {
    QStringList keys;
    if (favorites)
      if (const Json* k = member(*favorites, s(backupId).c_str())) keys = textList(*k, "favorites");
    keys.removeDuplicates();
    const QSet<QString> wanted(keys.cbegin(), keys.cend());
    for (std::size_t i : channelsOf.value(localId)) {
      const auto& c = in.channels[i];
      const bool favorite = wanted.contains(c.key);
      if (favorite != c.favorite)
        favoriteNow[c.id] = favorite;
      else
        favoriteNow.erase(c.id);
      if (favorite) ++plan.favoriteCount;
    }
    // None to restore: no key (a hundred thousand empty lists would weigh on every later write).
    if (keys.isEmpty())
      plan.prefWrites.push_back({BackupService::restoredFavsKey(localId), PrefWrite::Remove});
    else
      plan.prefWrites.push_back({BackupService::restoredFavsKey(localId), PrefWrite::List, 0, false, {}, keys});
  }
  plan.favoriteChanges.assign(favoriteNow.begin(), favoriteNow.end());

  // Favourite order by key, over the channels that stay. Keys of channels not stored yet
  // (a new home) wait for their playlists' loads, with the placed ones around them.
  QHash<QString, QString> idOfKey;
  const QSet<QString> purgedSet(plan.purged.cbegin(), plan.purged.cend());
  for (const auto& c : in.channels)
    if (!purgedSet.contains(c.playlistId)) idOfKey.insert(c.key, c.id);
  QStringList waiting;
  if (const Json* o = member(doc, "favoriteOrder"))
    for (const QString& key : textList(*o, "favoriteOrder")) waiting << QStringLiteral("key:") + key;
  auto [order, entries] = BackupService::placeRestoredOrder(waiting, {}, idOfKey);
  plan.prefWrites.push_back({QString::fromLatin1(kFavoriteOrder), PrefWrite::List, 0, false, {}, order});
  const bool anyWaits = std::any_of(entries.cbegin(), entries.cend(),
                                    [](const QString& e) { return e.startsWith(QLatin1String("key:")); });
  if (anyWaits)
    plan.prefWrites.push_back({QString::fromLatin1(BackupService::kRestoredOrderKey), PrefWrite::List, 0, false, {}, entries});
  else
    plan.prefWrites.push_back({QString::fromLatin1(BackupService::kRestoredOrderKey), PrefWrite::Remove});

  const Json* groupPrefs = member(doc, "groupPrefs");
  if (groupPrefs && !groupPrefs->is_object()) typeError("groupPrefs");
  for (const auto& [backupId, localId] : mapping) {
    const Json* p = groupPrefs ? member(*groupPrefs, s(backupId).c_str()) : nullptr;
    if (p && !p->is_object()) typeError("groupPrefs");
    for (const auto& [field, prefix] : {std::pair{"hidden", kHiddenPrefix}, std::pair{"order", kOrderPrefix}}) {
      const QString key = QString::fromLatin1(prefix) + localId;
      const Json* list = p ? member(*p, field) : nullptr;
      if (!list) {
        plan.prefWrites.push_back({key, PrefWrite::Remove});
        continue;
      }
      QStringList groups;
      for (const QString& g : textList(*list, "groupPrefs")) groups << migrateGroupId(g);
      plan.prefWrites.push_back({key, PrefWrite::List, 0, false, {}, groups});
    }
  }

  if (const Json* prefs = member(doc, "prefs")) {
    if (!prefs->is_object()) typeError("prefs");
    for (const AllowedPref& pref : kAllowedPrefs) {
      auto it = prefs->find(pref.key);
      if (it == prefs->end()) continue;
      const QString k = QString::fromLatin1(pref.key);
      // A value its reader would refuse is skipped, so the user's own stays: written, it
      // would be read as missing and the setting would fall back to its default.
      if (pref.kind == PrefKind::Int && it->is_number_integer())
        plan.prefWrites.push_back({k, PrefWrite::Int, it->get<qint64>()});
      else if (pref.kind == PrefKind::Bool && it->is_boolean())
        plan.prefWrites.push_back({k, PrefWrite::Bool, 0, it->get<bool>()});
      else if (pref.kind == PrefKind::Text && it->is_string())
        plan.prefWrites.push_back({k, PrefWrite::Text, 0, false, q(*it)});
      else
        ++plan.skippedPrefs;  // reals, lists, objects, null and the other kinds: the summary says so
    }
  }

  if (const Json* p = member(doc, "parentalPin"); p && p->is_string() && isFourDigitPin(q(*p))) plan.pin = q(*p);
  return plan;
}

}  // namespace

QCoro::Task<QString> BackupService::importJson(BackupStores st, QString text) {
  // ---- read and check everything first, in a worker --------------------------------
  const auto l10n = l10n::currentL10n([prefs = st.prefs] { return prefs->stringOrAbsent(QStringLiteral("appLocale")); });
  const auto existing = st.playlists->values();
  const auto channels = st.channels->values();
  ImportInputs inputs;
  inputs.notOurs = l10n->notAOskeluBackup();
  inputs.playlists.reserve(existing.size());
  for (const auto& p : existing)
    if (p) inputs.playlists.push_back({p->id, playlistIdentity(iptvPlaylistTypeName(p->type), p->url, p->username)});
  QHash<QString, std::shared_ptr<Channel>> channelById;
  inputs.channels.reserve(channels.size());
  for (const auto& c : channels) {
    if (!c) continue;
    inputs.channels.push_back({c->id(), c->playlistId(), favoriteKey(*c), c->isFavorite()});
    channelById.insert(c->id(), c);
  }
  // Named values: GCC 12 destroys temporaries of a co_await expression twice.
  std::string json = text.toStdString();
  auto plan_ = [](const std::string& document, const ImportInputs& in) { return planImport(document, in); };
  std::optional<ImportPlan> planned;
  try {
    planned = co_await inWorker(plan_, std::move(json), std::move(inputs));
  } catch (const JsonSyntaxError& e) {
    throw BackupFormatError(l10n->notJsonAt(e.line, e.column).toStdString());
  }
  ImportPlan plan = std::move(*planned);

  // ---- then write, boxes first ---------------------------------------------------
  // A locked or missing secret store is the common failure: found before anything is
  // written, so that it leaves everything as it was.
  co_await SecureStore::readPin(st.secrets);
  if (!plan.newPlaylists.empty()) co_await st.playlists->putAll(std::move(plan.newPlaylists));
  std::vector<std::pair<store::Key, std::shared_ptr<Channel>>> channelWrites;
  for (const auto& [id, favorite] : plan.favoriteChanges) {
    auto copy = SecureStore::_cloneChannel(*channelById.value(id));
    copy->setFavorite(favorite);
    channelWrites.emplace_back(id, std::move(copy));
  }
  if (!channelWrites.empty()) co_await st.channels->putAll(std::move(channelWrites));
  for (const QString& id : plan.purged) co_await purgePlaylistData(st, id);
  if (!plan.purged.isEmpty()) {
    std::vector<store::Key> keys;
    for (const QString& id : plan.purged) keys.emplace_back(id);
    co_await st.playlists->deleteAll(std::move(keys));
  }
  // One write of the preferences file, however many playlists.
  co_await st.prefs->apply(std::move(plan.prefWrites));
  for (const auto& [id, url] : plan.epgUrls) co_await SecureStore::writeEpgUrl(st.secrets, id, url);
  if (plan.pin) co_await SecureStore::writePin(st.secrets, *plan.pin);

  co_return l10n->importSummaryMsg(plan.imported, plan.existed ? l10n->alreadyExistedSuffix(plan.existed) : QString(),
                                   plan.favoriteCount) +
      (plan.skippedPrefs ? l10n->importPrefsSkippedSuffix(plan.skippedPrefs) : QString());
}

}  // namespace oskelu::core
