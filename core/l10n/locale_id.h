#pragma once
// A locale as language, script and country codes. Only the canonical language
// code ever takes part in a comparison.
#include <QString>
#include <QStringView>

namespace oskelu::l10n {

struct LocaleId {
  QString languageCode;
  QString scriptCode;
  QString countryCode;

  // A locale made of this text alone as its language code: a stored "pt_BR"
  // stays the language "pt_BR" and so matches no supported language.
  static LocaleId fromLanguageCode(QString code) { return {std::move(code), {}, {}}; }
  // A tag such as "pt_BR", "zh-Hant-TW" or an environment value "de_AT.UTF-8@euro".
  // "C" and "POSIX" give an empty language.
  static LocaleId parse(QStringView tag);

  // Underscore-separated form: "zh_Hant_TW".
  QString toString() const;
  bool operator==(const LocaleId&) const = default;
};

// The language code with a deprecated code replaced by its successor
// ("in" -> "id", "iw" -> "he", ...); any other code comes back unchanged.
QString canonicalLanguageCode(QStringView code);

}  // namespace oskelu::l10n
