/*
 * Asks a server's player_api.php for channels, films, series and episodes, turns the JSON into
 * records, and builds the stream, guide and catch-up addresses. List calls fetch category names
 * first and the list second; channels and films are then built on the thread pool, series and
 * episodes in the coroutine itself. A list or episode reply of the wrong shape throws
 * XtreamFormatError, while category names, film details and the content checks turn a caught
 * exception into an empty or partial result. Coroutines work on copies of their inputs and of the
 * shared client.
 */
#include "core/services/xtream_service.h"

#include <QDate>
#include <QTime>
#include <algorithm>

#include "core/l10n/app_localizations.h"
#include "core/l10n/text_helpers.h"
#include "core/models/channel_runs.h"
#include "core/services/outside_int.h"
#include "core/services/worker.h"

namespace oskelu::core {

namespace xtream_json {

// Gives a null pointer both for a missing member and for a value that is not an object, so the
// result can go straight into the readers below, which accept null. The pointer refers into
// object, which must outlive it.
const Json* member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// The lenient reader, for fields that arrive as a number or a string: 42 and "42" both give "42".
// Ids read this way compare equal whichever form the server used. Missing and JSON null both give
// nullopt, while an empty string stays a present, empty text.
std::optional<QString> textForm(const Json* value) {
  if (!value || value->is_null()) return std::nullopt;
  if (value->is_string()) return json_fields::toQString(value->get_ref<const std::string&>());
  // nlohmann writes integers as digits and reals in their shortest round-trip
  // form with ".0" when whole, which is the form the server's values need.
  return json_fields::toQString(value->dump());
}

// Goes through the text form so that a number and a quoted number are parsed by the same rules.
std::optional<qint64> integerReading(const Json* value) {
  const auto text = textForm(value);
  if (!text) return std::nullopt;
  return parseOutsideInt(*text);
}

// The strict counterpart of textForm: missing or null is fine, but a number, list or object
// throws, and in the list builders that ends the whole list, not just one element. The field name
// goes into the message.
std::optional<QString> textOrNone(const Json* value, const char* field) {
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) {
    throw XtreamFormatError(std::string("Unexpected server response: field \"") + field +
                            "\" is not a text");
  }
  return json_fields::toQString(value->get_ref<const std::string&>());
}

}  // namespace xtream_json

using namespace xtream_json;

namespace {

const Json& requireObject(const Json& element) {
  if (!element.is_object()) throw XtreamFormatError("Unexpected server response: expected an object");
  return element;
}

// The category name for an element: the table's entry for its category_id,
// else its own category_name.
std::optional<QString> categoryOf(const Json& element, const std::map<QString, QString>& names) {
  // categoryNames builds its keys with textForm too, so a category_id of 5 here finds an entry
  // that was listed as "5".
  const QString id = textForm(member(element, "category_id")).value_or(QString());
  if (auto it = names.find(id); it != names.end()) return it->second;
  return textOrNone(member(element, "category_name"), "category_name");
}

}  // namespace

// http_ is built from options_ because the parameter has already been moved from. This needs
// options_ to be declared before http_ in the class, since members are initialised in declaration
// order.
XtreamService::XtreamService(XtreamOptions options)
    : options_(std::move(options)), http_(std::make_shared<HttpClient>(options_.http)) {}

XtreamService::~XtreamService() = default;

// Removes a single trailing slash, as the paths appended to the result begin with their own.
QString XtreamService::_base(const QString& url) {
  return url.endsWith(u'/') ? url.left(url.size() - 1) : url;
}

// Here extra is appended as it stands, so a caller supplies the leading "&" along with the name
// and value, as in "&vod_id=7".
QString XtreamService::_apiUrl(const QString& url, const QString& username,
                               const QString& password, const QString& action,
                               const QString& extra) {
  return _base(url) + QStringLiteral("/player_api.php?username=") + _enc(username) +
         QStringLiteral("&password=") + _enc(password) + QStringLiteral("&action=") + action + extra;
}

namespace {
// A server's stream id or extension stays one path segment: a "/" in it would move the
// account's two segments out of where stripCredentials looks for them, and the
// password into caches and backups.
QString oneSegment(const QString& text) {
  // Only the slash is replaced: "a/b" becomes "a%2Fb", and everything else passes through
  // unchanged.
  if (!text.contains(u'/')) return text;
  QString out = text;
  return out.replace(u'/', QStringLiteral("%2F"));
}
}  // namespace

// The path is kind, username, password, then id and extension; kind is "live", "movie" or "series"
// in the calls below. The order matters to stripCredentials, which finds the account by its place
// among the segments.
QString XtreamService::buildStreamUrl(const QString& url, const QString& kind,
                                      const QString& username, const QString& password,
                                      const QString& streamId, const QString& extension) {
  return _base(url) + u'/' + kind + u'/' + _enc(username) + u'/' + _enc(password) + u'/' +
         oneSegment(streamId) + u'.' + oneSegment(extension);
}

QString XtreamService::getEpgUrl(const QString& url, const QString& username,
                                 const QString& password) {
  return _base(url) + QStringLiteral("/xmltv.php?username=") + _enc(username) +
         QStringLiteral("&password=") + _enc(password);
}

QString XtreamService::getCatchupUrl(const QString& url, const QString& username,
                                     const QString& password, const QString& streamId,
                                     const QDateTime& start, std::chrono::milliseconds duration) {
  // Date and time are read in whatever time zone start carries; nothing is converted here. A start
  // of 5 March 2024, 14:07:30 is sent as "2024-03-05:14-07", so the seconds are dropped.
  const QDate d = start.date();
  const QTime t = start.time();
  auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  const QString startText = QString::number(d.year()) + u'-' + two(d.month()) + u'-' +
                            two(d.day()) + u':' + two(t.hour()) + u'-' + two(t.minute());
  // 90 s becomes 1 minute, and anything shorter than a minute becomes 0.
  const qint64 minutes = duration.count() / 60'000;  // C++ division truncates toward zero
  return _base(url) + QStringLiteral("/streaming/timeshift.php?username=") + _enc(username) +
         QStringLiteral("&password=") + _enc(password) + QStringLiteral("&stream=") + streamId +
         QStringLiteral("&start=") + startText + QStringLiteral("&duration=") +
         QString::number(minutes);
}

// The strings are taken by value because the coroutine's frame must own them while it is
// suspended; references could outlive the caller's variables. The shared client is likewise kept
// alive until the reply is there.
QCoro::Task<DecodedBody> XtreamService::request(Client http, QString url, QString username,
                                                QString password, QString action, QString extra) {
  co_return co_await http->get(HttpClient::parseUrl(_apiUrl(url, username, password, action, extra)));
}

QCoro::Task<std::map<QString, QString>> XtreamService::categoryNames(Client http, QString url,
                                                                     QString username,
                                                                     QString password,
                                                                     QString action) {
  // Declared outside the try so that names gathered before a std::exception ends the loop are
  // still returned. A reply that is not a list gives an empty map.
  std::map<QString, QString> names;
  try {
    const DecodedBody body = co_await request(http, url, username, password, action);
    if (!body.isJson() || !body.json->is_array()) co_return names;
    for (const Json& element : *body.json) {
      requireObject(element);
      const auto id = textForm(member(element, "category_id"));
      const auto name = textForm(member(element, "category_name"));
      // An entry needs both fields to count, and a repeated id keeps the last name.
      if (id && name) names[*id] = *name;
    }
  } catch (const std::exception&) {
    // Names are a nicety: the list still loads, grouped by its own fields.
  }
  co_return names;
}

// Unlike categoryNames, this lets request errors and a wrong reply shape reach the caller: without
// the list there is nothing to show.
QCoro::Task<Json> XtreamService::requestList(Client http, QString url, QString username,
                                             QString password, QString action) {
  DecodedBody body = co_await request(http, url, username, password, action);
  if (!body.isJson() || !body.json->is_array()) {
    throw XtreamFormatError("Unexpected server response: expected a JSON list");
  }
  co_return std::move(*body.json);
}

// Runs on a pool thread by way of builtList, so it works only on the input it owns and touches no
// service state.
std::vector<std::shared_ptr<Channel>> XtreamService::_channelsTask(ListInput in) {
  std::vector<std::shared_ptr<Channel>> out;
  out.reserve(in.list.size());
  ChannelMaker maker;
  // Counts the position in the server's list from 0, separately from the server's own "num", which
  // may be absent.
  qint64 index = 0;
  for (const Json& e : in.list) {
    requireObject(e);
    // An element without an id is kept under the text "null"; several of them in one playlist
    // therefore share an id.
    const QString streamId = textForm(member(e, "stream_id")).value_or(QStringLiteral("null"));
    qint64 archiveDays = 0;
    // The flag may be 1 or "1". Without it the archive length is ignored and stays 0, which
    // buildCatchupChannel treats as no archive. With the flag but no readable length, one day is
    // assumed; a readable 0 remains 0.
    if (textForm(member(e, "tv_archive")) == QStringLiteral("1")) {
      archiveDays = integerReading(member(e, "tv_archive_duration")).value_or(1);
    }
    out.push_back(maker.make(
        in.playlistId + u'_' + streamId, textOrNone(member(e, "name"), "name").value_or(QString()),
        buildStreamUrl(in.url, QStringLiteral("live"), in.username, in.password, streamId,
                       QStringLiteral("ts")),
        in.playlistId, textOrNone(member(e, "stream_icon"), "stream_icon"),
        categoryOf(e, in.categories), textOrNone(member(e, "epg_channel_id"), "epg_channel_id"),
        false, integerReading(member(e, "num")), archiveDays, index));
    ++index;
  }
  return out;
}

std::vector<VodItem> XtreamService::_vodTask(ListInput in) {
  std::vector<VodItem> out;
  out.reserve(in.list.size());
  for (const Json& e : in.list) {
    requireObject(e);
    const QString streamId = textForm(member(e, "stream_id")).value_or(QStringLiteral("null"));
    const QString extension =
        textOrNone(member(e, "container_extension"), "container_extension")
            .value_or(QStringLiteral("mp4"));
    VodItem item;
    // The infix separates films from channels with the same number: stream 7 of playlist "p" is
    // "p_7" as a channel and "p_vod_7" as a film.
    item.id = in.playlistId + QStringLiteral("_vod_") + streamId;
    item.name = textOrNone(member(e, "name"), "name").value_or(QString());
    item.cover = textOrNone(member(e, "stream_icon"), "stream_icon");
    item.category = categoryOf(e, in.categories);
    item.streamUrl = buildStreamUrl(in.url, QStringLiteral("movie"), in.username, in.password,
                                    streamId, extension);
    item.rating = textForm(member(e, "rating"));
    item.playlistId = in.playlistId;
    out.push_back(std::move(item));
  }
  return out;
}

// Shared path of channels and films; build is a plain function pointer, so it has no access to the
// service object. The two requests run one after the other: a failed first one costs only the
// names, a failed second one ends the task with its exception.
template <class Record>
QCoro::Task<std::vector<Record>> XtreamService::builtList(Client http, QString url, QString username,
                                                          QString password, QString playlistId,
                                                          QString categoriesAction, QString listAction,
                                                          std::vector<Record> (*build)(ListInput)) {
  auto names = co_await categoryNames(http, url, username, password, categoriesAction);
  Json list = co_await requestList(http, url, username, password, listAction);
  // Named, not a temporary in the co_await expression: GCC 12 destroys such
  // temporaries twice.
  ListInput input{std::move(list), std::move(names), url, username, password, playlistId};
  auto building = inWorker(build, std::move(input));
  co_return co_await building;
}

QCoro::Task<std::vector<std::shared_ptr<Channel>>> XtreamService::getChannels(QString url,
                                                                              QString username,
                                                                              QString password,
                                                                              QString playlistId) {
  // Not a coroutine itself: it hands back builtList's task, whose frame takes over the moved
  // strings and a copy of the client.
  return builtList(http_, std::move(url), std::move(username), std::move(password), std::move(playlistId),
                   QStringLiteral("get_live_categories"), QStringLiteral("get_live_streams"),
                   &XtreamService::_channelsTask);
}

QCoro::Task<std::vector<VodItem>> XtreamService::getVodStreams(QString url, QString username,
                                                               QString password,
                                                               QString playlistId) {
  return builtList(http_, std::move(url), std::move(username), std::move(password), std::move(playlistId),
                   QStringLiteral("get_vod_categories"), QStringLiteral("get_vod_streams"), &XtreamService::_vodTask);
}

QCoro::Task<std::vector<SeriesItem>> XtreamService::getSeries(QString url, QString username,
                                                              QString password,
                                                              QString playlistId) {
  // Copied before the first suspension, so the code that runs after a reply no longer needs the
  // http_ member.
  const Client http = http_;
  const auto names =
      co_await categoryNames(http, url, username, password, QStringLiteral("get_series_categories"));
  const Json list = co_await requestList(http, url, username, password, QStringLiteral("get_series"));
  std::vector<SeriesItem> out;
  out.reserve(list.size());
  for (const Json& e : list) {
    requireObject(e);
    SeriesItem item;
    // Left without the playlist prefix that channel and film ids get; getSeriesEpisodes passes its
    // seriesId to the server unchanged.
    item.id = textForm(member(e, "series_id")).value_or(QStringLiteral("null"));
    item.name = textOrNone(member(e, "name"), "name").value_or(QString());
    item.cover = textOrNone(member(e, "cover"), "cover");
    item.category = categoryOf(e, names);
    item.playlistId = playlistId;
    out.push_back(std::move(item));
  }
  co_return out;
}

QCoro::Task<std::vector<SeriesEpisode>> XtreamService::getSeriesEpisodes(QString url,
                                                                         QString username,
                                                                         QString password,
                                                                         QString seriesId) {
  const Client http = http_;
  // Copied up front for the same reason as the client, since it is called only after the reply has
  // arrived.
  const auto messagesFor = options_.messages;
  const DecodedBody body = co_await request(http, url, username, password,
                                            QStringLiteral("get_series_info"),
                                            QStringLiteral("&series_id=") + seriesId);
  if (!body.isJson() || !body.json->is_object()) {
    throw XtreamFormatError("Unexpected server response: expected a JSON object");
  }
  std::vector<SeriesEpisode> out;
  const Json* episodes = member(*body.json, "episodes");
  // A series with no "episodes" member, or a null one, has an empty list; another type that is not
  // an object is an error.
  if (!episodes || episodes->is_null()) co_return out;
  if (!episodes->is_object()) {
    throw XtreamFormatError("Unexpected server response: \"episodes\" is not an object");
  }
  const auto messages = messagesFor
                            ? messagesFor()
                            : l10n::currentL10n(std::nullopt, l10n::systemPreferredLanguages());
  for (auto it = episodes->begin(); it != episodes->end(); ++it) {
    // The object's keys are the season numbers, and a key that is no integer puts its episodes in
    // season 0. Keys are text, so "10" can come before "2"; the sort at the end restores numeric
    // order.
    const qint64 season = parseOutsideInt(json_fields::toQString(it.key())).value_or(0);
    if (!it.value().is_array()) {
      throw XtreamFormatError("Unexpected server response: a season is not a list");
    }
    for (const Json& e : it.value()) {
      requireObject(e);
      SeriesEpisode ep;
      ep.id = textForm(member(e, "id")).value_or(QStringLiteral("null"));
      const QString extension =
          textOrNone(member(e, "container_extension"), "container_extension")
              .value_or(QStringLiteral("mp4"));
      ep.season = season;
      ep.episode = integerReading(member(e, "episode_num")).value_or(0);
      const auto title = textForm(member(e, "title"));
      // The fallback uses ep.episode, which must be set before this. An empty title counts as a
      // title and is kept.
      ep.title = title ? *title : messages->episodeFallbackTitle(ep.episode);
      // The address carries the episode's own id, not the id of the series.
      ep.streamUrl = buildStreamUrl(url, QStringLiteral("series"), username, password, ep.id,
                                    extension);
      out.push_back(std::move(ep));
    }
  }
  // Stable, so episodes with equal numbers, such as several whose number was unreadable and became
  // 0, keep the order they were read in.
  std::stable_sort(out.begin(), out.end(), [](const SeriesEpisode& a, const SeriesEpisode& b) {
    return a.season != b.season ? a.season < b.season : a.episode < b.episode;
  });
  co_return out;
}

// Details are optional to the caller: a caught exception, a reply that is not JSON and a missing
// "info" object all end as nullopt. When the object is there, each absent field simply stays
// empty.
QCoro::Task<std::optional<VodInfo>> XtreamService::getVodInfo(QString url, QString username,
                                                              QString password, QString vodId) {
  const Client http = http_;
  try {
    const DecodedBody body = co_await request(http, url, username, password,
                                              QStringLiteral("get_vod_info"),
                                              QStringLiteral("&vod_id=") + vodId);
    if (!body.isJson()) co_return std::nullopt;
    const Json* info = member(*body.json, "info");
    if (!info || !info->is_object()) co_return std::nullopt;
    VodInfo v;
    v.plot = textForm(member(*info, "plot"));
    v.cast = textForm(member(*info, "cast"));
    v.director = textForm(member(*info, "director"));
    v.genre = textForm(member(*info, "genre"));
    v.releasedate = textForm(member(*info, "releasedate"));
    v.duration = textForm(member(*info, "duration"));
    v.rating = textForm(member(*info, "rating"));
    const Json* backdrop = member(*info, "backdrop_path");
    // Only the first picture of the list is used; a value that is not a list leaves the backdrop
    // unset.
    if (backdrop && backdrop->is_array() && !backdrop->empty()) {
      v.backdrop = textForm(&backdrop->front());
    }
    co_return v;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

// Three answers: true for a list with entries, false for an empty list, and nullopt when the reply
// could not be had or was no list. Callers can thus tell "has none" from "not known".
QCoro::Task<std::optional<bool>> XtreamService::_hasCategories(Client http, QString url,
                                                               QString username, QString password,
                                                               QString action) {
  try {
    const DecodedBody body = co_await request(http, url, username, password, action);
    if (!body.isJson() || !body.json->is_array()) co_return std::nullopt;
    co_return !body.json->empty();
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<bool>> XtreamService::hasVodContent(QString url, QString username,
                                                              QString password) {
  co_return co_await _hasCategories(http_, url, username, password, QStringLiteral("get_vod_categories"));
}

QCoro::Task<std::optional<bool>> XtreamService::hasSeriesContent(QString url, QString username,
                                                                 QString password) {
  co_return co_await _hasCategories(http_, url, username, password,
                                    QStringLiteral("get_series_categories"));
}

// Makes a playable channel for a past programme, or nullopt when the archive cannot hold it or the
// playlist cannot address it.
std::optional<Channel> buildCatchupChannel(
    const std::vector<std::shared_ptr<IptvPlaylist>>& playlists, const Channel& channel,
    const EpgProgram& programme, const QDateTime& now) {
  if (channel.archiveDays() <= 0) return std::nullopt;
  // A programme ending exactly now already qualifies; one still running does not.
  if (programme.end > now) return std::nullopt;
  // Counts whole days since the start, rounded down. With a one-day archive, a start 23 h 59 min
  // ago gives 0 and passes, while 24 h gives 1 and is refused.
  const qint64 elapsedDays = programme.start.msecsTo(now) / 86'400'000;
  if (elapsedDays >= channel.archiveDays()) return std::nullopt;
  const auto it = std::find_if(playlists.begin(), playlists.end(), [&](const auto& p) {
    return p && p->id == channel.playlistId();
  });
  if (it == playlists.end()) return std::nullopt;
  const IptvPlaylist& playlist = **it;
  // The address needs both credentials, and this check also guards the dereferences below.
  if (playlist.type != IptvPlaylistType::xtream || !playlist.username || !playlist.password) {
    return std::nullopt;
  }
  // Undoes the "playlist_stream" id made in _channelsTask. Searching from the end copes with
  // underscores in the playlist id: "my_list_42" gives "42". Without an underscore the whole id is
  // used.
  const QString streamId = channel.id().mid(channel.id().lastIndexOf(u'_') + 1);
  const QString address = XtreamService::getCatchupUrl(
      playlist.url, *playlist.username, *playlist.password, streamId, programme.start,
      std::chrono::milliseconds(programme.start.msecsTo(programme.end)));
  // The start time in the id keeps catch-up entries of one channel apart when their programmes
  // begin at different times.
  return Channel(channel.id() + QStringLiteral("_catchup_") +
                     QString::number(programme.start.toMSecsSinceEpoch()),
                 channel.title() + QStringLiteral(" \u2022 ") + programme.title(), address,
                 channel.playlistId(), channel.logo(), channel.group());
}

}  // namespace oskelu::core
