/*
 * Turns the raw argument bytes into texts, one list entry for each argument after the program
 * path.
 */
#include "host/linux/entry_arguments.h"

#include <QStringDecoder>

namespace oskelu::host {

QStringList collectEntryArguments(int argc, const char* const* argv) {
  QStringList out;
  if (!argv) return out;
  for (int i = 1; i < argc && argv[i]; ++i) {
    // A fresh decoder for each argument keeps one's error from marking the next; being stateless,
    // it counts a sequence cut off at the end as an error.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(argv[i]));
    out << (utf8.hasError() ? QString() : text);
  }
  return out;
}

}  // namespace oskelu::host
