#include "core/services/secure_store.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QPromise>
#include <QThread>
#include <QtDebug>

#include <qcoro/qcorofuture.h>
#include <qt6keychain/keychain.h>
#include <zlib.h>

#include <coroutine>
#include <functional>
#include <utility>
#include <vector>

#include "core/state/preferences.h"
#include "store/kest.h"
#include "store/kest_aes_cipher.h"
#include "store/frame_format.h"
#include "store/kest_error.h"
#include "store/storage_backend.h"

namespace oskelu::core {

namespace {

QString recordKey(const Channel& c) { return c.id(); }
QString recordKey(const IptvPlaylist& p) { return p.id; }

using StringMap = QMap<QString, QString>;

// Resumes the awaiting coroutine when the job reports; the job starts once connected.
struct JobAwaiter {
  QKeychain::Job* job;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    QObject::connect(
        job, &QKeychain::Job::finished, job, [h](QKeychain::Job*) { h.resume(); }, Qt::SingleShotConnection);
    job->start();
  }
  void await_resume() const noexcept {}
};

struct WatcherAwaiter {
  QDBusPendingCallWatcher* watcher;
  bool await_ready() const noexcept { return watcher->isFinished(); }
  void await_suspend(std::coroutine_handle<> h) {
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher, [h](QDBusPendingCallWatcher*) { h.resume(); },
        Qt::SingleShotConnection);
  }
  void await_resume() const noexcept {}
};

template <class J>
std::unique_ptr<J, void (*)(J*)> makeJob(const QString& service, const QString& key) {
  auto* job = new J(service);
  job->setAutoDelete(false);
  job->setInsecureFallback(false);  // never a plain settings file
  job->setKey(key);
  // Deleted later: the job may still be inside its own finished signal.
  return {job, [](J* j) { j->deleteLater(); }};
}

[[noreturn]] void fail(const char* what, const QKeychain::Job& job) {
  throw SecretStoreError(std::string("secret store: ") + what + " failed (" + std::to_string(int(job.error())) +
                         "): " + job.errorString().toStdString());
}

// A call on the bus fails after 25 s without an answer, but a keyring that is slow (held
// up, or waiting behind its unlock prompt) answers later. A call that failed only once the
// bus gave up on it is asked again rather than failed, so that start-up goes on waiting,
// and saying so, until the keyring answers. A failure that comes sooner is the store's own.
constexpr qint64 kBusGaveUpMs = 20'000;

bool gaveUpWaiting(qint64 tookMs) { return tookMs >= kBusGaveUpMs; }

// Asks the Secret Service directly whether it holds the entry, locked or unlocked. The
// client library answers "not found" for a locked keyring whose unlock prompt could not be
// shown, so that answer alone cannot be trusted.
QCoro::Task<void> confirmAbsent(QString service, QString key) {
  static const int registered = [] {
    qDBusRegisterMetaType<StringMap>();
    return 0;
  }();
  Q_UNUSED(registered);
  auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                             QStringLiteral("/org/freedesktop/secrets"),
                                             QStringLiteral("org.freedesktop.Secret.Service"),
                                             QStringLiteral("SearchItems"));
  StringMap attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), key}};
  call << QVariant::fromValue(attributes);
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) throw SecretStoreError("secret store: no session bus");
  QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply;
  for (;;) {
    std::unique_ptr<QDBusPendingCallWatcher, void (*)(QDBusPendingCallWatcher*)> watcher(
        new QDBusPendingCallWatcher(bus.asyncCall(call)), [](QDBusPendingCallWatcher* w) { w->deleteLater(); });
    QElapsedTimer took;
    took.start();
    WatcherAwaiter awaiter{watcher.get()};
    co_await awaiter;
    reply = *watcher;
    const auto type = reply.isError() ? reply.error().type() : QDBusError::NoError;
    if ((type != QDBusError::NoReply && type != QDBusError::Timeout && type != QDBusError::TimedOut) ||
        !gaveUpWaiting(took.elapsed()))
      break;
    qWarning("secret store: no answer after %lld s; asking again", took.elapsed() / 1000);
  }
  if (reply.isError())
    throw SecretStoreError("secret store: search failed: " + reply.error().message().toStdString());
  if (!reply.argumentAt<0>().isEmpty() || !reply.argumentAt<1>().isEmpty())
    throw SecretStoreError("secret store: the entry exists but is locked or unreadable");
}

QString encryptedFlag(const QString& box) { return QString::fromLatin1(SecureStore::kEncryptedPrefix) + box; }
QString dataLossFlag(const QString& box) { return QString::fromLatin1(SecureStore::kDataLossPrefix) + box; }
QString damageFlag(const QString& box) { return QString::fromLatin1(SecureStore::kDamagePrefix) + box; }

bool boxFileExists(store::KestImpl& kest, const QString& name) {
  return kest.fileSystem().exists(store::BoxPaths::of(kest.homePath(), name).box);
}

bool boxFileHoldsData(store::KestImpl& kest, const QString& name) {
  const QString path = store::BoxPaths::of(kest.homePath(), name).box;
  return kest.fileSystem().exists(path) && kest.fileSystem().open(path, store::OpenMode::Read)->length() > 0;
}

uint32_t littleEndian32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Whether the file starts with a whole frame whose checksum fails as a plain frame: a box
// written under a key that is gone, or foreign data. Opened as plain, all of it would be
// cut away as a damaged tail. An empty file or a first frame cut short is the store's to
// recover.
bool unreadableAsPlain(store::FileSystem& fs, const QString& path) {
  using namespace store::format;
  if (!fs.exists(path)) return false;
  auto file = fs.open(path, store::OpenMode::Read);
  const int64_t size = file->length();
  uint8_t head[kLengthFieldSize];
  if (size < kMinFrameLength || file->read(head, sizeof head) != sizeof head) return false;
  const uint32_t length = littleEndian32(head);
  if (length < uint32_t(kMinFrameLength) || length > size) return false;
  std::vector<uint8_t> frame(length);
  file->setPosition(0);
  if (file->read(frame.data(), length) != length) return false;
  const uint32_t stored = littleEndian32(frame.data() + length - kCrcSize);
  return uint32_t(crc32(0, frame.data(), length - kCrcSize)) != stored;
}

// Keeps an unreadable box file beside the box under a name no box uses.
void setAside(store::KestImpl& kest, const QString& boxName) {
  const QString file = store::BoxPaths::of(kest.homePath(), boxName).box;
  const QString aside = file + QStringLiteral(".lost-") + QString::number(QDateTime::currentMSecsSinceEpoch());
  kest.fileSystem().rename(file, aside);
  qWarning().noquote() << "secure store: box" << boxName << "cannot be read without its key; kept as" << aside;
}

template <class T>
QCoro::Task<std::shared_ptr<store::Box<T>>> openEncryptedBox(store::KestImpl& kest, SecureStore::Secrets secrets,
                                                           SecureStore::Prefs prefs, QString boxName,
                                                           QString keyName,
                                                           std::function<std::shared_ptr<T>(const T&)> copy) {
  const QString plainName = boxName + QString::fromLatin1(SecureStore::kPlainCopySuffix);
  std::optional<QString> stored = co_await secrets->read(keyName);
  const bool wasEncrypted = prefs->boolOrAbsent(encryptedFlag(boxName)).value_or(false);

  std::shared_ptr<store::Box<T>> box;
  if (stored) {
    if (!wasEncrypted) co_await prefs->setBool(encryptedFlag(boxName), true);
    // The key is the one kept for this box: a box that does not verify under it is
    // damaged, and opens with what verifies instead of locking the user out.
    box = co_await kest.openBox<T>(boxName, std::make_shared<store::KestAesCipher>(SecureStore::_decodeKey(*stored)),
                                   true);
    if (box->recoveredFromDamage() || box->lossToTell()) {
      // What survived is in the box; the user is told what the damage cost. A notice
      // not yet shown keeps what it already had to tell.
      const bool lost = box->lossToTell();
      qWarning().noquote() << "secure store: box" << boxName
                           << (lost ? "was damaged; it holds what could be recovered" : "was damaged and mended whole");
      const bool earlier = prefs->boolOrAbsent(damageFlag(boxName)).value_or(false);
      co_await prefs->setBool(damageFlag(boxName), lost || earlier);
    }
  } else {
    if (wasEncrypted) {
      qWarning().noquote() << "secure store: the key of box" << boxName << "is gone; the box is recreated empty";
      if (boxFileHoldsData(kest, boxName)) setAside(kest, boxName);
      co_await kest.deleteBoxFromDisk(boxName);
      co_await prefs->setBool(dataLossFlag(boxName), true);
    } else if (!boxFileExists(kest, plainName) &&
               unreadableAsPlain(kest.fileSystem(), store::BoxPaths::of(kest.homePath(), boxName).box)) {
      // Encrypted, but its key and its flag are both gone: not a box of an older version.
      setAside(kest, boxName);
      co_await kest.deleteBoxFromDisk(boxName);
      co_await prefs->setBool(dataLossFlag(boxName), true);
    } else if (!boxFileExists(kest, plainName)) {
      // An unencrypted box of an older version, or none. Its file is set aside under
      // another name (one rename) and read from there, so its records stay on disk until
      // the encrypted box holds them.
      auto plain = co_await kest.openBox<T>(boxName);
      const int count = plain->length();
      co_await plain->close();
      if (count > 0) {
        const auto from = store::BoxPaths::of(kest.homePath(), boxName);
        const auto to = store::BoxPaths::of(kest.homePath(), plainName);
        kest.fileSystem().rename(from.box, to.box);
        qInfo().noquote() << "secure store: moving" << count << "records of box" << boxName << "into encryption";
      }
      co_await kest.deleteBoxFromDisk(boxName);
    }
    const QByteArray key = kest.generateSecureKey();
    co_await secrets->write(keyName, QString::fromLatin1(key.toBase64()));
    co_await prefs->setBool(encryptedFlag(boxName), true);
    box = co_await kest.openBox<T>(boxName, std::make_shared<store::KestAesCipher>(key));
  }

  // Finish a move that a crash interrupted, or this start's own move.
  if (boxFileExists(kest, plainName)) {
    auto plain = co_await kest.openBox<T>(plainName);
    std::vector<std::pair<store::Key, std::shared_ptr<T>>> copies;
    for (const auto& record : plain->values())
      if (record) copies.emplace_back(recordKey(*record), copy(*record));
    co_await box->putAll(std::move(copies));
    co_await plain->deleteFromDisk();
  }
  co_return box;
}

// The thread every keyring job runs on, one for the whole process (the program and the
// application library each hold this code: the client library's job queue would break
// if they spoke to it from two threads). It stops with the application.
class KeyringThread {
 public:
  // Runs `work` (a coroutine) there; its answer, or its failure, comes back as a future
  // that can be awaited on any thread.
  template <class T, class Work>
  static QFuture<T> run(Work work) {
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> answer = promise->future();
    promise->start();
    auto body = [promise, work = std::move(work)]() mutable { settle(std::move(promise), std::move(work)); };
    // Once the thread has stopped (the application is ending), the work runs right here.
    if (QObject* thread = context())
      QMetaObject::invokeMethod(thread, std::move(body), Qt::QueuedConnection);
    else
      body();
    return answer;
  }

 private:
  static constexpr char kProperty[] = "oskelu.keyringThread";

  // An object living on the thread, made by whichever copy of this code asks first and
  // found by the others on the application object; none once the thread has stopped.
  static QObject* context() {
    static QMutex lock;
    QMutexLocker locked(&lock);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    const QVariant known = app->property(kProperty);
    if (known.isValid()) return known.value<QObject*>();
    auto* thread = new QThread;  // stopped, never freed: it may be asked until the very end
    thread->setObjectName(QStringLiteral("keyring"));
    auto* context = new QObject;
    context->moveToThread(thread);
    thread->start();
    app->setProperty(kProperty, QVariant::fromValue<QObject*>(context));
    static QThread* started = nullptr;
    started = thread;
    qAddPostRoutine([] {
      if (QCoreApplication* a = QCoreApplication::instance())
        a->setProperty(kProperty, QVariant::fromValue<QObject*>(nullptr));
      started->quit();
      started->wait();
    });
    return context;
  }

  template <class T, class Work>
  static QCoro::Task<> settle(std::shared_ptr<QPromise<T>> promise, Work work) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await work();
      } else {
        promise->addResult(co_await work());
      }
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  }
};

// On the keyring's thread: starts the job and waits for its answer; true when the bus
// gave up waiting for it, and it is to be asked again.
QCoro::Task<bool> gaveUpOn(QKeychain::Job* job) {
  QElapsedTimer took;
  took.start();
  JobAwaiter awaiter{job};
  co_await awaiter;
  if (job->error() != QKeychain::OtherError || !gaveUpWaiting(took.elapsed())) co_return false;
  qWarning("secret store: no answer after %lld s; asking again", took.elapsed() / 1000);
  co_return true;
}

// On the keyring's thread.
QCoro::Task<std::optional<QString>> readEntry(QString service, QString key) {
  auto job = makeJob<QKeychain::ReadPasswordJob>(service, key);
  while (co_await gaveUpOn(job.get())) job = makeJob<QKeychain::ReadPasswordJob>(service, key);
  if (job->error() == QKeychain::NoError) co_return job->textData();
  if (job->error() != QKeychain::EntryNotFound) fail("read", *job);
  co_await confirmAbsent(service, key);
  co_return std::nullopt;
}

QCoro::Task<void> writeEntry(QString service, QString key, QString value) {
  auto job = makeJob<QKeychain::WritePasswordJob>(service, key);
  job->setTextData(value);
  while (co_await gaveUpOn(job.get())) {
    job = makeJob<QKeychain::WritePasswordJob>(service, key);
    job->setTextData(value);
  }
  if (job->error() != QKeychain::NoError) fail("write", *job);
}

QCoro::Task<void> removeEntry(QString service, QString key) {
  auto job = makeJob<QKeychain::DeletePasswordJob>(service, key);
  while (co_await gaveUpOn(job.get())) job = makeJob<QKeychain::DeletePasswordJob>(service, key);
  if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) fail("delete", *job);
}

QFuture<std::optional<QString>> readOnKeyringThread(QString service, QString key) {
  return KeyringThread::run<std::optional<QString>>([service, key] { return readEntry(service, key); });
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
  QFuture<std::optional<QString>> answer;
  if (auto ahead = readingAhead_.find(key); ahead != readingAhead_.end()) {
    answer = ahead->second;
    readingAhead_.erase(ahead);
  } else {
    answer = readOnKeyringThread(service_, key);
  }
  co_return co_await answer;
}

void KeychainSecretStore::readAhead(const QStringList& keys) {
  for (const QString& key : keys)
    if (!readingAhead_.count(key)) readingAhead_.emplace(key, readOnKeyringThread(service_, key));
}

// The futures are named before they are awaited: a temporary with a destructor inside a
// co_await expression is destroyed twice by this compiler.
QCoro::Task<void> KeychainSecretStore::write(QString key, QString value) {
  readingAhead_.erase(key);
  const QFuture<void> done =
      KeyringThread::run<void>([service = service_, key, value] { return writeEntry(service, key, value); });
  co_await done;
}

QCoro::Task<void> KeychainSecretStore::remove(QString key) {
  readingAhead_.erase(key);
  const QFuture<void> done = KeyringThread::run<void>([service = service_, key] { return removeEntry(service, key); });
  co_await done;
}

QCoro::Task<std::optional<QString>> SecureStore::readPin(Secrets secrets) {
  co_return co_await secrets->read(QString::fromLatin1(kPinName));
}
QCoro::Task<void> SecureStore::writePin(Secrets secrets, QString pin) {
  co_await secrets->write(QString::fromLatin1(kPinName), pin);
}
QCoro::Task<void> SecureStore::deletePin(Secrets secrets) { co_await secrets->remove(QString::fromLatin1(kPinName)); }

QCoro::Task<std::optional<QString>> SecureStore::readEpgUrl(Secrets secrets, QString playlistId) {
  co_return co_await secrets->read(QString::fromLatin1(kEpgUrlPrefix) + playlistId);
}
QCoro::Task<void> SecureStore::writeEpgUrl(Secrets secrets, QString playlistId, QString address) {
  co_await secrets->write(QString::fromLatin1(kEpgUrlPrefix) + playlistId, address);
}
QCoro::Task<void> SecureStore::deleteEpgUrl(Secrets secrets, QString playlistId) {
  co_await secrets->remove(QString::fromLatin1(kEpgUrlPrefix) + playlistId);
}

QCoro::Task<void> SecureStore::migrateFromPrefs(Secrets secrets, Prefs prefs) {
  try {
    const QString pinKey = QString::fromLatin1(kPinName);
    if (prefs->contains(pinKey)) {
      if (auto pin = prefs->getString(pinKey)) {
        co_await writePin(secrets, *pin);
        co_await prefs->remove(pinKey);
      }
    }
    const QStringList keys = prefs->keys();
    for (const QString& key : keys) {
      if (!key.startsWith(QLatin1String(kEpgUrlPrefix))) continue;
      // The marks beside the addresses stay where they are.
      if (key.startsWith(QLatin1String(kTypedGuidePrefix)) || key.startsWith(QLatin1String(kRestoredGuidePrefix)))
        continue;
      std::optional<QString> value;
      try {
        value = prefs->getString(key);
      } catch (const state::PreferencesError&) {
        // Not a text: nothing to move, the key still goes.
      }
      if (value) co_await secrets->write(key, *value);
      co_await prefs->remove(key);
    }
  } catch (const std::exception& e) {
    qWarning().noquote() << "secure store: moving secrets out of the preferences stopped:" << e.what();
  }
}

QCoro::Task<std::shared_ptr<store::Box<IptvPlaylist>>> SecureStore::openEncryptedPlaylistsBox(store::KestImpl& kest,
                                                                                              Secrets secrets,
                                                                                              Prefs prefs) {
  co_return co_await openEncryptedBox<IptvPlaylist>(kest, std::move(secrets), std::move(prefs),
                                                    QString::fromLatin1(kPlaylistsBox),
                                                    QString::fromLatin1(kPlaylistsKeyName), &SecureStore::_clone);
}

QCoro::Task<std::shared_ptr<store::Box<Channel>>> SecureStore::openEncryptedChannelsBox(store::KestImpl& kest,
                                                                                        Secrets secrets,
                                                                                        Prefs prefs) {
  co_return co_await openEncryptedBox<Channel>(kest, std::move(secrets), std::move(prefs),
                                               QString::fromLatin1(kChannelsBox),
                                               QString::fromLatin1(kChannelsKeyName), &SecureStore::_cloneChannel);
}

QCoro::Task<SecureStore::EncryptedBoxes> SecureStore::openEncryptedBoxes(store::KestImpl& kest, Secrets secrets,
                                                                         Prefs prefs) {
  // Both start now; each runs to its first wait before the other begins.
  auto playlists = openEncryptedPlaylistsBox(kest, secrets, prefs);
  auto channels = openEncryptedChannelsBox(kest, secrets, prefs);
  EncryptedBoxes boxes;
  std::exception_ptr failure;
  try {
    boxes.playlists = co_await playlists;
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    boxes.channels = co_await channels;
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  co_return boxes;
}

QCoro::Task<QStringList> SecureStore::consumeDataLossFlags(Prefs prefs) {
  QStringList found;
  for (const char* name : {kPlaylistsBox, kChannelsBox}) {
    const QString box = QString::fromLatin1(name);
    if (prefs->boolOrAbsent(dataLossFlag(box)).value_or(false)) {
      found << box;
      co_await prefs->remove(dataLossFlag(box));
    }
  }
  co_return found;
}

QCoro::Task<QList<SecureStore::BoxDamage>> SecureStore::consumeDamageFlags(Prefs prefs) {
  QList<BoxDamage> found;
  for (const char* name : {kPlaylistsBox, kChannelsBox}) {
    const QString box = QString::fromLatin1(name);
    if (const std::optional<bool> lost = prefs->boolOrAbsent(damageFlag(box))) {
      found.append({box, *lost});
      co_await prefs->remove(damageFlag(box));
    }
  }
  co_return found;
}

QCoro::Task<void> SecureStore::restoreDamageFlags(Prefs prefs, QList<BoxDamage> damage) {
  for (const BoxDamage& d : damage) co_await prefs->setBool(damageFlag(d.box), d.lostEntries);
}

QCoro::Task<void> SecureStore::restoreDataLossFlags(Prefs prefs, QStringList names) {
  for (const QString& box : names) co_await prefs->setBool(dataLossFlag(box), true);
}

std::shared_ptr<IptvPlaylist> SecureStore::_clone(const IptvPlaylist& playlist) {
  return std::make_shared<IptvPlaylist>(playlist);  // a copy is in no box
}

std::shared_ptr<Channel> SecureStore::_cloneChannel(const Channel& channel) {
  return std::make_shared<Channel>(channel);
}

QByteArray SecureStore::_decodeKey(const QString& text) {
  auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // A malformed text becomes an empty key, which the cipher refuses with its own message.
  QByteArray key = decoded ? *decoded : QByteArray();
  store::KestAesCipher check(key);
  return key;
}

}  // namespace oskelu::core
