#include "store/kest.h"

#include <QDir>
#include <QStandardPaths>
#include <openssl/rand.h>

#include "store/internal_adapters.h"

namespace oskelu::store {

KestImpl::KestImpl(std::shared_ptr<FileSystem> fs) : fs_(fs ? std::move(fs) : posixFileSystem()) {
  registerDefaultAdapters();
}

KestImpl::~KestImpl() {
  // Boxes still open release their locks.
  auto boxes = std::move(boxes_);
  for (auto& [name, box] : boxes) {
    try {
      box->closeNow();
    } catch (...) {
    }
  }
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

std::shared_ptr<BoxBase> KestImpl::openBoxBase(const QString& name, std::shared_ptr<KestCipher> cipher,
                                               std::type_index type, const QString& typeName,
                                               const BoxFactory& factory) {
  Q_UNUSED(typeName);
  const QString lower = name.toLower();
  if (auto it = boxes_.find(lower); it != boxes_.end()) {
    if (it->second->valueType() != type) throw KestError(msg::boxOfOtherType(lower, it->second->valueTypeName()));
    return it->second;
  }
  if (home_.isEmpty()) throw KestError(QString::fromLatin1(msg::kNoHomeFolder));
  // Box names come from code, but they become file names: keep them inside the folder.
  if (lower.isEmpty() || lower.size() > 255 || lower.contains(QLatin1Char('/')) || lower.contains(QChar(0)) ||
      lower == QLatin1String(".") || lower == QLatin1String(".."))
    throw ArgumentError(QStringLiteral("Invalid box name"));
  auto backend = std::make_unique<StorageBackend>(fs_, home_, lower, std::move(cipher));
  auto box = factory(this, lower, std::move(backend));
  box->initialize();  // on failure the backend has let go of everything it took
  boxes_[lower] = box;
  return box;
}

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

void KestImpl::unregisterBox(const QString& name) { boxes_.erase(name.toLower()); }

void KestImpl::deleteBoxFromDiskNow(const QString& name) {
  const QString lower = name.toLower();
  if (auto box = getBoxWithoutCheckInternal(lower)) {
    box->deleteFromDiskNow();
    return;
  }
  StorageBackend::deleteBox(*fs_, home_, lower);
}

QCoro::Task<void> KestImpl::deleteBoxFromDisk(QString name) {
  deleteBoxFromDiskNow(name);
  co_return;
}

QByteArray KestImpl::generateSecureKey() const {
  QByteArray key(32, Qt::Uninitialized);
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), 32) != 1)
    throw std::runtime_error("secure random source failed");
  return key;
}

KestImpl& Kest() {
  static KestImpl instance;
  return instance;
}

QCoro::Task<void> initForApp(KestImpl& kest) {
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (documents.isEmpty()) documents = QDir::homePath() + QStringLiteral("/Documents");
  QDir().mkpath(documents);
  kest.init(documents);
  co_return;
}

}  // namespace oskelu::store
