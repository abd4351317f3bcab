#pragma once
// A fresh folder for one test, removed with everything in it when the test ends.
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

class TempDir {
 public:
  TempDir() : TempDir(QDir::tempPath()) {}
  // In another folder, e.g. one in memory for tests that sync often.
  explicit TempDir(const QString& base) : dir_(base + "/oskelu-test-XXXXXX") {}
  // The memory file system where there is one: a kill leaves its files as a disk does,
  // and a sync there costs nothing.
  static QString inMemoryBase() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
  }
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.filePath(name); }
  bool valid() const { return dir_.isValid(); }

 private:
  QTemporaryDir dir_;
};

}  // namespace testing_support
