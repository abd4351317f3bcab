#pragma once
// Film, series and episode lists of Xtream-Codes accounts kept in small JSON
// files, so the lists show at once and the server is asked again only when a
// list is 12 hours old. Nothing here reports an error: a bad file reads as none.
#include <QCoroFuture>
#include <QDateTime>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/models/json_fields.h"
#include "core/models/json_read.h"

namespace oskelu::state {
class Clock;
}

namespace oskelu::core {

template <class T>
struct CachedContent {
  std::vector<T> items;  // file order
  bool isFresh = false;  // written less than 12 hours ago (or in the future)
};

class ContentCache {
 public:
  static constexpr qint64 kFreshMs = 12LL * 3600 * 1000;
  // Beyond this a time is not a date (±100,000,000 days).
  static constexpr qint64 kMaxTimeMs = 8'640'000'000'000'000LL;

  // Keys: "vod_" + playlist id, "series_" + playlist id,
  // "ep_" + playlist id + "_" + series id.
  template <class T>
  static QCoro::Task<std::optional<CachedContent<T>>> read(QString key,
                                                          std::function<T(const Json&)> fromJson);
  template <class T>
  static QCoro::Task<void> write(QString key, std::vector<T> items,
                                 std::function<Json(const T&)> toJson);
  static QCoro::Task<void> clear(QString key);

  // "cc_" + FNV-1a-32 of the key in lowercase hex + ".json" in the folder.
  static QString _file(const QString& key);
  // Worker entry: the records and the time of writing; throws on any flaw.
  template <class T>
  static std::pair<std::vector<T>, QDateTime> _decodeTask(QString text,
                                                          std::function<T(const Json&)> fromJson);

  // Where the files live and what "now" is: the application-support folder and
  // the system clock unless set (start-up and tests set them).
  static void configure(QString folder, std::shared_ptr<state::Clock> clock);
  static QString folder();
  static qint64 nowMs();

 private:
  static std::optional<QString> readText(QString path);
  static QCoro::Task<void> writeText(QString path, QByteArray bytes);
  // Checks "ts" and returns it as milliseconds since the epoch.
  static qint64 timeOfWriting(const Json& doc);
};

template <class T>
std::pair<std::vector<T>, QDateTime> ContentCache::_decodeTask(
    QString text, std::function<T(const Json&)> fromJson) {
  const QByteArray utf8 = text.toUtf8();
  const Json doc = readJson(std::string_view(utf8.constData(), size_t(utf8.size())));
  const qint64 ts = timeOfWriting(doc);
  const Json& items = doc.at("items");
  if (!items.is_array()) throw RecordTypeError("\"items\" is not a list");
  std::vector<T> out;
  out.reserve(items.size());
  for (const Json& item : items) {
    if (!item.is_object()) throw RecordTypeError("an item is not an object");
    out.push_back(fromJson(item));
  }
  return {std::move(out), QDateTime::fromMSecsSinceEpoch(ts)};
}

template <class T>
QCoro::Task<std::optional<CachedContent<T>>> ContentCache::read(
    QString key, std::function<T(const Json&)> fromJson) {
  const QString path = _file(key);
  try {
    auto decoded = co_await QtConcurrent::run(
        [](QString p, std::function<T(const Json&)> f) -> std::optional<std::pair<std::vector<T>, QDateTime>> {
          auto text = readText(p);
          if (!text) return std::nullopt;
          try {
            return _decodeTask<T>(std::move(*text), std::move(f));
          } catch (const std::exception&) {
            return std::nullopt;
          }
        },
        path, std::move(fromJson));
    if (!decoded) co_return std::nullopt;
    const bool fresh = nowMs() - decoded->second.toMSecsSinceEpoch() < kFreshMs;
    co_return CachedContent<T>{std::move(decoded->first), fresh};
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

template <class T>
QCoro::Task<void> ContentCache::write(QString key, std::vector<T> items,
                                      std::function<Json(const T&)> toJson) {
  QByteArray bytes;
  try {
    Json doc = Json::object();
    doc["ts"] = nowMs();
    Json list = Json::array();
    for (const T& item : items) list.push_back(toJson(item));
    doc["items"] = std::move(list);
    const std::string text = doc.dump();
    bytes = QByteArray(text.data(), qsizetype(text.size()));
  } catch (const std::exception&) {
    co_return;
  }
  co_await writeText(_file(key), std::move(bytes));
}

}  // namespace oskelu::core
