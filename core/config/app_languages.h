#pragma once
// The interface languages as the language pickers list them, each under its
// own name. Its order is the pickers' own, not that of the supported locales.
#include <array>

#include <QString>
#include <QStringView>

namespace oskelu::config {

struct AppLanguage {
  QStringView code;
  QStringView name;
};

inline constexpr std::array<AppLanguage, 16> kAppLanguages{{
    {u"en", u"English"},
    {u"pt", u"Portugu\u00eas"},
    {u"es", u"Espa\u00f1ol"},
    {u"fr", u"Fran\u00e7ais"},
    {u"de", u"Deutsch"},
    {u"it", u"Italiano"},
    {u"nl", u"Nederlands"},
    {u"pl", u"Polski"},
    {u"ru", u"\u0420\u0443\u0441\u0441\u043a\u0438\u0439"},
    {u"tr", u"T\u00fcrk\u00e7e"},
    {u"id", u"Bahasa Indonesia"},
    {u"hi", u"\u0939\u093f\u0928\u094d\u0926\u0940"},
    {u"ja", u"\u65e5\u672c\u8a9e"},
    {u"ko", u"\ud55c\uad6d\uc5b4"},
    {u"zh", u"\u4e2d\u6587"},
    {u"ar", u"\u0627\u0644\u0639\u0631\u0628\u064a\u0629"},
}};

inline const std::array<AppLanguage, 16>& appLanguages() { return kAppLanguages; }

// The name of the first entry whose code equals `code` exactly; any other code
// comes back unchanged.
QString languageNameFor(QStringView code);

}  // namespace oskelu::config
