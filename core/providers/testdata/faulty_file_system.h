/*
 * Lets a test break storage at a chosen write. Calls are forwarded to the POSIX file system, but
 * files whose path ends with the target are wrapped in a handle that counts writes and throws once
 * the armed number is reached. The file system and its handles share one counter, so arming also
 * affects files that are already open.
 */
#pragma once
// Tests only: the real file system, with writes to one box file made to fail on demand.
#include <filesystem>
#include <memory>
#include <system_error>

#include "store/file_system.h"

namespace oskelu::core::test {

class FaultyFileSystem : public store::FileSystem {
 public:
  // Writes to files whose name ends with `target` are counted; once armed, the write
  // numbered `failAt` (1 = the next one) and every later one fail.
  explicit FaultyFileSystem(QString target) : target_(std::move(target)) {}
  // Counting restarts here: after arm(2) one write passes, and the second and later ones throw
  // until disarm(). Zero arms nothing.
  void arm(int failAt) {
    state_->seen = 0;
    state_->failAt = failAt;
  }
  void disarm() { state_->failAt = 0; }
  int writesSeen() const { return state_->seen; }

  std::unique_ptr<store::RandomAccessFile> open(const QString& path, store::OpenMode mode) override {
    auto file = real_->open(path, mode);
    // Decided by the path at opening; renaming the file later does not change how an open handle
    // behaves.
    if (!path.endsWith(target_)) return file;
    return std::make_unique<File>(std::move(file), state_);
  }
  bool exists(const QString& path) override { return real_->exists(path); }
  void remove(const QString& path) override { real_->remove(path); }
  void rename(const QString& from, const QString& to) override { real_->rename(from, to); }
  void createDirectories(const QString& path) override { real_->createDirectories(path); }

 private:
  // Held by shared pointer, so a handle that outlives the file system can still count.
  struct State {
    int seen = 0;
    int failAt = 0;
  };
  class File : public store::RandomAccessFile {
   public:
    File(std::unique_ptr<store::RandomAccessFile> f, std::shared_ptr<State> s) : f_(std::move(f)), s_(std::move(s)) {}
    size_t read(void* b, size_t n) override { return f_->read(b, n); }
    void write(const void* d, size_t n) override {
      // Counted before the test, so failed writes are included in writesSeen(). A failing write
      // throws before any byte reaches the file.
      ++s_->seen;
      if (s_->failAt > 0 && s_->seen >= s_->failAt)
        throw std::filesystem::filesystem_error("injected write failure", std::make_error_code(std::errc::io_error));
      f_->write(d, n);
    }
    int64_t position() override { return f_->position(); }
    void setPosition(int64_t p) override { f_->setPosition(p); }
    int64_t length() override { return f_->length(); }
    void truncate(int64_t l) override { f_->truncate(l); }
    void sync() override { f_->sync(); }
    void lockExclusive() override { f_->lockExclusive(); }
    bool isSameFileAs(const QString& p) override { return f_->isSameFileAs(p); }
    void close() override { f_->close(); }

   private:
    std::unique_ptr<store::RandomAccessFile> f_;
    std::shared_ptr<State> s_;
  };

  QString target_;
  std::shared_ptr<store::FileSystem> real_ = store::posixFileSystem();
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace oskelu::core::test
