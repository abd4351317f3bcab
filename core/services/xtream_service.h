#pragma once
// Client of an Xtream-Codes account: the player API's lists and film details,
// and the stream, guide and catch-up addresses the players open. Keeps no state
// between calls; each caller makes its own with a fresh HTTP client.
#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/models/channel.h"
#include "core/models/epg_program.h"
#include "core/models/iptv_playlist.h"
#include "core/models/series_item.h"
#include "core/models/vod_item.h"
#include "core/services/http_client.h"
#include "core/services/stream_credentials.h"

namespace oskelu::l10n {
class AppLocalizations;
}

namespace oskelu::core {

// The server answered with something of the wrong shape (HTML instead of JSON,
// an object instead of a list, a number where a text belongs).
class XtreamFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Loose readers of the server's JSON, shared with the workers.
namespace xtream_json {
// Text as it is, numbers in decimal (reals shortest, ".0" when whole), booleans
// as true/false; missing or null gives none.
std::optional<QString> textForm(const Json* value);
// The text form read as an outside integer.
std::optional<qint64> integerReading(const Json* value);
// A text, or none when missing or null; any other type throws XtreamFormatError.
std::optional<QString> textOrNone(const Json* value, const char* field);
// The member, or nullptr when absent or the value is not an object.
const Json* member(const Json& object, const char* name);
}  // namespace xtream_json

struct XtreamOptions {
  HttpOptions http{kConnectTimeout, kApiReceiveTimeout, {}};
  // Messages of the current language (episode fallback titles); when unset, the
  // system's language.
  std::function<std::unique_ptr<l10n::AppLocalizations>()> messages;
};

class XtreamService {
 public:
  explicit XtreamService(XtreamOptions options = {});
  ~XtreamService();

  // Lists: failures of the list request, a response that is not a list and an
  // element field of the wrong type fail the whole call; nothing partial.
  QCoro::Task<std::vector<std::shared_ptr<Channel>>> getChannels(QString url, QString username,
                                                                 QString password,
                                                                 QString playlistId);
  QCoro::Task<std::vector<VodItem>> getVodStreams(QString url, QString username, QString password,
                                                  QString playlistId);
  QCoro::Task<std::vector<SeriesItem>> getSeries(QString url, QString username, QString password,
                                                 QString playlistId);
  // Sorted by season, then episode number.
  QCoro::Task<std::vector<SeriesEpisode>> getSeriesEpisodes(QString url, QString username,
                                                            QString password, QString seriesId);
  // Never fails: none on any failure or when the answer holds no details.
  QCoro::Task<std::optional<VodInfo>> getVodInfo(QString url, QString username, QString password,
                                                 QString vodId);
  // Never fail: none means unknown.
  QCoro::Task<std::optional<bool>> hasVodContent(QString url, QString username, QString password);
  QCoro::Task<std::optional<bool>> hasSeriesContent(QString url, QString username,
                                                    QString password);

  // <base>/<kind>/<user>/<pass>/<streamId>.<extension>; a "/" in the id or the
  // extension is written "%2F", so that the file stays one segment.
  static QString buildStreamUrl(const QString& url, const QString& kind, const QString& username,
                                const QString& password, const QString& streamId,
                                const QString& extension);
  static QString getEpgUrl(const QString& url, const QString& username, const QString& password);
  // Start text from the start's own calendar fields; duration in whole minutes
  // rounded toward zero.
  static QString getCatchupUrl(const QString& url, const QString& username,
                               const QString& password, const QString& streamId,
                               const QDateTime& start, std::chrono::milliseconds duration);

  // Server address with one trailing "/" removed.
  static QString _base(const QString& url);
  static QString _enc(const QString& text) { return encodeUriComponent(text); }
  static QString _apiUrl(const QString& url, const QString& username, const QString& password,
                         const QString& action, const QString& extra = {});

  // Worker entries: everything by value, new records back.
  struct ListInput {
    Json list;
    std::map<QString, QString> categories;
    QString url, username, password, playlistId;
  };
  static std::vector<std::shared_ptr<Channel>> _channelsTask(ListInput input);
  static std::vector<VodItem> _vodTask(ListInput input);

 private:
  // Each call keeps its own reference to the client, so a service thrown away
  // while a call runs leaves nothing dangling.
  using Client = std::shared_ptr<HttpClient>;
  static QCoro::Task<DecodedBody> request(Client http, QString url, QString username,
                                          QString password, QString action, QString extra = {});
  static QCoro::Task<std::map<QString, QString>> categoryNames(Client http, QString url,
                                                               QString username, QString password,
                                                               QString action);
  static QCoro::Task<Json> requestList(Client http, QString url, QString username,
                                       QString password, QString action);
  // The category names and the list of one kind, made into records by `build` on a worker.
  template <class Record>
  static QCoro::Task<std::vector<Record>> builtList(Client http, QString url, QString username, QString password,
                                                    QString playlistId, QString categoriesAction, QString listAction,
                                                    std::vector<Record> (*build)(ListInput));
  static QCoro::Task<std::optional<bool>> _hasCategories(Client http, QString url,
                                                         QString username, QString password,
                                                         QString action);

  XtreamOptions options_;
  Client http_;
};

// The playable catch-up item of an ended programme, or none when the channel
// keeps no archive, the programme has not ended or left the archive, or the
// channel's playlist is not an Xtream-Codes account with credentials.
std::optional<Channel> buildCatchupChannel(
    const std::vector<std::shared_ptr<IptvPlaylist>>& playlists, const Channel& channel,
    const EpgProgram& programme, const QDateTime& now = QDateTime::currentDateTime());

}  // namespace oskelu::core
