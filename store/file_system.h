#pragma once
// The file operations the box store needs, behind an interface so that tests can
// inject faults. Failures throw std::filesystem::filesystem_error.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace oskelu::store {

class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;
  // Reads up to n bytes at the position; fewer only at the end of the file.
  virtual size_t read(void* buffer, size_t n) = 0;
  // Writes all n bytes at the position, or throws.
  virtual void write(const void* data, size_t n) = 0;
  virtual int64_t position() = 0;
  virtual void setPosition(int64_t position) = 0;
  virtual int64_t length() = 0;
  virtual void truncate(int64_t length) = 0;
  virtual void sync() = 0;
  // Makes the content durable (fdatasync); metadata only as far as reading it back needs.
  virtual void syncData() { sync(); }
  // Exclusive whole-file lock that fails at once when another holder has it.
  virtual void lockExclusive() = 0;
  // Whether this handle still names the file at path (not unlinked or replaced).
  virtual bool isSameFileAs(const QString& path) = 0;
  virtual void close() = 0;
};

enum class OpenMode {
  Read,           // existing file, read only
  ReadWrite,      // existing file, content kept, positioned at 0
  Create,         // created when missing, content kept
  CreateTruncate  // created or emptied
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<RandomAccessFile> open(const QString& path, OpenMode mode) = 0;
  virtual bool exists(const QString& path) = 0;
  virtual void remove(const QString& path) = 0;
  // Replaces `to` when it exists.
  virtual void rename(const QString& from, const QString& to) = 0;
  virtual void createDirectories(const QString& path) = 0;
  // Makes renames and new names in the folder durable.
  virtual void syncDirectory(const QString& path) { (void)path; }
  // The names of the files in a folder.
  virtual QStringList fileNames(const QString& folder);
};

// The real file system (POSIX; flock for the lock, so two descriptors of one
// process conflict as two processes do).
std::shared_ptr<FileSystem> posixFileSystem();

}  // namespace oskelu::store
