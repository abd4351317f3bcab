/*
 * Implements the file interface on plain POSIX descriptors. The file system object opens a path
 * and hands back a handle that owns one descriptor and works at that descriptor's own kernel-kept
 * position. Calls that a signal interrupts are repeated where the code loops on EINTR, and other
 * failures mostly become filesystem_error carrying the errno value and the path. A rename or a new
 * name needs a later sync of its folder to be durable, since syncing the file itself is a separate
 * step.
 */
#include "store/file_system.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oskelu::store {

namespace {

// The default argument reads errno at the call, before the path conversions in the body can
// overwrite it.
[[noreturn]] void fail(const char* what, const QString& path, int err = errno) {
  throw std::filesystem::filesystem_error(what, std::filesystem::path(QFile::encodeName(path).toStdString()),
                                          std::error_code(err, std::generic_category()));
}

class PosixFile : public RandomAccessFile {
 public:
  PosixFile(int fd, QString path) : fd_(fd), path_(std::move(path)) {}
  // Errors are dropped here because a destructor must not throw; call close() to learn of them.
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  size_t read(void* buffer, size_t n) override {
    check();
    size_t done = 0;
    while (done < n) {
      const ssize_t r = ::read(fd_, static_cast<char*>(buffer) + done, n - done);
      if (r < 0) {
        if (errno == EINTR) continue;
        fail("read", path_);
      }
      // End of file: with 6 bytes left and n = 10, one pass reads 6, the next gets 0, and 6 is
      // returned.
      if (r == 0) break;
      done += size_t(r);
    }
    return done;
  }

  void write(const void* data, size_t n) override {
    check();
    size_t done = 0;
    while (done < n) {
      const ssize_t r = ::write(fd_, static_cast<const char*>(data) + done, n - done);
      if (r < 0) {
        if (errno == EINTR) continue;
        fail("write", path_);
      }
      // The kernel may take only part of the data, so the next pass goes on from there. A throw
      // midway leaves the bytes already written in the file.
      done += size_t(r);
    }
  }

  int64_t position() override {
    check();
    const off_t p = ::lseek(fd_, 0, SEEK_CUR);
    if (p < 0) fail("seek", path_);
    return p;
  }

  void setPosition(int64_t position) override {
    check();
    if (::lseek(fd_, off_t(position), SEEK_SET) < 0) fail("seek", path_);
  }

  int64_t length() override {
    check();
    struct stat st;
    if (::fstat(fd_, &st) != 0) fail("stat", path_);
    return st.st_size;
  }

  // The position does not move: writing on from beyond the new end would leave a gap of zeros.
  void truncate(int64_t length) override {
    check();
    if (::ftruncate(fd_, off_t(length)) != 0) fail("truncate", path_);
  }

  void sync() override {
    check();
    if (::fsync(fd_) != 0) fail("sync", path_);
  }

  void syncData() override {
    check();
    if (::fdatasync(fd_) != 0) fail("sync", path_);
  }

  void lockExclusive() override {
    check();
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK, which is thrown like
    // other errors.
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      fail("lock", path_);
    }
  }

  bool isSameFileAs(const QString& path) override {
    check();
    struct stat a, b;
    if (::fstat(fd_, &a) != 0) return false;
    if (::stat(QFile::encodeName(path).constData(), &b) != 0) return false;
    // Device and inode together identify a file, so a path that now names a replacement compares
    // unequal.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  }

  void close() override {
    if (fd_ < 0) return;
    // The descriptor is given up before closing, so neither a second close() nor the destructor
    // can close a number the system has since reused, even if this throws.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) fail("close", path_);
  }

 private:
  void check() {
    if (fd_ < 0) fail("closed file", path_, EBADF);
  }
  int fd_;
  QString path_;
};

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<RandomAccessFile> open(const QString& path, OpenMode mode) override {
    // Keeps the descriptor out of programs started by exec, where an inherited copy would keep the
    // flock held.
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::Read: flags |= O_RDONLY; break;
      case OpenMode::ReadWrite: flags |= O_RDWR; break;
      case OpenMode::Create: flags |= O_RDWR | O_CREAT; break;
      case OpenMode::CreateTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    int fd;
    do fd = ::open(QFile::encodeName(path).constData(), flags, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) fail("open", path);
    return std::make_unique<PosixFile>(fd, path);
  }

  bool exists(const QString& path) override {
    struct stat st;
    // Any stat failure counts as absent, including a folder that may not be searched.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
  }

  void remove(const QString& path) override {
    if (::unlink(QFile::encodeName(path).constData()) != 0) fail("delete", path);
  }

  void rename(const QString& from, const QString& to) override {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) fail("rename", from);
  }

  void syncDirectory(const QString& path) override {
    int fd;
    do fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) fail("open folder", path);
    const int rc = ::fsync(fd);
    // Saved because close() may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (rc != 0) fail("sync folder", path, err);
  }

  void createDirectories(const QString& path) override {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), ec);
    if (ec) fail("create directory", path, ec.value());
  }
};

}  // namespace

QStringList FileSystem::fileNames(const QString& folder) {
  // Hidden adds dot-files; an unreadable folder gives an empty list, not an exception.
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

std::shared_ptr<FileSystem> posixFileSystem() {
  static auto fs = std::make_shared<PosixFileSystem>();
  return fs;
}

}  // namespace oskelu::store
