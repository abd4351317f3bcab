#pragma once
// Tests only: a file whose next opening for writing waits until the test lets it go, as
// a slow or stuck disk holds a write, in this process or in another. It is a read lease
// on the file: the kernel holds any opening that would write or truncate it until the
// lease is given up, or for the system's lease-break time at most
// (/proc/sys/fs/lease-break-time, 45 s unless changed).
#include <QByteArray>
#include <QFile>
#include <QString>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>

namespace testing_support {

class HeldOpen {
 public:
  // Creates `path` (empty, owner only) when it is missing.
  explicit HeldOpen(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int created = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (created < 0) return;
    ::close(created);  // a lease to read is refused while the file is open to write
    fd_ = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    // The kernel tells the holder when an opening waits; that default signal (SIGIO)
    // would end this process, this one is ignored.
    ::fcntl(fd_, F_SETSIG, SIGURG);
    struct stat st {};
    if (::fcntl(fd_, F_SETLEASE, F_RDLCK) != 0 || ::fstat(fd_, &st) != 0) {
      release();
      return;
    }
    char id[64];
    std::snprintf(id, sizeof id, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    id_ = id;
  }
  ~HeldOpen() { release(); }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;

  // The lease was taken.
  bool valid() const { return !id_.isEmpty(); }
  // An opening waits on the file now.
  bool holding() const {
    if (!valid() || fd_ < 0) return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : locks.readAll().split('\n'))
      if (line.contains("LEASE") && line.contains("BREAKING") && line.contains(id_)) return true;
    return false;
  }
  // Lets the waiting opening (and any later one) go on.
  void release() {
    if (fd_ < 0) return;
    ::fcntl(fd_, F_SETLEASE, F_UNLCK);
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  QByteArray id_;
};

}  // namespace testing_support
