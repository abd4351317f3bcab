/*
 * Keeps a JSON object in memory and mirrors it to one file. Getters read the committed object,
 * which changes only after a successful write, so a new value is not visible while its write is
 * out. Changes become closures that submit() queues; the first starts drain(), which applies the
 * whole queue to a copy, writes that on a worker thread and then finishes each caller's OneShot.
 * Queue and flags have no lock, so calls must stay on one thread.
 */
#include "core/state/preferences.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtDebug>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "core/models/json_read.h"
#include "core/state/container.h"
#include "core/state/one_shot.h"

namespace oskelu::state {

using Json = nlohmann::ordered_json;
using Kind = PreferencesError::Kind;

namespace {

std::string keyText(const QString& key) { return key.toStdString(); }

[[noreturn]] void wrongType(const QString& key, const char* expected) {
  throw PreferencesError(Kind::WrongType, "preference \"" + keyText(key) + "\" is not " + expected);
}

// Not the global pool: the application's end waits for that one, and a write stuck in
// the file system would hold the process after its quit. A quit waits for the writes
// itself, within its budget; a write cut off by the exit leaves the old file whole.
QThreadPool* writers() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;  // never freed: the exit does not wait for its threads
    // At most four writes run at once across all stores in the process; further ones wait in the
    // pool.
    p->setMaxThreadCount(4);
    p->setExpiryTimeout(30000);
    return p;
  }();
  return pool;
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Runs on a worker thread: takes the path and the bytes, returns an error text or nothing.
QString writeAtomically(const QString& path, const QByteArray& bytes) {
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath())) return QStringLiteral("cannot create folder ") + info.absolutePath();
  // The temporary file lies beside the target, so the rename stays within one folder. Its name is
  // fixed, which relies on one write per path at a time; drain() gives that within a store.
  const QString tmp = path + QStringLiteral(".tmp");
  QFile file(tmp);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return file.errorString();
  // Favourite keys keep playlist addresses with their tokens: owner only, from the start.
  file.setPermissions(kOwnerOnly);
  // A short write counts as a failure. flush() hands Qt's buffer to the system first, or fsync()
  // would miss those bytes.
  bool ok = file.write(bytes) == bytes.size() && file.flush();
#ifdef Q_OS_UNIX
  ok = ok && ::fsync(file.handle()) == 0;  // the rename must not land before the data
#endif
  const QString writeError = file.errorString();
  file.close();
  if (!ok) {
    QFile::remove(tmp);
    return writeError;
  }
  std::error_code ec;
  // Unlike QFile::rename, this replaces an existing target. Going through UTF-16 keeps non-ASCII
  // paths intact.
  std::filesystem::rename(std::filesystem::path(tmp.toStdU16String()), std::filesystem::path(path.toStdU16String()),
                          ec);
  if (ec) {
    QFile::remove(tmp);
    return QString::fromStdString(ec.message());
  }
  return {};
}

}  // namespace

// Shared by the Preferences object and a running drain(), which holds its own pointer, so a write
// can outlive the object.
struct Preferences::Impl {
  struct Op {
    std::function<void(Json&)> apply;
    OneShot done;
  };

  QString path;
  QString setAside;
  Json committed = Json::object();  // exactly what the file holds
  std::vector<Op> queue;
  // True from the submit() that starts drain() until the queue is empty; this is what keeps it to
  // one writer.
  bool writing = false;
  std::optional<OneShot> idle;  // finished when the queue drains

  // The pointer leads into committed and dies when the next successful write replaces it, so the
  // getters copy the value out at once.
  const Json* find(const QString& key) const {
    auto it = committed.find(keyText(key));
    return it == committed.end() ? nullptr : &*it;
  }
};

namespace {

// One writer per store: takes every queued change, writes them in one go, reports to each.
QCoro::Task<void> drain(std::shared_ptr<Preferences::Impl> d) {
  while (!d->queue.empty()) {
    // Changes submitted while a write is out gather in the emptied queue: with A being written, B
    // and C arriving meanwhile go out together in the second write.
    auto batch = std::move(d->queue);
    d->queue.clear();
    Json next = d->committed;
    for (auto& op : batch) op.apply(next);
    std::exception_ptr error;
    // Setting a key to the value it already has, or removing an absent one, leaves the copy equal:
    // no file is written and the callers finish without error.
    if (next != d->committed) {
      QString failure;
      // dump() throws on text that is not valid UTF-8. Caught here, that fails the batch;
      // escaping, it would leave writing true and the callers waiting.
      try {
        const QByteArray bytes = QByteArray::fromStdString(next.dump());
        // The worker gets copies of the path and the bytes, so it never touches the shared state.
        failure = co_await QtConcurrent::run(writers(), writeAtomically, d->path, bytes);
      } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
      }
      // Memory follows the disk. On failure the whole batch is dropped, the getters keep the old
      // values and every caller in the batch gets the same error.
      if (failure.isEmpty()) {
        d->committed = std::move(next);
      } else {
        qWarning("preferences: writing %s failed: %s", qPrintable(d->path), qPrintable(failure));
        error = std::make_exception_ptr(PreferencesError(
            Kind::Io, "cannot write preferences file " + d->path.toStdString() + ": " + failure.toStdString()));
      }
    }
    // Waiters resume inside finish() and may submit again. writing is still true then, so their
    // change joins the queue and the loop takes it up, with no second drain().
    for (auto& op : batch) op.done.finish(error);
  }
  d->writing = false;
  // The flag is cleared and idle emptied before the flush waiters resume: one that submits again
  // starts a new drain(), and a later flush() gets its own completion.
  if (d->idle) std::exchange(d->idle, std::nullopt)->finish();
}

QCoro::Task<void> submit(const std::shared_ptr<Preferences::Impl>& d, std::function<void(Json&)> apply) {
  OneShot done;
  d->queue.push_back({std::move(apply), done});
  if (!d->writing) {
    // Must precede drain(), which can run to its end inside the call when nothing changes. Set
    // afterwards, the flag would stay true with no writer running.
    d->writing = true;
    drain(d);  // runs on by itself; the queue keeps the store alive until written
  }
  return done.wait();
}

}  // namespace

Preferences::Preferences(std::shared_ptr<Impl> impl) : d_(std::move(impl)) {}
Preferences::~Preferences() = default;

// A missing file is no error: the store starts empty, and the file appears with the first change
// written.
std::shared_ptr<Preferences> Preferences::open(const QString& filePath) {
  auto d = std::make_shared<Impl>();
  d->path = filePath;
  QFile file(filePath);
  if (file.exists()) {
    if (!file.open(QIODevice::ReadOnly))
      throw PreferencesError(Kind::Io, "cannot read preferences file " + filePath.toStdString() + ": " +
                                           file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got before an error. Unchecked, a partial read could pass for
    // damage, and openInSettingAsideDamaged() would move a whole file away.
    if (file.error() != QFileDevice::NoError)
      throw PreferencesError(Kind::Io, "cannot read preferences file " + filePath.toStdString() + ": " +
                                           file.errorString().toStdString());
    Json doc;
    try {
      doc = core::readJson(std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (const core::JsonReadError&) {
      // Null is not an object, so text that does not parse and valid JSON such as [1] both end in
      // the Damaged error below.
      doc = Json();
    }
    // Reported, never replaced: the user's settings may still be recoverable by hand.
    if (!doc.is_object())
      throw PreferencesError(Kind::Damaged, "preferences file " + filePath.toStdString() + " is damaged");
    d->committed = std::move(doc);
    // A file an earlier version left readable by all is closed up now.
    if ((file.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
      file.setPermissions(kOwnerOnly);
  }
  return std::shared_ptr<Preferences>(new Preferences(std::move(d)));
}

std::shared_ptr<Preferences> Preferences::openIn(const QString& folder) {
  return open(QDir(folder).filePath(QString::fromLatin1(kFileName)));
}

std::shared_ptr<Preferences> Preferences::openInSettingAsideDamaged(const QString& folder) {
  try {
    return openIn(folder);
  } catch (const PreferencesError& e) {
    // An unreadable file may still be whole, so an Io error passes on and nothing is moved.
    if (e.kind() != Kind::Damaged) throw;
    const QDir dir(folder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString kept;
    // For a stamp S this tries damaged-S, then damaged-S-2, damaged-S-3, until a name is free, so
    // two damaged files within one second are both kept.
    for (int n = 1; kept.isEmpty() || QFileInfo::exists(kept); ++n) {
      const QString suffix = n == 1 ? QString() : QStringLiteral("-%1").arg(n);
      kept = dir.filePath(QStringLiteral("preferences.damaged-%1%2.json").arg(stamp, suffix));
    }
    // Never replaced in place: the user may still recover settings from the copy.
    if (!QFile::rename(dir.filePath(QString::fromLatin1(kFileName)), kept)) throw;
    qWarning("preferences: %s; kept as %s, starting with defaults", e.what(), qPrintable(kept));
    // The damaged file has left its place, so this open normally finds none and starts empty.
    auto prefs = openIn(folder);
    prefs->d_->setAside = kept;
    return prefs;
  }
}

QString Preferences::filePath() const { return d_->path; }
QString Preferences::setAsideFile() const { return d_->setAside; }

// A key holding null counts as present, though the typed getters throw WrongType for it.
bool Preferences::contains(const QString& key) const { return d_->find(key) != nullptr; }

QStringList Preferences::keys() const {
  QStringList out;
  out.reserve(static_cast<qsizetype>(d_->committed.size()));
  for (const auto& [key, value] : d_->committed.items()) out.append(QString::fromStdString(key));
  return out;
}

std::optional<qint64> Preferences::getInt(const QString& key) const {
  const Json* v = d_->find(key);
  if (!v) return std::nullopt;
  // 5.0 is a real, not an integer; an unsigned beyond the signed range is not ours either.
  if (!v->is_number_integer()) wrongType(key, "an integer");
  // The parser stores non-negative integers as unsigned, so 7 from a file comes through here and
  // passes, while 9223372036854775808 would turn negative in get().
  if (v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
    wrongType(key, "an integer");
  return v->get<qint64>();
}

std::optional<bool> Preferences::getBool(const QString& key) const {
  const Json* v = d_->find(key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) wrongType(key, "a boolean");
  return v->get<bool>();
}

std::optional<QString> Preferences::getString(const QString& key) const {
  const Json* v = d_->find(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) wrongType(key, "a text");
  return QString::fromStdString(v->get_ref<const std::string&>());
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const {
  const Json* v = d_->find(key);
  if (!v) return std::nullopt;
  if (!v->is_array()) wrongType(key, "a list of texts");
  QStringList out;
  out.reserve(static_cast<qsizetype>(v->size()));
  for (const auto& item : *v) {
    // One wrong item rejects the whole list. An empty array gives an empty list, which differs
    // from an absent key.
    if (!item.is_string()) wrongType(key, "a list of texts");
    out.append(QString::fromStdString(item.get_ref<const std::string&>()));
  }
  return out;
}

namespace {
// Runs the given getter and turns only WrongType into "not set"; the stored value stays in the
// file until something overwrites it.
template <class T>
std::optional<T> orAbsent(const Preferences& prefs, const QString& key,
                          std::optional<T> (Preferences::*get)(const QString&) const) {
  try {
    return (prefs.*get)(key);
  } catch (const PreferencesError& e) {
    if (e.kind() != PreferencesError::Kind::WrongType) throw;
    qWarning("preferences: %s; read as not set", e.what());
    return std::nullopt;
  }
}
}  // namespace

std::optional<qint64> Preferences::intOrAbsent(const QString& key) const {
  return orAbsent(*this, key, &Preferences::getInt);
}
std::optional<bool> Preferences::boolOrAbsent(const QString& key) const {
  return orAbsent(*this, key, &Preferences::getBool);
}
std::optional<QString> Preferences::stringOrAbsent(const QString& key) const {
  return orAbsent(*this, key, &Preferences::getString);
}
std::optional<QStringList> Preferences::stringListOrAbsent(const QString& key) const {
  return orAbsent(*this, key, &Preferences::getStringList);
}

QCoro::Task<void> Preferences::setInt(const QString& key, qint64 value) {
  // The closure owns copies of key and value, since it may run long after the caller's arguments
  // are gone.
  return submit(d_, [k = keyText(key), value](Json& doc) { doc[k] = static_cast<std::int64_t>(value); });
}

QCoro::Task<void> Preferences::setBool(const QString& key, bool value) {
  return submit(d_, [k = keyText(key), value](Json& doc) { doc[k] = value; });
}

QCoro::Task<void> Preferences::setString(const QString& key, const QString& value) {
  return submit(d_, [k = keyText(key), v = value.toStdString()](Json& doc) { doc[k] = v; });
}

QCoro::Task<void> Preferences::setStringList(const QString& key, const QStringList& value) {
  Json list = Json::array();
  for (const QString& s : value) list.push_back(s.toStdString());
  return submit(d_, [k = keyText(key), list = std::move(list)](Json& doc) { doc[k] = list; });
}

QCoro::Task<void> Preferences::remove(const QString& key) {
  return submit(d_, [k = keyText(key)](Json& doc) { doc.erase(k); });
}

// All changes form one queued operation, so they reach the file together or not at all. They apply
// in the given order, the last one for a key winning.
QCoro::Task<void> Preferences::apply(std::vector<Change> changes) {
  return submit(d_, [changes = std::move(changes)](Json& doc) {
    // The object's own insert and erase search and shift every key before them, which is
    // quadratic in a batch of a hundred thousand keys: one index, one pass, one compaction.
    // The object's own vector: ordered_map hides its indexing.
    Json::object_t::Container& members = doc.get_ref<Json::object_t&>();
    // Maps each live key to its position. A removal only erases the entry here and flags the
    // member, so the other positions hold until the final pass.
    std::unordered_map<std::string, std::size_t> at;
    at.reserve(members.size() + changes.size());
    for (std::size_t i = 0; i < members.size(); ++i) at.emplace(members[i].first, i);
    std::vector<bool> dropped(members.size(), false);
    for (const Change& c : changes) {
      std::string k = keyText(c.key);
      auto it = at.find(k);
      if (c.kind == Change::Remove) {
        if (it == at.end()) continue;
        // Flags exist only for the members present at the start. With two of them, a key added in
        // this batch sits at index 2, and removing it again grows the flags to three.
        if (it->second >= dropped.size()) dropped.resize(it->second + 1, false);
        dropped[it->second] = true;
        at.erase(it);
        continue;
      }
      Json value;
      switch (c.kind) {
        case Change::Int: value = static_cast<std::int64_t>(c.integer); break;
        case Change::Bool: value = c.boolean; break;
        case Change::Text: value = c.text.toStdString(); break;
        case Change::List:
          value = Json::array();
          for (const QString& item : c.list) value.push_back(item.toStdString());
          break;
        case Change::Remove: break;
      }
      if (it != at.end()) {
        members[it->second].second = std::move(value);
      } else {
        // The position is taken before the append and the key copied before it is moved. A key
        // removed earlier in the batch is no longer indexed and lands here: with a and b stored,
        // removing and then setting a gives b, a.
        at.emplace(k, members.size());
        members.emplace_back(std::move(k), std::move(value));  // the vector's own: no search
      }
    }
    if (std::find(dropped.begin(), dropped.end(), true) == dropped.end()) return;
    // Keys are const inside the pairs, so members cannot be shifted by assignment. The survivors
    // go to a new vector in their old order, keys copied and values moved.
    Json::object_t::Container kept;
    kept.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i)
      if (i >= dropped.size() || !dropped[i]) kept.emplace_back(members[i].first, std::move(members[i].second));
    members = std::move(kept);
  });
}

// Waits for the queue to drain, not for success: a failed write reaches only the tasks of its own
// changes. Changes submitted meanwhile prolong the wait.
QCoro::Task<void> Preferences::flush() {
  if (!d_->writing) {
    OneShot idle;
    idle.finish();
    return idle.settle();
  }
  // Flushes during the same drain share one completion.
  if (!d_->idle) d_->idle = OneShot();
  return d_->idle->settle();
}

bool Preferences::writing() const { return d_->writing; }

// The default only throws, so an opened store has to be supplied before this is read.
const Provider<std::shared_ptr<Preferences>> preferencesProvider{
    [](Ref) -> std::shared_ptr<Preferences> { throw StateError("the preferences store was not opened"); },
    "preferences"};

}  // namespace oskelu::state
