/*
 * Does the cache work that does not depend on the record type: placing, reading, replacing and
 * removing a file, and telling the time. The header's templates build on it: write stamps nowMs()
 * and hands the bytes to writeText, while read loads the text on a worker thread, checks its stamp
 * through timeOfWriting and compares that with nowMs(). Folder and clock are shared by the whole
 * process, behind one mutex.
 */
#include "core/services/content_cache.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include "core/services/epg_service.h"
#include "core/state/clock.h"

namespace oskelu::core {

namespace {
struct Environment {
  QMutex mutex;
  QString folder;
  std::shared_ptr<state::Clock> clock;
};
Environment& environment() {
  static Environment env;
  return env;
}
}  // namespace

void ContentCache::configure(QString folder, std::shared_ptr<state::Clock> clock) {
  Environment& env = environment();
  QMutexLocker lock(&env.mutex);
  env.folder = std::move(folder);
  env.clock = std::move(clock);
}

QString ContentCache::folder() {
  Environment& env = environment();
  QMutexLocker lock(&env.mutex);
  return env.folder.isEmpty() ? appSupportFolder() : env.folder;
}

qint64 ContentCache::nowMs() {
  Environment& env = environment();
  QMutexLocker lock(&env.mutex);
  // The clock runs with the lock held and QMutex is not recursive, so a clock must not call back
  // into ContentCache.
  return env.clock ? env.clock->nowMs() : QDateTime::currentMSecsSinceEpoch();
}

QString ContentCache::_file(const QString& key) {
  // The hex is not padded: a hash of 0x00ab12cd gives "cc_ab12cd.json".
  return QDir(folder()).filePath(QStringLiteral("cc_") + QString::number(fnv1a32(key), 16) +
                                 QStringLiteral(".json"));
}

std::optional<QString> ContentCache::readText(QString path) {
  makePrivateFile(path);
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return QString::fromUtf8(f.readAll());
}

qint64 ContentCache::timeOfWriting(const Json& doc) {
  if (!doc.is_object()) throw RecordTypeError("not a JSON object");
  // Integers only: a real such as 1.0 is refused.
  const qint64 ts = json_fields::integer(doc, "ts");
  // Both limits pass. A throw here reaches read's worker, which turns it into no result.
  if (ts < -kMaxTimeMs || ts > kMaxTimeMs) throw RecordTypeError("\"ts\" is out of range");
  return ts;
}

QCoro::Task<void> ContentCache::writeText(QString path, QByteArray bytes) {
  try {
    co_await QtConcurrent::run([](QString p, QByteArray b) { return replaceFile(p, b); }, path,
                               std::move(bytes));
  } catch (const std::exception&) {
    // The previous file stays.
  }
}

QCoro::Task<void> ContentCache::clear(QString key) {
  const QString path = _file(key);
  if (QFile::exists(path)) QFile::remove(path);
  co_return;
}

}  // namespace oskelu::core
