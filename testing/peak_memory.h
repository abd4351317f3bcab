#pragma once
// How far the resident memory of this process peaks while a function runs, for
// tests of what a parse costs on hostile input.
#include <QFile>
#include <QtGlobal>

namespace testing_support {

// Bytes of a "Vm...:" line of /proc/self/status, or -1.
inline qint64 statusBytes(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith(field)) return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
  }
  return -1;
}

// Whether peakGrowth can tell anything in this build.
constexpr bool kPeakGrowthMeasured =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    false;
#else
    true;
#endif

// Peak growth of the resident set while f runs, or -1 where it cannot be told:
// without a kernel that resets the peak, or under a sanitizer, whose shadow
// memory and quarantine are no measure of the code's own use.
template <class F>
qint64 peakGrowth(F&& f) {
  if constexpr (!kPeakGrowthMeasured) {
    f();
    return -1;
  } else {
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1) {
      f();
      return -1;
    }
    reset.close();
    const qint64 before = statusBytes("VmHWM:");
    f();
    const qint64 after = statusBytes("VmHWM:");
    return before < 0 || after < 0 ? -1 : after - before;
  }
}

}  // namespace testing_support
