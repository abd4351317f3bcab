/*
 * Hands each line to one process-wide sink, or to Qt's info log while that is empty.
 */
#include "store/store_log.h"

#include <QDebug>

namespace oskelu::store {
namespace {
// Built on first use, so static initialisers elsewhere can already log.
LogSink& sink() {
  static LogSink s;
  return s;
}
}  // namespace

void storeLog(const QString& line) {
  if (sink()) sink()(line);
  else qInfo().noquote() << line;
}

LogSink setStoreLogSink(LogSink s) {
  LogSink old = std::move(sink());
  sink() = std::move(s);
  return old;
}

}  // namespace oskelu::store
