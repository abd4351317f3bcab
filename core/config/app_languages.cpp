/*
 * Finds a language's own name by a linear, case-sensitive scan of the picker table.
 */
#include "core/config/app_languages.h"

namespace oskelu::config {

QString languageNameFor(QStringView code) {
  for (const AppLanguage& language : kAppLanguages) {
    if (language.code == code) return language.name.toString();
  }
  return code.toString();
}

}  // namespace oskelu::config
