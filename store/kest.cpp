/*
 * Keeps the open boxes by lower-cased name, with a gate for each opening or closing still under
 * way. An opening or deletion first waits until the name has no shut gate, then uses the box
 * already open or goes to the files. The immediate variants wait through waitFor, the coroutines
 * by co_await, and both share the same maps. A closing box moves itself from the open boxes to the
 * closing gates through unregisterBox. The maps have no lock, so calls must not overlap from
 * several threads.
 */
#include "store/kest.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <openssl/rand.h>

#include "store/internal_adapters.h"

namespace oskelu::store {

KestImpl::KestImpl(std::shared_ptr<FileSystem> fs) : fs_(fs ? std::move(fs) : posixFileSystem()) {
  registerDefaultAdapters();
}

KestImpl::~KestImpl() {
  if (!QCoreApplication::instance()) {
    // At exit: nothing waiting can be resumed any more.
    for (auto& [name, box] : std::map(boxes_)) box->abandon();
    waitForWorkers();
    return;
  }
  // Openings under way finish, open boxes release their locks, closings end.
  for (auto& [name, gate] : std::map(opening_)) waitFor(gate);
  // This follows the wait for openings because one that succeeds adds its box to boxes_. The loop
  // runs over a copy, since a closing box calls unregisterBox, which erases from the map itself.
  for (auto& [name, box] : std::map(boxes_)) {
    // An exception must not leave the destructor, and one box that fails to close must not keep
    // the rest from being closed.
    try {
      box->closeNow();
    } catch (...) {
    }
  }
  // Copied only now, so that the gates added by the closings just above are included.
  for (auto& [name, gate] : std::map(closing_)) waitFor(gate);
}

void KestImpl::registerDefaultAdapters() {
  registerAdapter(DateTimeWithTimezoneAdapter{}, true);
  registerAdapter(DateTimeAdapter{}, true);
  registerAdapter(BigIntAdapter{}, true);
}

void KestImpl::init(const QString& folder) {
  home_ = folder;
  initialised_ = true;
}

std::shared_ptr<BoxBase> KestImpl::openedBox(const QString& lower, std::type_index type) const {
  auto it = boxes_.find(lower);
  if (it == boxes_.end()) return nullptr;
  // Callers cast the result to Box<T> without a further check, so a box of another type must never
  // be returned.
  if (it->second->valueType() != type) throw KestError(msg::boxOfOtherType(lower, it->second->valueTypeName()));
  return it->second;
}

std::shared_ptr<Gate> KestImpl::busyWith(const QString& lower) const {
  for (const auto* m : {&opening_, &closing_}) {
    auto it = m->find(lower);
    // An open gate means finished work. Entries in closing_ can stay there after that, so finding
    // one is not enough to call the box busy.
    if (it != m->end() && !it->second->isOpen()) return it->second;
  }
  return nullptr;
}

std::shared_ptr<BoxBase> KestImpl::newBox(const QString& lower, std::shared_ptr<KestCipher> cipher, bool keyVouched,
                                          const BoxFactory& factory) {
  if (home_.isEmpty()) throw KestError(QString::fromLatin1(msg::kNoHomeFolder));
  // Box names come from code, but they become file names: keep them inside the folder.
  if (lower.isEmpty() || lower.size() > 255 || lower.contains(QLatin1Char('/')) || lower.contains(QChar(0)) ||
      lower == QLatin1String(".") || lower == QLatin1String(".."))
    throw ArgumentError(QStringLiteral("Invalid box name"));
  auto backend = std::make_unique<StorageBackend>(fs_, home_, lower, std::move(cipher), keyVouched);
  return factory(this, lower, std::move(backend));
}

std::shared_ptr<BoxBase> KestImpl::openBoxBase(const QString& name, std::shared_ptr<KestCipher> cipher,
                                               bool keyVouched, std::type_index type, const BoxFactory& factory) {
  const QString lower = name.toLower();
  // A loop, because another caller may have started a new opening or closing of this name by the
  // time the wait ends.
  while (auto busy = busyWith(lower))
    if (!waitFor(busy)) throw std::logic_error("the box is busy and no event loop is left");
  if (auto open = openedBox(lower, type)) return open;
  auto box = newBox(lower, std::move(cipher), keyVouched, factory);
  // The box enters boxes_ only after this succeeds, so a failed opening leaves no entry and can be
  // tried again.
  box->initialize();  // on failure the backend has let go of everything it took
  boxes_[lower] = box;
  return box;
}

// The parameters are taken by value so that the coroutine owns them while it is suspended and the
// caller's objects may be gone.
QCoro::Task<std::shared_ptr<BoxBase>> KestImpl::openBoxAsync(QString name, std::shared_ptr<KestCipher> cipher,
                                                             bool keyVouched, std::type_index type,
                                                             BoxFactory factory) {
  const QString lower = name.toLower();
  // A concurrent opening of the same box is shared; a closing one is let go first.
  while (auto busy = busyWith(lower)) co_await busy;
  if (auto open = openedBox(lower, type)) co_return open;
  auto box = newBox(lower, std::move(cipher), keyVouched, factory);
  auto opened = std::make_shared<Gate>();
  // Nothing suspends between the last busyWith check and this entry, so two openings of one name
  // cannot both get past the loop. newBox comes earlier, so a refused name leaves no entry behind.
  opening_[lower] = opened;
  // Opens the gate however the coroutine ends. This happens after the maps are updated, so a
  // waiter that wakes finds the finished box, or finds none after a failure and tries the opening
  // itself.
  struct Done {
    std::shared_ptr<Gate> gate;
    ~Done() { gate->open(); }
  } done{opened};
  std::exception_ptr error;
  try {
    co_await box->initializeAsync();  // on failure the backend has let go of everything it took
  } catch (...) {
    // Held until after the handler so that the entry in opening_ is removed on success and failure
    // alike.
    error = std::current_exception();
  }
  opening_.erase(lower);
  if (error) std::rethrow_exception(error);
  boxes_[lower] = box;
  co_return box;
}

// Does not wait: a box still being opened is not in boxes_ yet and counts as not found.
std::shared_ptr<BoxBase> KestImpl::openBoxChecked(const QString& name, std::type_index type) const {
  const QString lower = name.toLower();
  auto it = boxes_.find(lower);
  if (it == boxes_.end()) throw KestError(QString::fromLatin1(msg::kBoxNotFound));
  if (it->second->valueType() != type) throw KestError(msg::boxOfOtherType(lower, it->second->valueTypeName()));
  return it->second;
}

bool KestImpl::isBoxOpen(const QString& name) const { return boxes_.count(name.toLower()) != 0; }

std::shared_ptr<BoxBase> KestImpl::getBoxWithoutCheckInternal(const QString& name) const {
  auto it = boxes_.find(name.toLower());
  return it == boxes_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Gate>> KestImpl::unfinished() const {
  std::vector<std::shared_ptr<Gate>> gates;
  for (const auto& [name, box] : boxes_)
    if (!box->lastTurn()->isOpen()) gates.push_back(box->lastTurn());
  for (const auto* m : {&opening_, &closing_})
    for (const auto& [name, gate] : *m)
      if (!gate->isOpen()) gates.push_back(gate);
  return gates;
}

bool KestImpl::busy() const { return !unfinished().empty(); }

QCoro::Task<void> KestImpl::settled() {
  // Taken now: what is asked later is not waited for.
  const std::vector<std::shared_ptr<Gate>> gates = unfinished();
  // The gates are held in a local vector because the maps may change while this is suspended.
  // Waiting for them one after another takes no longer than the slowest, as the work behind them
  // goes on meanwhile.
  for (const auto& gate : gates) co_await gate;
}

void KestImpl::unregisterBox(const QString& name, std::shared_ptr<Gate> closed) {
  const QString lower = name.toLower();
  // This may drop the last reference to the box, so name is not used from here on, only the copy
  // in lower.
  boxes_.erase(lower);
  // Finished closings are cleared out here and nowhere else, which keeps closing_ from growing
  // with every box ever closed.
  std::erase_if(closing_, [](const auto& e) { return e.second->isOpen(); });
  closing_[lower] = std::move(closed);
}

void KestImpl::deleteBoxFromDiskNow(const QString& name) {
  const QString lower = name.toLower();
  while (auto busy = busyWith(lower))
    if (!waitFor(busy)) throw std::logic_error("the box is busy and no event loop is left");
  // An open box has to remove its own files. Its type does not matter here, hence the lookup
  // without a check.
  if (auto box = getBoxWithoutCheckInternal(lower)) {
    box->deleteFromDiskNow();
    return;
  }
  StorageBackend::deleteBox(*fs_, home_, lower);
}

QCoro::Task<void> KestImpl::deleteBoxFromDisk(QString name) {
  const QString lower = name.toLower();
  while (auto busy = busyWith(lower)) co_await busy;
  // The local pointer keeps the box alive across the suspension, even once it has left boxes_.
  if (auto box = getBoxWithoutCheckInternal(lower)) {
    co_await box->deleteFromDisk();
    co_return;
  }
  StorageBackend::deleteBox(*fs_, home_, lower);  // a lock and a few unlinks: no file is read
}

QByteArray KestImpl::generateSecureKey() const {
  QByteArray key(32, Qt::Uninitialized);
  // The array starts uninitialised, so it may be returned only when RAND_bytes reports 1, meaning
  // all 32 bytes were filled.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), 32) != 1)
    throw std::runtime_error("secure random source failed");
  return key;
}

KestImpl& Kest() {
  // Built on the first call and destroyed at process exit, usually after the application object
  // has gone, which is the case the destructor handles first.
  static KestImpl instance;
  return instance;
}

// Nothing in here suspends and QCoro tasks start at once, so the home folder is already set when
// the call returns.
QCoro::Task<void> initForApp(KestImpl& kest) {
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (documents.isEmpty()) documents = QDir::homePath() + QStringLiteral("/Documents");
  QDir().mkpath(documents);
  kest.init(documents);
  co_return;
}

}  // namespace oskelu::store
