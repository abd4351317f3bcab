#pragma once
// Storage of the generated tables and the one formatting routine they share.
#include <initializer_list>

#include <QString>

namespace oskelu::l10n::detail {

struct Text {
  const char16_t* data;
  qsizetype size;
};

struct Table {
  const char* code;
  const Text* texts;  // one per key, in template order
};

// Texts are static, so the returned string shares them without copying.
inline QString plain(Text t) {
  return QString::fromRawData(reinterpret_cast<const QChar*>(t.data), t.size);
}

// One pass over the pattern: each {n} becomes args[n]; the inserted texts are
// never scanned again, so a value holding "{1}" or "%1" goes in unchanged.
QString format(Text pattern, std::initializer_list<QString> args);

}  // namespace oskelu::l10n::detail
