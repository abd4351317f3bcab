#pragma once
// The store's entry object: a home folder, the type registry, the open boxes.
// `Kest()` is the process-wide instance; tests make their own KestImpl.
//
//   auto& kest = oskelu::store::Kest();
//   co_await oskelu::store::initForApp(kest);
//   kest.registerAdapter(ChannelAdapter{});
//   auto box = co_await kest.openBox<Channel>("channels", std::make_shared<KestAesCipher>(key));
//   co_await box->put(channel->id, channel);
#include <QByteArray>
#include <QCoroTask>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <vector>

#include "store/box.h"
#include "store/kest_cipher.h"
#include "store/kest_error.h"
#include "store/messages.h"
#include "store/type_registry.h"

namespace oskelu::store {

class KestImpl : public TypeRegistry {
 public:
  explicit KestImpl(std::shared_ptr<FileSystem> fs = nullptr);
  ~KestImpl() override;

  // Sets the home folder; touches no file.
  void init(const QString& folder);
  const QString& homePath() const { return home_; }

  // Opens (or hands out the open) box `name`, lower-cased. A box opened with a
  // cipher stores its values encrypted. With `keyVouched` the caller vouches that
  // the cipher holds the box's own key: a box that does not verify under it is
  // opened as damaged rather than refused as foreign (StorageBackend).
  template <class T>
  QCoro::Task<std::shared_ptr<Box<T>>> openBox(QString name, std::shared_ptr<KestCipher> cipher = nullptr,
                                              bool keyVouched = false) {
    auto b = co_await openBoxAsync(std::move(name), std::move(cipher), keyVouched, std::type_index(typeid(T)),
                                   factory<T>());
    co_return std::static_pointer_cast<Box<T>>(b);
  }
  // The same, reading the box file on the calling thread.
  template <class T>
  std::shared_ptr<Box<T>> openBoxNow(const QString& name, std::shared_ptr<KestCipher> cipher = nullptr,
                                     bool keyVouched = false) {
    auto b = openBoxBase(name, std::move(cipher), keyVouched, std::type_index(typeid(T)), factory<T>());
    return std::static_pointer_cast<Box<T>>(b);
  }

  // The open box; "Box not found. ..." or "The box ... is already open and of type Box<V>.".
  template <class T>
  std::shared_ptr<Box<T>> box(const QString& name) const {
    auto b = openBoxChecked(name, std::type_index(typeid(T)));
    return std::static_pointer_cast<Box<T>>(b);
  }
  bool isBoxOpen(const QString& name) const;
  // The open box of that name whatever its type, or nullptr.
  std::shared_ptr<BoxBase> getBoxWithoutCheckInternal(const QString& name) const;

  QCoro::Task<void> deleteBoxFromDisk(QString name);
  void deleteBoxFromDiskNow(const QString& name);

  // 32 bytes from the secure random source.
  QByteArray generateSecureKey() const;

  FileSystem& fileSystem() { return *fs_; }

  // File work asked of the boxes has yet to end: a write, a compaction, an opening, a
  // close letting go of its files.
  bool busy() const;
  // Completes once everything asked of the boxes before the call has ended, whatever
  // its outcome (a quit waits for it).
  QCoro::Task<void> settled();

  // Called by a box as it closes; `closed` opens once its files are let go.
  void unregisterBox(const QString& name, std::shared_ptr<Gate> closed);

 private:
  using BoxFactory = std::function<std::shared_ptr<BoxBase>(KestImpl*, QString, std::unique_ptr<StorageBackend>)>;
  template <class T>
  static BoxFactory factory() {
    return [](KestImpl* k, QString n, std::unique_ptr<StorageBackend> be) -> std::shared_ptr<BoxBase> {
      return std::make_shared<Box<T>>(k, std::move(n), std::type_index(typeid(T)), BoxValue<T>::name(),
                                      std::move(be));
    };
  }
  std::shared_ptr<BoxBase> openBoxBase(const QString& name, std::shared_ptr<KestCipher> cipher, bool keyVouched,
                                       std::type_index type, const BoxFactory& factory);
  QCoro::Task<std::shared_ptr<BoxBase>> openBoxAsync(QString name, std::shared_ptr<KestCipher> cipher, bool keyVouched,
                                                     std::type_index type, BoxFactory factory);
  // The open box of that name after a type check, or nullptr.
  std::shared_ptr<BoxBase> openedBox(const QString& lower, std::type_index type) const;
  // A new, unopened box; throws for a name that cannot be a box file.
  std::shared_ptr<BoxBase> newBox(const QString& lower, std::shared_ptr<KestCipher> cipher, bool keyVouched,
                                  const BoxFactory& factory);
  // What an opening or removal of that box has to wait for first, or nullptr.
  std::shared_ptr<Gate> busyWith(const QString& lower) const;
  std::shared_ptr<BoxBase> openBoxChecked(const QString& name, std::type_index type) const;
  // What busy() and settled() wait for.
  std::vector<std::shared_ptr<Gate>> unfinished() const;
  void registerDefaultAdapters();

  std::shared_ptr<FileSystem> fs_;
  QString home_;
  bool initialised_ = false;
  std::map<QString, std::shared_ptr<BoxBase>> boxes_;
  // Boxes being opened, and boxes closed whose files are not yet let go.
  std::map<QString, std::shared_ptr<Gate>> opening_, closing_;
};

// The process-wide store, created on first use.
KestImpl& Kest();

// Points the store at the user's Documents folder itself (created when missing).
QCoro::Task<void> initForApp(KestImpl& kest);

}  // namespace oskelu::store
