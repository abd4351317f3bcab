#pragma once
// A fresh folder for one test, removed with everything in it when the test ends.
#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

class TempDir {
 public:
  TempDir() : dir_(QDir::tempPath() + "/oskelu-test-XXXXXX") {}
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.filePath(name); }
  bool valid() const { return dir_.isValid(); }

 private:
  QTemporaryDir dir_;
};

}  // namespace testing_support
