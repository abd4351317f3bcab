#include "core/services/epg_service.h"

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtDebug>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <system_error>
#include <unordered_map>

#include "core/models/json_read.h"
#include "core/services/worker.h"
#include "core/state/clock.h"

namespace oskelu::core {

quint32 fnv1a32(const QString& text) {
  quint32 h = 0x811C9DC5u;
  for (const QChar c : text) {
    h ^= c.unicode();
    h *= 16777619u;
  }
  return h;
}

QString appSupportFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

bool makePrivateFolder(const QString& folder) {
  constexpr auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                          QFile::WriteOther | QFile::ExeOther;
  if (!QDir().mkpath(folder)) return false;
  const QFileInfo info(folder);
  // A folder of ours that others may list: shut it. Another owner's is left alone.
  if ((info.permissions() & others) && info.ownerId() == ::getuid())
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return true;
}

void makePrivateFile(const QString& path) {
  const QFileInfo info(path);
  if (info.exists() && (info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                                               QFile::WriteOther)))
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

bool replaceFile(const QString& path, const QByteArray& bytes) {
  const QString tmp = path + QStringLiteral(".tmp");
  if (!makePrivateFolder(QFileInfo(path).absolutePath())) return false;
  {
    // A temporary file a crash left behind may have other permissions: it goes first.
    QFile::remove(tmp);
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate, QFile::ReadOwner | QFile::WriteOwner)) return false;
    // Synced before the rename: a rename over the old file would otherwise write the new
    // one's data out itself, holding the folder while hundreds of megabytes go to disk.
    if (f.write(bytes) != bytes.size() || !f.flush() || ::fdatasync(f.handle()) != 0) {
      f.close();
      QFile::remove(tmp);
      return false;
    }
  }
  // QFile::rename refuses to replace an existing file.
  std::error_code ec;
  std::filesystem::rename(std::filesystem::path(tmp.toStdU16String()),
                          std::filesystem::path(path.toStdU16String()), ec);
  if (ec) {
    QFile::remove(tmp);
    return false;
  }
  return true;
}

EpgService::EpgService(EpgServiceOptions options)
    : options_(std::move(options)), http_(std::make_shared<HttpClient>(options_.http)) {
  if (!options_.clock) options_.clock = state::systemClock();
  if (!options_.downloads) {
    // One bound for the whole program, whichever service or screen loads a guide.
    static const auto shared = std::make_shared<ByteBudget>(kGuideBytesAtOnce);
    options_.downloads = shared;
  }
}

EpgService::~EpgService() = default;

QString EpgService::_cacheFile(const QString& url) const {
  const QString folder = options_.cacheFolder.isEmpty() ? appSupportFolder() : options_.cacheFolder;
  return QDir(folder).filePath(QStringLiteral("epg_cache_") + QString::number(fnv1a32(url), 16) +
                               QStringLiteral(".json"));
}

QStringList guideUrls(const QString& value) {
  QStringList parts;
  for (const QString& part : value.split(QLatin1Char(','))) {
    const QString trimmed = part.trimmed();
    if (trimmed.isEmpty()) continue;
    if (!trimmed.contains(QLatin1String("://"))) return {value};
    parts << trimmed;
  }
  if (parts.size() < 2) return {value};
  return parts;
}

void mergeGuidePrograms(std::vector<EpgProgram>& kept, std::vector<EpgProgram> later) {
  const auto byStart = [](const EpgProgram& a, const EpgProgram& b) { return a.start < b.start; };
  std::vector<EpgProgram> added;
  for (EpgProgram& p : later) {
    // The kept programme that starts last before p ends is the one p could overlap.
    auto it = std::lower_bound(kept.begin(), kept.end(), p.end,
                               [](const EpgProgram& q, const QDateTime& end) { return q.start < end; });
    if (it != kept.begin() && std::prev(it)->end > p.start) continue;
    if (it != kept.end() && it->start == p.start) continue;  // the same slot
    added.push_back(std::move(p));
  }
  if (added.empty()) return;
  const auto middle = kept.insert(kept.end(), std::make_move_iterator(added.begin()),
                                  std::make_move_iterator(added.end()));
  std::stable_sort(middle, kept.end(), byStart);
  std::inplace_merge(kept.begin(), middle, kept.end(), byStart);
}

namespace {

// What the guides of one load share: the bytes their downloads may hold together
// (with every other load's) and the programmes they may keep together.
struct GuideShares {
  std::shared_ptr<ByteBudget> downloads;
  std::shared_ptr<GuideBudget> programmes;
};

// One guide: downloaded and read, with only the wanted channels when there are any.
QCoro::Task<EpgData> loadOneGuide(std::shared_ptr<HttpClient> http, QString url,
                                  std::shared_ptr<const QSet<QString>> channels, GuideShares shares) {
  HttpRequest request;
  request.url = HttpClient::parseUrl(url);
  request.maxBodyBytes = kMaxGuideBytes;
  request.budget = shares.downloads;
  HttpResponse response = co_await http->send(std::move(request));
  // The body's bytes stay taken from the shared bound until it has been read.
  const std::shared_ptr<void> hold = std::move(response.budgetHold);
  // Named futures and tasks only: GCC 12 mishandles temporaries inside co_await.
  auto parse = inWorker(
      [channels, budget = shares.programmes](QByteArray bytes) {
        return parseXmltvBytes(bytes, kMaxGuideBytes, channels.get(), budget.get());
      },
      std::move(response.body));
  EpgData data = co_await parse;
  co_return data;
}

// The guides of a list, a few at a time; merged in list order, failures skipped.
QCoro::Task<EpgData> loadGuideList(std::shared_ptr<HttpClient> http, QStringList urls,
                                   std::optional<QSet<QString>> channels, GuideShares shares) {
  struct Shared {
    QStringList urls;
    std::shared_ptr<const QSet<QString>> channels;  // none: every channel
    GuideShares shares;
    std::vector<std::optional<EpgData>> results;
    std::exception_ptr firstError;
    qsizetype next = 0;
  };
  auto shared = std::make_shared<Shared>();
  shared->urls = std::move(urls);
  shared->shares = std::move(shares);
  if (channels) shared->channels = std::make_shared<const QSet<QString>>(std::move(*channels));
  shared->results.resize(size_t(shared->urls.size()));
  auto lane = [](std::shared_ptr<HttpClient> http, std::shared_ptr<Shared> shared) -> QCoro::Task<void> {
    while (shared->next < shared->urls.size()) {
      const qsizetype i = shared->next++;
      try {
        auto one = loadOneGuide(http, shared->urls[i], shared->channels, shared->shares);
        shared->results[size_t(i)] = co_await one;
      } catch (const std::exception&) {
        if (!shared->firstError) shared->firstError = std::current_exception();
      }
    }
  };
  std::vector<QCoro::Task<void>> lanes;
  for (int k = 0; k < EpgService::kGuidesAtOnce && k < shared->urls.size(); ++k) lanes.push_back(lane(http, shared));
  for (auto& running : lanes) co_await running;

  const auto failed = std::count(shared->results.begin(), shared->results.end(), std::nullopt);
  if (failed == shared->urls.size()) std::rethrow_exception(shared->firstError);
  if (failed > 0)
    qWarning("%lld of %lld guides could not be loaded", static_cast<long long>(failed),
             static_cast<long long>(shared->urls.size()));
  // Merging moves every programme: a worker's job, like freeing what is left.
  auto merge = inWorker(
      [](std::vector<std::optional<EpgData>> results) {
        EpgData merged;
        for (auto& result : results) {
          if (!result) continue;
          for (auto& [key, programs] : *result) {
            auto [it, fresh] = merged.try_emplace(key, std::move(programs));
            if (!fresh) mergeGuidePrograms(it->second, std::move(programs));
          }
          result.reset();
        }
        return merged;
      },
      std::move(shared->results));
  EpgData merged = co_await merge;
  co_return merged;
}

}  // namespace

QCoro::Task<EpgData> EpgService::loadEpg(QString url, std::optional<QSet<QString>> channels) {
  // Nothing of `this` is touched after the first suspension.
  const std::shared_ptr<HttpClient> http = http_;
  const QString cacheFile = _cacheFile(url);
  const QStringList urls = guideUrls(url);
  GuideShares shares{options_.downloads, std::make_shared<GuideBudget>(options_.limits)};
  auto load = urls.size() > 1
                  ? loadGuideList(http, urls, std::move(channels), std::move(shares))
                  : loadOneGuide(http, url, nullptr, std::move(shares));
  EpgData data = co_await load;
  if (data.empty()) co_return data;
  // The cache writer needs a guide of its own for as long as it writes; copying one
  // takes a while, so a worker makes the copy and starts the write.
  auto store = inWorker(
      [cacheFile](EpgData guide) {
        startCacheWrite(cacheFile, EpgData(guide));
        return guide;
      },
      std::move(data));
  EpgData shown = co_await store;
  co_return shown;
}

QCoro::Task<std::optional<EpgData>> EpgService::loadCached(QString url) {
  const QString path = _cacheFile(url);
  const QFileInfo info(path);
  if (!info.exists()) co_return std::nullopt;
  const qint64 age = options_.clock->nowMs() - info.lastModified().toMSecsSinceEpoch();
  if (age > kCacheValidityMs) co_return std::nullopt;
  auto read = inWorker(&EpgService::_readCacheFile, path, options_.limits);
  auto data = co_await read;
  if (!data || data->empty()) co_return std::nullopt;
  co_return data;
}

void releaseGuide(EpgData guide) {
  guide = EpgData();
  // What the guide leaves in the heaps (its lists of programmes; its texts have mappings of
  // their own and are gone already) stays with the heap of the thread that read it, and
  // the next guide is read on another: without handing it back, memory climbs with every
  // load. One trim for the whole guide: each thread's heap is locked only while its own
  // free pages go back.
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

std::shared_ptr<const EpgData> shareGuide(EpgData guide) {
  auto* owned = new EpgData(std::move(guide));
  return std::shared_ptr<const EpgData>(owned, [owned](const EpgData*) {
    // Freeing a large guide takes a while: never on the UI thread, wherever it is let go.
    QThreadPool* pool = owned->empty() ? nullptr : QThreadPool::globalInstance();
    if (!pool) {
      delete owned;
      return;
    }
    pool->start([owned] {
      releaseGuide(std::move(*owned));
      delete owned;
    });
  });
}

QFuture<bool> EpgService::_saveCache(const QString& url, EpgData data) const {
  return startCacheWrite(_cacheFile(url), std::move(data));
}

QFuture<bool> EpgService::startCacheWrite(const QString& path, EpgData data) {
  return QtConcurrent::run([path, data = std::move(data)]() mutable {
    const bool written = _writeCacheFile(path, data);
    releaseGuide(std::move(data));
    return written;
  });
}

bool EpgService::_writeCacheFile(QString path, const EpgData& data) {
  try {
    std::string out;
    out.reserve(1 << 20);
    out += '{';
    bool firstChannel = true;
    for (const auto& [key, programs] : data) {
      if (!firstChannel) out += ',';
      firstChannel = false;
      out += Json(json_fields::fromQString(key)).dump();
      out += ":[";
      bool first = true;
      for (const EpgProgram& p : programs) {
        if (!first) out += ',';
        first = false;
        // The JSON form of EpgProgram.
        Json j = Json::object();
        j["c"] = json_fields::fromQString(p.channel);
        j["t"] = std::string(p.titleUtf8());
        if (const auto d = p.descriptionUtf8()) j["d"] = std::string(*d);
        j["s"] = p.start.toMSecsSinceEpoch();
        j["e"] = p.end.toMSecsSinceEpoch();
        out += j.dump();
      }
      out += ']';
    }
    out += '}';
    if (qint64(out.size()) > kMaxCacheBytes) return false;  // it would not be read back
    return replaceFile(path, QByteArray::fromRawData(out.data(), qsizetype(out.size())));
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

// Reads a cache file as a stream of JSON events straight into guide data, held to the
// bounds of a download, so that a cache an older version wrote without them costs no
// more than a bounded guide. Anything not in the cache form fails the whole read.
class CacheReader {
 public:
  explicit CacheReader(GuideBudget& budget) : budget_(budget) {}
  ~CacheReader() {
    if (dropped_ > 0)
      qWarning("guide cache: %lld programmes past what a guide can usefully hold were left out",
               static_cast<long long>(dropped_));
  }
  EpgData take() { return std::move(data_); }

  bool null() { return other(); }
  bool boolean(bool) { return other(); }
  bool number_float(double, const std::string&) { return other(); }
  bool binary(nlohmann::json::binary_t&) { return false; }
  bool number_unsigned(std::uint64_t v) {
    return v > std::uint64_t(std::numeric_limits<qint64>::max()) ? false : number_integer(std::int64_t(v));
  }
  bool number_integer(std::int64_t v) {
    if (depth_ != kProgramme) return other();
    if (field_ == Field::Start) start_ = v;
    else if (field_ == Field::End) end_ = v;
    else if (field_ != Field::Other) return false;
    return true;
  }
  bool string(std::string& v) {
    if (depth_ != kProgramme) return other();
    switch (field_) {
      case Field::Channel:
        if (!channel_ || lastChannelText_ != v) {
          lastChannelText_ = v;
          lastChannel_ = json_fields::toQString(v);
        }
        channel_ = lastChannel_;
        return true;
      case Field::Title: title_ = std::move(v); return true;
      case Field::Description: description_ = std::move(v); return true;
      case Field::Other: return true;
      default: return false;
    }
  }
  bool key(std::string& k) {
    if (depth_ == kRoot) {
      list_ = &data_[json_fields::toQString(k)];
      list_->clear();
      day_ = 0;
      onDay_ = 0;
    } else if (depth_ == kProgramme) {
      field_ = k == "c" ? Field::Channel : k == "t" ? Field::Title : k == "d" ? Field::Description
             : k == "s" ? Field::Start : k == "e" ? Field::End : Field::Other;
    }
    return true;
  }
  bool start_object(std::size_t) {
    switch (depth_) {
      case kOutside: return open();  // the root
      case kRoot: return false;      // a channel's programmes come as a list
      case kChannel: resetProgramme(); return open();
      case kProgramme: return field_ == Field::Other && open();
      default: return open();  // inside a member nobody reads
    }
  }
  bool end_object() {
    if (depth_ == kProgramme && !finishProgramme()) return false;
    --depth_;
    return true;
  }
  bool start_array(std::size_t) {
    switch (depth_) {
      case kRoot: return open();  // a channel's programmes
      case kOutside:
      case kChannel: return false;
      case kProgramme: return field_ == Field::Other && open();
      default: return open();
    }
  }
  bool end_array() {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  enum class Field { Other, Channel, Title, Description, Start, End };
  // Depth of the event: before the root, in the root object, in a channel's list, in
  // a programme; deeper only inside members nobody reads.
  static constexpr int kOutside = 0, kRoot = 1, kChannel = 2, kProgramme = 3;

  bool open() {
    ++depth_;
    return true;
  }
  // A scalar where no programme field is read: only inside a member nobody reads.
  bool other() { return depth_ > kProgramme || (depth_ == kProgramme && field_ == Field::Other); }
  void resetProgramme() {
    channel_.reset();
    description_.reset();
    title_.reset();
    start_.reset();
    end_.reset();
    field_ = Field::Other;
  }
  bool finishProgramme() {
    if (!channel_ || !title_ || !start_ || !end_) return false;
    const qint64 day = *start_ / 86'400'000 - (*start_ % 86'400'000 < 0);
    if (onDay_ > 0 && day == day_) {
      if (onDay_ >= budget_.perChannelDay()) return drop();
      ++onDay_;
    } else {
      day_ = day;
      onDay_ = 1;
    }
    if (!budget_.take(qint64(title_->size() + (description_ ? description_->size() + 1 : 0)))) return drop();
    EpgProgram& p = list_->emplace_back();
    p.channel = std::move(*channel_);
    p.setTexts(texts_, *title_, description_ ? std::optional<std::string_view>(*description_) : std::nullopt);
    p.start = EpgTime(timeAt(*start_), *start_);
    p.end = EpgTime(timeAt(*end_), *end_);
    return true;
  }
  bool drop() {
    ++dropped_;
    return true;
  }
  // Each local date-time costs a time-zone lookup, and programmes share their times.
  QDateTime timeAt(qint64 ms) {
    auto it = times_.find(ms);
    if (it != times_.end()) return it->second;
    if (times_.size() >= kMaxTimes) times_.clear();
    return times_.emplace(ms, QDateTime::fromMSecsSinceEpoch(ms)).first->second;
  }
  static constexpr size_t kMaxTimes = 1 << 16;

  GuideBudget& budget_;
  EpgData data_;
  std::vector<EpgProgram>* list_ = nullptr;
  EpgTextBlocks texts_;
  int depth_ = kOutside;
  Field field_ = Field::Other;
  std::optional<QString> channel_;
  std::optional<std::string> title_, description_;
  std::optional<qint64> start_, end_;
  std::string lastChannelText_;
  QString lastChannel_;
  qint64 day_ = 0;
  int onDay_ = 0;
  std::unordered_map<qint64, QDateTime> times_;
  qint64 dropped_ = 0;
};

// A file handed to the JSON reader a piece at a time, so that reading a cache never
// holds the file as well as what is read from it.
class FilePieces {
 public:
  explicit FilePieces(QFile& file) : file_(file) { load(); }
  bool atEnd() const { return at_ >= piece_.size(); }
  char current() const { return piece_[at_]; }
  void advance() {
    if (++at_ >= piece_.size()) load();
  }

  struct Iterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;
    FilePieces* source = nullptr;  // none: the end
    char operator*() const { return source->current(); }
    Iterator& operator++() {
      source->advance();
      return *this;
    }
    bool ended() const { return !source || source->atEnd(); }
    bool operator==(const Iterator& other) const { return ended() == other.ended(); }
    bool operator!=(const Iterator& other) const { return !(*this == other); }
  };

 private:
  void load() {
    piece_ = file_.read(1 << 20);
    at_ = 0;
  }
  QFile& file_;
  QByteArray piece_;
  qsizetype at_ = 0;
};

}  // namespace

std::optional<EpgData> EpgService::_readCacheFile(QString path, GuideLimits limits) {
  try {
    makePrivateFile(path);
    QFile f(path);
    // Larger than any cache a bounded guide writes: another version's, not worth reading.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxCacheBytes) return std::nullopt;
    FilePieces pieces(f);
    GuideBudget budget(limits);
    CacheReader reader(budget);
    if (!Json::sax_parse(FilePieces::Iterator{&pieces}, FilePieces::Iterator{}, &reader)) return std::nullopt;
    return reader.take();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace oskelu::core
