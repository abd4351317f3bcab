/*
 * Serves code that needs texts without a QML engine. The stored preference or the system's first
 * language is reduced to a supported code, and currentL10n builds a new table from it that the
 * caller owns. The other helpers work on their arguments alone: group keys to labels, a language
 * to its direction, a time to digits.
 */
#include "core/l10n/text_helpers.h"

#include <QLocale>
#include <algorithm>
#include <QtGlobal>

#include "core/l10n/localizations.h"

namespace oskelu::l10n {

QString currentLanguageCode(const std::optional<QString>& storedLocale,
                            const QStringList& systemLocales) {
  LocaleId locale;
  if (storedLocale) {
    locale = LocaleId::fromLanguageCode(*storedLocale);
  } else if (!systemLocales.isEmpty()) {
    // Only the first entry counts: sv, de gives English here, while resolveShellLanguage would go
    // on to de. A stored but unsupported language also ends in English, without a look at this
    // list.
    locale = LocaleId::parse(systemLocales.first());
  }
  if (auto code = supportedLanguageFor(locale)) return code->toString();
  return kFallbackLanguage.toString();
}

std::unique_ptr<AppLocalizations> currentL10n(const std::optional<QString>& storedLocale,
                                              const QStringList& systemLocales) {
  return lookupAppLocalizations(
      LocaleId::fromLanguageCode(currentLanguageCode(storedLocale, systemLocales)));
}

std::unique_ptr<AppLocalizations> currentL10n(
    const std::function<std::optional<QString>()>& readStoredLocale) {
  return currentL10n(readStoredLocale(), systemPreferredLanguages());
}

QStringList systemPreferredLanguages() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
  // The raw list: QLocale::uiLanguages() inserts likely variants after each
  // entry, which would change which entry matches first.
  QString messages;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    messages = qEnvironmentVariable(name);
    // An empty variable counts as unset, so LC_ALL="" lets LC_MESSAGES or LANG decide.
    if (!messages.isEmpty()) break;
  }
  // Cuts the charset and the modifier: de_AT.UTF-8 and de_AT@euro both become de_AT.
  const QString bare = messages.section(u'.', 0, 0).section(u'@', 0, 0);
  // C.UTF-8 also ends here, and LANGUAGE is then ignored even when it is set.
  if (bare == u"C" || bare == u"POSIX") return {};
  QStringList out;
  // LANGUAGE lists preferences in order, but only counts when a locale is set.
  if (!messages.isEmpty()) {
    // LANGUAGE=de:en:de with LANG=de_AT.UTF-8 gives de, en, de_AT: repeats are dropped and the
    // locale itself comes last.
    for (const QString& entry : qEnvironmentVariable("LANGUAGE").split(u':', Qt::SkipEmptyParts)) {
      if (!out.contains(entry)) out.append(entry);
    }
  }
  if (!bare.isEmpty() && !out.contains(bare)) out.append(bare);
  return out;
#else
  return QLocale::system().uiLanguages();
#endif
}

QString groupLabel(const QString& key, const AppLocalizations& l10n) {
  if (key == u"__all__") return l10n.all();
  if (key == u"__favorites__") return l10n.favorites();
  if (key == u"__no_category__") return l10n.noCategory();
  return key;
}

QStringList groupLabels(const QStringList& keys, const AppLocalizations& l10n) {
  QStringList out;
  out.reserve(keys.size());
  for (const QString& key : keys) out.append(groupLabel(key, l10n));
  return out;
}

bool isRtlLocale(const LocaleId& locale) {
  const QString code = canonicalLanguageCode(locale.languageCode);
  // Of these four only ar is among kSupportedLocales; the others matter for locales that come from
  // elsewhere.
  return code == u"ar" || code == u"he" || code == u"fa" || code == u"ur";
}

QString formatPlaybackTime(std::chrono::microseconds t) {
  // Fractions are cut, not rounded, so 59.9 s shows as 00:59, and a negative time as 00:00. 3661 s
  // splits into 1, 1 and 1 and gives 1:01:01; hours are neither padded nor wrapped.
  const qint64 total = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(t).count());
  const qint64 h = total / 3600, m = (total / 60) % 60, s = total % 60;
  const QString mm = QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
  const QString ss = QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
  if (h == 0) return mm + u':' + ss;
  return QString::number(h) + u':' + mm + u':' + ss;
}

}  // namespace oskelu::l10n
