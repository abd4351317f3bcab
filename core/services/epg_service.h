#pragma once
// Downloads XMLTV guides and keeps the last good copy of each in a cache file,
// so a guide can show at start-up before the fresh download is done.
#include <QFuture>
#include <QSet>
#include <QStringList>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/services/epg_parser.h"
#include "core/services/http_client.h"

namespace oskelu::state {
class Clock;
}

namespace oskelu::core {

struct EpgServiceOptions {
  HttpOptions http{kConnectTimeout, kGuideReceiveTimeout, {}};
  // Where cache files live; the application-support folder when empty.
  QString cacheFolder;
  // Judges the cache's age; the system clock when unset.
  std::shared_ptr<state::Clock> clock;
  // What one load keeps of its guides, and what a cache read keeps.
  GuideLimits limits;
  // The bytes that guide downloads may hold at once; when unset, one bound of
  // kGuideBytesAtOnce shared by every service of the program.
  std::shared_ptr<ByteBudget> downloads;
};

class EpgService {
 public:
  // A cache file older than this is stale (exactly 72 hours is still valid).
  static constexpr qint64 kCacheValidityMs = 72LL * 3600 * 1000;
  // Larger than any cache of a guide within GuideLimits: such a file is not read.
  static constexpr qint64 kMaxCacheBytes = qint64(384) << 20;
  // Bytes the downloads of the guides read at once may hold together.
  static constexpr qint64 kGuideBytesAtOnce = qint64(512) << 20;

  explicit EpgService(EpgServiceOptions options = {});
  ~EpgService();

  // Guides downloaded at the same time when a value names several.
  static constexpr int kGuidesAtOnce = 4;

  // Download errors reach the caller; a guide with at least one channel is
  // also written to the cache (not awaited). A value naming several guides
  // (see guideUrls) loads them a few at a time, keeps only the programmes of
  // `channels` (all when none), merges them and caches the result as one
  // guide under the whole value; guides that fail are skipped, and only when
  // every one fails does the first error reach the caller. What a load keeps
  // is held to the limits for all its guides together, and its downloads to
  // the shared byte bound (a download past it fails with BodyError).
  QCoro::Task<EpgData> loadEpg(QString url, std::optional<QSet<QString>> channels = std::nullopt);
  // None for a missing, stale, empty or unreadable cache. Never fails.
  QCoro::Task<std::optional<EpgData>> loadCached(QString url);

  // "epg_cache_" + FNV-1a-32 of the URL's UTF-16 units in lowercase hex + ".json".
  QString _cacheFile(const QString& url) const;
  // Writes in a worker; failures are silent. The future is for tests.
  QFuture<bool> _saveCache(const QString& url, EpgData data) const;

  // Worker entries.
  static bool _writeCacheFile(QString path, const EpgData& data);
  static std::optional<EpgData> _readCacheFile(QString path, GuideLimits limits = {});

 private:
  static QFuture<bool> startCacheWrite(const QString& path, EpgData data);

  EpgServiceOptions options_;
  // Shared with running calls, so a service thrown away mid-call leaves nothing dangling.
  std::shared_ptr<HttpClient> http_;
};

// The addresses of a guide value: playlists name several guides as a
// comma-separated list. A value that does not split into absolute addresses
// (a single address with a comma in its query) is one address, as it stands.
QStringList guideUrls(const QString& value);

// Adds a later guide's programmes of one channel to those kept so far (sorted
// by start): where the two guides overlap, the earlier guide wins.
void mergeGuidePrograms(std::vector<EpgProgram>& kept, std::vector<EpgProgram> later);

// A guide to hand to the screens: shared, not copied, and freed on a worker thread once
// the last holder lets it go.
std::shared_ptr<const EpgData> shareGuide(EpgData guide);
// Frees a guide and hands the memory it leaves back to the system: a worker's job.
void releaseGuide(EpgData guide);

// 32-bit FNV-1a over UTF-16 code units, the names of cache files.
quint32 fnv1a32(const QString& text);
// Where cache files live: the application-support folder.
QString appSupportFolder();
// Writes bytes to path + ".tmp" and renames that over path; false on failure
// (the old file then stays). Caches hold what the user watches and stream
// addresses: the file is readable by its owner only, and so is a folder of ours
// that it creates or finds open to others.
bool replaceFile(const QString& path, const QByteArray& bytes);
// Creates the folder (with its parents) and takes from everyone but its owner the
// access to a folder of ours; false when it cannot be created.
bool makePrivateFolder(const QString& folder);
// A cache file an older version wrote readable by others becomes its owner's only.
void makePrivateFile(const QString& path);

}  // namespace oskelu::core
