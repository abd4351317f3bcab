#pragma once
// Records, adapters and helpers shared by the store's tests and benchmark.
#include <QByteArray>
#include <QCoroTask>
#include <exception>
#include <QString>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/file_system.h"
#include "store/kest_object.h"
#include "store/type_adapter.h"
#include "testing/run_task.h"

namespace oskelu::store::testing_records {

// A channel-like record, written as: u8 field count, then (u8 index, typed value).
struct Station : KestObject {
  QString id, title, url;
  std::optional<QString> group;
  bool favourite = false;
  std::optional<int64_t> number;
};

class StationAdapter : public TypeAdapter<Station> {
 public:
  explicit StationAdapter(int id = 2) : id_(id) {}
  int typeId() const override { return id_; }
  std::shared_ptr<Station> read(BinaryReader& r) const override {
    std::map<int, Value> f;
    const int n = r.readByte();
    for (int i = 0; i < n; ++i) {
      const int index = r.readByte();
      f[index] = r.read();
    }
    auto s = std::make_shared<Station>();
    s->id = f[0].toText();
    s->title = f[1].toText();
    s->url = f[2].toText();
    if (!f[3].isNull()) s->group = f[3].toText();
    s->favourite = f[4].isNull() ? false : f[4].toBool();
    if (!f[5].isNull()) s->number = f[5].toInt();
    return s;
  }
  void write(BinaryWriter& w, const Station& s) const override {
    w.writeByte(6);
    w.writeByte(0), w.write(s.id);
    w.writeByte(1), w.write(s.title);
    w.writeByte(2), w.write(s.url);
    w.writeByte(3), w.write(s.group ? Value(*s.group) : Value());
    w.writeByte(4), w.write(s.favourite);
    w.writeByte(5), w.write(s.number ? Value(static_cast<long long>(*s.number)) : Value());
  }

 private:
  int id_;
};

inline std::shared_ptr<Station> station(const QString& id, const QString& title = QStringLiteral("News")) {
  auto s = std::make_shared<Station>();
  s->id = id;
  s->title = title;
  s->url = QStringLiteral("http://example.test/live/") + id + QStringLiteral(".ts");
  s->group = QStringLiteral("General");
  s->number = 7;
  return s;
}

// The result of a store task (or its failure), running the event loop meanwhile.
template <class T>
T awaitReady(QCoro::Task<T>&& task) {
  return testing_support::runTask(std::move(task));
}

// A file that passes every call on; tests override what they watch or break.
class ForwardingFile : public RandomAccessFile {
 public:
  explicit ForwardingFile(std::unique_ptr<RandomAccessFile> inner) : inner_(std::move(inner)) {}
  size_t read(void* b, size_t n) override { return inner_->read(b, n); }
  void write(const void* d, size_t n) override { inner_->write(d, n); }
  int64_t position() override { return inner_->position(); }
  void setPosition(int64_t p) override { inner_->setPosition(p); }
  int64_t length() override { return inner_->length(); }
  void truncate(int64_t l) override { inner_->truncate(l); }
  void sync() override { inner_->sync(); }
  void syncData() override { inner_->syncData(); }
  void lockExclusive() override { inner_->lockExclusive(); }
  bool isSameFileAs(const QString& p) override { return inner_->isSameFileAs(p); }
  void close() override { inner_->close(); }

 protected:
  std::unique_ptr<RandomAccessFile> inner_;
};

// The real file system, every call passed on.
class ForwardingFileSystem : public FileSystem {
 public:
  std::unique_ptr<RandomAccessFile> open(const QString& path, OpenMode mode) override { return real->open(path, mode); }
  bool exists(const QString& p) override { return real->exists(p); }
  void remove(const QString& p) override { real->remove(p); }
  void rename(const QString& from, const QString& to) override { real->rename(from, to); }
  void createDirectories(const QString& p) override { real->createDirectories(p); }
  void syncDirectory(const QString& p) override { real->syncDirectory(p); }
  QStringList fileNames(const QString& folder) override { return real->fileNames(folder); }

  std::shared_ptr<FileSystem> real = posixFileSystem();
};

// The real file system until the process is killed: from then on nothing more reaches
// any file, so that the box files and the lock file stay as the kill left them
// whatever the box's own failure handling tries (dropping a failed batch, removing its
// lock file). Every call that would change a file then fails.
class CrashingFileSystem : public ForwardingFileSystem {
 public:
  // The kill lands inside the nth write from now (1: the next) to a file whose name
  // ends in `suffix`, once `reaching` bytes of it are in the file (all when negative).
  void killAtWrite(const QString& suffix, int nth, int64_t reaching = -1) {
    std::lock_guard<std::mutex> hold(state_->mutex);
    state_->suffix = suffix;
    state_->writesLeft = nth;
    state_->reaching = reaching;
  }
  void killNow() { state_->killed = true; }
  bool killed() const { return state_->killed; }

  std::unique_ptr<RandomAccessFile> open(const QString& path, OpenMode mode) override {
    if (mode != OpenMode::Read) state_->check();
    return std::make_unique<File>(real->open(path, mode), state_, path);
  }
  void remove(const QString& p) override {
    state_->check();
    real->remove(p);
  }
  void rename(const QString& from, const QString& to) override {
    state_->check();
    real->rename(from, to);
  }
  void createDirectories(const QString& p) override {
    state_->check();
    real->createDirectories(p);
  }
  void syncDirectory(const QString& p) override {
    state_->check();
    real->syncDirectory(p);
  }

 private:
  struct State {
    std::atomic<bool> killed{false};
    std::mutex mutex;
    QString suffix;
    int writesLeft = 0;
    int64_t reaching = -1;
    void check() const {
      if (killed) throw std::filesystem::filesystem_error("killed", std::error_code(EIO, std::generic_category()));
    }
  };
  class File : public ForwardingFile {
   public:
    File(std::unique_ptr<RandomAccessFile> inner, std::shared_ptr<State> state, QString path)
        : ForwardingFile(std::move(inner)), state_(std::move(state)), path_(std::move(path)) {}
    void write(const void* d, size_t n) override {
      state_->check();
      {
        std::lock_guard<std::mutex> hold(state_->mutex);
        if (state_->writesLeft > 0 && path_.endsWith(state_->suffix) && --state_->writesLeft == 0) {
          inner_->write(d, state_->reaching < 0 ? n : std::min(n, size_t(state_->reaching)));
          state_->killed = true;
        }
      }
      state_->check();
      inner_->write(d, n);
    }
    void truncate(int64_t l) override {
      state_->check();
      inner_->truncate(l);
    }
    void sync() override {
      state_->check();
      inner_->sync();
    }
    void syncData() override {
      state_->check();
      inner_->syncData();
    }

   private:
    std::shared_ptr<State> state_;
    QString path_;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// What opening a box told the user of.
enum class Notice { None, NothingLost, EntriesLost };

inline const char* noticeName(Notice n) {
  switch (n) {
    case Notice::None: return "no";
    case Notice::NothingLost: return "yes, nothing lost";
    case Notice::EntriesLost: return "yes, entries lost";
  }
  return "?";
}

template <class OpenBox>
Notice noticeOf(const OpenBox& box) {
  return box.lossToTell() ? Notice::EntriesLost : box.recoveredFromDamage() ? Notice::NothingLost : Notice::None;
}

inline QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

}  // namespace oskelu::store::testing_records

OSKELU_KEST_TYPE(oskelu::store::testing_records::Station, "Station")
