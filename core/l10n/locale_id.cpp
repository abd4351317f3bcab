/*
 * Splits locale tags into language, script and country codes, joins them again, and maps
 * deprecated language codes to current ones. Parsing normalises letter case but doesn't replace
 * deprecated codes: "in_ID" keeps the language "in" until a caller passes it to
 * canonicalLanguageCode. The replacement table is matched in lower case, which is the form parsing
 * produces.
 */
#include "core/l10n/locale_id.h"

#include <algorithm>
#include <array>
#include <utility>

namespace oskelu::l10n {
namespace {

// Deprecated language subtags and their preferred values (IANA language subtag
// registry), the same replacements a platform locale type applies.
constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 78> kReplacements{{
    {u"aam", u"aas"}, {u"adp", u"dz"},  {u"aue", u"ktz"}, {u"ayx", u"nun"}, {u"bgm", u"bcg"},
    {u"bjd", u"drl"}, {u"ccq", u"rki"}, {u"cjr", u"mom"}, {u"cka", u"cmr"}, {u"cmk", u"xch"},
    {u"coy", u"pij"}, {u"cqu", u"quh"}, {u"drh", u"khk"}, {u"drw", u"prs"}, {u"gav", u"dev"},
    {u"gfx", u"vaj"}, {u"ggn", u"gvr"}, {u"gti", u"nyc"}, {u"guv", u"duz"}, {u"hrr", u"jal"},
    {u"ibi", u"opa"}, {u"ilw", u"gal"}, {u"in", u"id"},   {u"iw", u"he"},   {u"jeg", u"oyb"},
    {u"ji", u"yi"},   {u"jw", u"jv"},   {u"kgc", u"tdf"}, {u"kgh", u"kml"}, {u"koj", u"kwv"},
    {u"krm", u"bmf"}, {u"ktr", u"dtp"}, {u"kvs", u"gdj"}, {u"kwq", u"yam"}, {u"kxe", u"tvd"},
    {u"kzj", u"dtp"}, {u"kzt", u"dtp"}, {u"lii", u"raq"}, {u"lmm", u"rmx"}, {u"meg", u"cir"},
    {u"mo", u"ro"},   {u"mst", u"mry"}, {u"mwj", u"vaj"}, {u"myt", u"mry"}, {u"nad", u"xny"},
    {u"ncp", u"kdz"}, {u"nnx", u"ngv"}, {u"nts", u"pij"}, {u"oun", u"vaj"}, {u"pcr", u"adx"},
    {u"pmc", u"huw"}, {u"pmu", u"phr"}, {u"ppa", u"bfy"}, {u"ppr", u"lcq"}, {u"pry", u"prt"},
    {u"puz", u"pub"}, {u"sca", u"hle"}, {u"skk", u"oyb"}, {u"tdu", u"dtp"}, {u"thc", u"tpo"},
    {u"thx", u"oyb"}, {u"tie", u"ras"}, {u"tkk", u"twm"}, {u"tlw", u"weo"}, {u"tmp", u"tyj"},
    {u"tne", u"kak"}, {u"tnf", u"prs"}, {u"tsf", u"taj"}, {u"uok", u"ema"}, {u"xba", u"cax"},
    {u"xia", u"acn"}, {u"xkh", u"waw"}, {u"xsj", u"suj"}, {u"ybd", u"rki"}, {u"yma", u"lrr"},
    {u"ymt", u"mtm"}, {u"yos", u"zom"}, {u"yuu", u"yug"},
}};

// Accepts ASCII letters only, unlike QChar::isLetter. An empty view also passes, so callers test
// the size first.
bool isAlpha(QStringView s) {
  return std::all_of(s.begin(), s.end(), [](QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  });
}
bool isDigits(QStringView s) {
  return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

QString canonicalLanguageCode(QStringView code) {
  // Borrows the caller's characters without copying, which works because QChar has the layout of
  // char16_t.
  const std::u16string_view key(reinterpret_cast<const char16_t*>(code.data()),
                                static_cast<size_t>(code.size()));
  for (const auto& [from, to] : kReplacements) {
    // Only the whole code matches, case included, so "IN" or "in_ID" comes back unchanged. The
    // replacement isn't looked up again.
    if (from == key) return QString::fromUtf16(to.data(), static_cast<qsizetype>(to.size()));
  }
  return code.toString();
}

LocaleId LocaleId::parse(QStringView tag) {
  // The encoding and modifier must go before the split, or the hyphen in "UTF-8" would count as a
  // separator. "de_AT.UTF-8@euro" becomes "de_AT", and "C.UTF-8" becomes "C", which the test below
  // then recognises.
  const qsizetype cut = [&] {
    qsizetype i = 0;
    while (i < tag.size() && tag[i] != u'.' && tag[i] != u'@') ++i;
    return i;
  }();
  tag = tag.left(cut).trimmed();
  LocaleId id;
  if (tag.isEmpty() || tag == u"C" || tag == u"POSIX") return id;
  qsizetype start = 0;
  int part = 0;
  // Runs one step past the end so that the last subtag, which has no separator after it, is
  // handled too.
  for (qsizetype i = 0; i <= tag.size(); ++i) {
    if (i < tag.size() && tag[i] != u'_' && tag[i] != u'-') continue;
    const QStringView sub = tag.mid(start, i - start);
    start = i + 1;
    if (part++ == 0) {
      // The first subtag becomes the language whatever its length or characters; only its case is
      // changed.
      id.languageCode = sub.toString().toLower();
    } else if (sub.size() == 4 && isAlpha(sub) && id.scriptCode.isEmpty() && id.countryCode.isEmpty()) {
      // Four letters count as a script only before a country has been found. "zh-hant-tw" gives
      // "Hant" here and then "TW" below.
      id.scriptCode = sub.left(1).toString().toUpper() + sub.mid(1).toString().toLower();
    } else if (((sub.size() == 2 && isAlpha(sub)) || (sub.size() == 3 && isDigits(sub))) &&
               id.countryCode.isEmpty()) {
      // The first match wins. Three-digit regions such as "419" pass through toUpper unchanged.
      id.countryCode = sub.toString().toUpper();
    }
    // Variants and extensions do not affect which table is chosen.
  }
  return id;
}

QString LocaleId::toString() const {
  // Empty parts leave no separator behind, so a locale without a script reads "pt_BR".
  QString s = languageCode;
  if (!scriptCode.isEmpty()) s += u'_' + scriptCode;
  if (!countryCode.isEmpty()) s += u'_' + countryCode;
  return s;
}

}  // namespace oskelu::l10n
