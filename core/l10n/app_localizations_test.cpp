/*
 * Checks the message catalogue from two sides: the key metadata in detail::keyInfos and the texts
 * of the language tables. Many tests look up a table by language code and call its members, which
 * return finished texts with the arguments set in; rawText instead reads the stored text with
 * places such as {0} still open. One position per key ties these together: keyIndex finds it, and
 * it serves keyInfos, Table::texts and detail::invoke alike. Each test builds the tables it needs,
 * so the tests can run in any order. The last test covers how a QVariant double becomes a message
 * argument.
 */
#include "core/l10n/app_localizations.h"

#include <limits>
#include <memory>

#include <QRegularExpression>
#include <QSet>
#include <QVariant>

#include <gtest/gtest.h>

#include "core/l10n/l10n_arg.h"
#include "core/l10n/l10n_data.h"
#include "core/l10n/l10n_registry.h"
#include "core/l10n/localizations.h"
#include "core/l10n/qstring_printer_test_util.h"

using namespace oskelu::l10n;

namespace {

QString S(const char16_t* text) { return QString::fromUtf16(text); }

// Each call builds a new table that the caller owns; a call chained on the temporary is fine
// because the members' results outlive it as strings.
std::unique_ptr<AppLocalizations> table(const char* code) {
  return lookupAppLocalizations(LocaleId::fromLanguageCode(QString::fromLatin1(code)));
}

int keyIndex(const char* key) {
  const auto& infos = detail::keyInfos();
  for (size_t i = 0; i < infos.size(); ++i) {
    if (qstrcmp(infos[i].key, key) == 0) return static_cast<int>(i);
  }
  ADD_FAILURE() << "no key " << key;
  return -1;
}

// Gives the text as stored, before any argument is set in, so a test can see which place stands
// where.
QString rawText(const char* lang, const char* key) {
  const detail::Table* t = detail::tableForLanguage(QString::fromLatin1(lang));
  return detail::plain(t->texts[keyIndex(key)]);
}

TEST(MessageKeys, CountsAndKindsMatchTheCatalogue) {
  const auto& infos = detail::keyInfos();
  ASSERT_EQ(infos.size(), 440u);
  EXPECT_EQ(kMessageKeyCount, 440);
  // types holds one character per parameter, so its length is the key's parameter count. arity has
  // slots for 0 to 3 parameters, and the types counter is indexed by the character itself.
  int plain = 0, arity[4] = {}, types[128] = {};
  QSet<QString> names;
  for (const auto& k : infos) {
    const int n = static_cast<int>(qstrlen(k.types));
    plain += n == 0;
    ++arity[n];
    for (const char* t = k.types; *t; ++t) ++types[static_cast<int>(*t)];
    names.insert(QString::fromLatin1(k.key));
  }
  // A set as large as the list shows that no key name occurs twice.
  EXPECT_EQ(names.size(), 440);
  // The figures must agree with each other when keys are added: 378 + 54 + 5 + 3 = 440 keys, and
  // 54·1 + 5·2 + 3·3 = 73 parameters, which equals 36 + 27 + 10 by type.
  EXPECT_EQ(plain, 378);
  EXPECT_EQ(arity[1], 54);
  EXPECT_EQ(arity[2], 5);
  EXPECT_EQ(arity[3], 3);
  EXPECT_EQ(types['S'], 36);
  EXPECT_EQ(types['i'], 27);
  EXPECT_EQ(types['O'], 10);
}

// delete and register are reserved words in C++, so only the member name takes the underscore; the
// key used for searching stays "delete".
TEST(MessageKeys, KeywordKeysGetATrailingUnderscore) {
  const auto en = table("en");
  EXPECT_EQ(en->delete_(), u"Delete");
  EXPECT_EQ(en->register_(), u"Register");
  EXPECT_STREQ(detail::keyInfos()[keyIndex("delete")].member, "delete_");
}

// Every key of every table: plain texts are not empty; each parameter value is
// set in exactly once and taken literally, whatever it holds.
TEST(MessageKeys, EveryKeyResolvesInEveryTable) {
  const auto& infos = detail::keyInfos();
  for (QStringView code : kSupportedLocales) {
    const auto l = lookupAppLocalizations(LocaleId::fromLanguageCode(code.toString()));
    for (size_t i = 0; i < infos.size(); ++i) {
      const auto& k = infos[i];
      std::vector<L10nArg> args;
      QStringList sentinels;
      for (int j = 0; k.types[j]; ++j) {
        if (k.types[j] == 'i') {
          // Adding j gives each integer parameter its own value, 900000001 for the first and
          // 900000002 for the second, so swapped or repeated places can be told apart and ordinary
          // digits in a text do not match.
          args.emplace_back(qint64(900000001 + j));
          sentinels << QString::number(900000001 + j);
        } else {
          // The first arg call replaces both %1 markers with the type and the second fills %2 with
          // the position: type S at position 0 gives ⟦S0⟧{1}S. The {1} left inside is deliberate
          // bait: if set-in values were scanned again, a later argument would replace it and the
          // value would no longer be found whole.
          const QString s = QStringLiteral("\u27e6%1%2\u27e7{1}%1").arg(QChar(k.types[j])).arg(j);
          args.emplace_back(s);
          sentinels << s;
        }
      }
      const QString text = detail::invoke(*l, static_cast<int>(i), args);
      SCOPED_TRACE(code.toString().toStdString() + " " + k.key);
      EXPECT_FALSE(text.trimmed().isEmpty());
      QString rest = text;
      for (const QString& s : sentinels) {
        // Zero would mean a translation lost the parameter, two that it repeats it.
        EXPECT_EQ(text.count(s), 1) << text.toStdString();
        rest.remove(s);
      }
      // The values have to be removed before this check, since the text ones contain {1}
      // themselves. Whatever still looks like {digit} is then a place in the translation that no
      // argument filled.
      EXPECT_FALSE(rest.contains(QRegularExpression(QStringLiteral("\\{\\d\\}")))) << text.toStdString();
    }
  }
}

TEST(MessageKeys, SharedTextsInEnglish) {
  const auto en = table("en");
  EXPECT_EQ(en->back(), u"Back");
  EXPECT_EQ(en->closeLabel(), u"Close");
  EXPECT_EQ(en->tryAgain(), u"Try again");
  EXPECT_EQ(en->noCategory(), u"No category");
  EXPECT_EQ(en->noRecordings(),
            u"No recordings.\nIn the player, open the action bar (\u2190/\u2192) and choose Record.");
  EXPECT_EQ(en->adultContentPlaylistPrompt(),
            u"Your playlist contains adult content (+18).\n\nDo you want to set a password to protect "
            u"this content?");
  EXPECT_EQ(en->tvKeyboardHint(), u"Back cancels \u2022 \u2713 confirms \u2022 \u21e7 2\u00d7 caps lock");
  EXPECT_EQ(en->searchAllHint(), u"Search channels, movies and series\u2026");
}

TEST(MessageKeys, ParametersAreSetInWithoutPluralsOrGrouping) {
  const auto en = table("en");
  EXPECT_EQ(en->channelCount(0), u"0 channels");
  // One channel still reads "1 channels": the count is set into a fixed text, with no singular
  // form chosen.
  EXPECT_EQ(en->channelCount(1), u"1 channels");
  EXPECT_EQ(en->channelCount(-5), u"-5 channels");
  // Seven digits show that no thousands separator is put in.
  EXPECT_EQ(en->recordingNotWriting(1234567), u"the player is not writing (1234567 bytes in 8s)");
  EXPECT_EQ(en->favoritesTab(0), u"Favorites (0)");
  EXPECT_EQ(en->removeListConfirm(S(u"My TV")), u"Remove \"My TV\"?");
  EXPECT_EQ(en->playlistUpdated(S(u"News")), u"Playlist \"News\" updated");
  EXPECT_EQ(en->sleepTimerRemaining(0 + 1), u"Sleep timer \u2014 1 min left");
  EXPECT_EQ(en->catchupInfo(S(u"BBC"), S(u"20:00"), S(u"21:00")),
            u"BBC \u2022 20:00\u201321:00\nThis program already aired.");
  // Object parameters take any value by its plain text form.
  EXPECT_EQ(en->channelNumberNotFound(42), u"Channel 42 not found");
  EXPECT_EQ(en->minutesCount(1.5), u"1.5 minutes");
  EXPECT_EQ(en->recordingNow(u"News 24"), u"Recording: News 24");
  // A value that looks like a place or a format marker is not read again.
  EXPECT_EQ(en->duplicatePlaylistBody(S(u"{0}%1{1}")),
            u"You already have a list with this URL/username: \"{0}%1{1}\". Add it anyway?");
}

TEST(MessageKeys, NumbersUseAsciiDigitsInEveryLanguage) {
  for (const char* code : {"ar", "hi", "ja", "zh", "ru"}) {
    // Arabic and Hindi have digits of their own, so locale-aware number formatting could turn
    // 1234567 into other characters.
    const QString text = table(code)->channelNumberNotFound(1234567);
    EXPECT_TRUE(text.contains(u"1234567")) << code;
    // The minus sign must also stay the ASCII one and sit directly before its digit.
    EXPECT_EQ(table(code)->episodeCode(-2, 5).count(u"-2"), 1) << code;
  }
}

TEST(MessageKeys, ImportSummaryJoinsTheSuffixWithoutAddingSpaces) {
  const auto en = table("en");
  // The suffix stands directly against the text before it and brings its own leading space. An
  // empty one therefore gives "(with EPG), 5" with no stray gap, while the next case gives "(with
  // EPG) (1 already existed), 5".
  EXPECT_EQ(en->importSummaryMsg(2, QString(), 5),
            u"2 playlist(s) (with EPG), 5 favorite(s) applied (the rest apply when the list loads), groups, "
            u"order and preferences");
  EXPECT_EQ(en->importSummaryMsg(2, en->alreadyExistedSuffix(1), 5),
            u"2 playlist(s) (with EPG) (1 already existed), 5 favorite(s) applied (the rest apply when the "
            u"list loads), groups, order and preferences");
  // These outer spaces belong to the texts, so trimming a translation would change how it joins
  // its neighbour.
  EXPECT_TRUE(en->upNext().endsWith(u' '));
  EXPECT_TRUE(en->emailNotVerifiedSuffix().startsWith(u"  \u2022  "));
}

TEST(MessageKeys, PlacesFollowEachLanguagesOrder) {
  const QString ja = table("ja")->recordingFailedMsg(512, 30, QString());
  ASSERT_GE(ja.indexOf(u"512"), 0);
  // The Japanese text puts {1}, the seconds, before {0}, the kilobytes. The 30 passed second thus
  // comes out ahead of the 512 passed first.
  EXPECT_LT(ja.indexOf(u"30"), ja.indexOf(u"512"));
  EXPECT_EQ(table("en")->recordingFailedMsg(1, 12, QString()),
            u"Recording failed (1KB in 12s). Likely: account connection limit or incompatible stream.");
  EXPECT_TRUE(table("en")->recordingFailedMsg(1, 12, S(u" \u2014 stopped"))
                  .startsWith(u"Recording failed (1KB in 12s) \u2014 stopped. Likely"));
  EXPECT_EQ(table("en")->episodeCode(2, 5), u"S2E5");
  // Spanish and Portuguese write the season as T rather than S; the numbers keep their places.
  EXPECT_EQ(table("es")->episodeCode(2, 5), u"T2E5");
  EXPECT_EQ(table("pt")->episodeCode(2, 5), u"T2E5");
  EXPECT_EQ(table("de")->episodeCode(2, 5), u"S2E5");
}

TEST(MessageKeys, TextsFixedForEveryLanguage) {
  for (QStringView code : kSupportedLocales) {
    const auto l = lookupAppLocalizations(LocaleId::fromLanguageCode(code.toString()));
    SCOPED_TRACE(code.toString().toStdString());
    EXPECT_EQ(l->epgSection(), u"EPG");
    // Two separate keys that must carry the same wording, so a change to one translation has to be
    // made to both.
    EXPECT_EQ(l->orSeparator(), l->orDividerTv());
    EXPECT_TRUE(l->onboardWelcomeTitle().contains(u"Oskelu"));
    EXPECT_TRUE(l->onboardWelcomeBody().contains(u"Oskelu"));
    EXPECT_TRUE(l->notAOskeluBackup().contains(u"Oskelu"));
    EXPECT_TRUE(l->emailNotVerifiedSuffix().startsWith(u"  \u2022  "));
    // Shows that the lookup found the language asked for and did not fall back to another table.
    EXPECT_EQ(l->localeName(), code);
  }
}

// One language's expected texts; apart from lang, each field bears the name of the key whose
// stored text it holds.
struct LanguageRow {
  const char* lang;
  const char16_t* channelNumberNotFound;
  const char16_t* episodeCode;
  const char16_t* onboardWelcomeTitle;
  const char16_t* favoriteAction;
  const char16_t* recordingFailedMsg;
};

// Rows given word for word for all sixteen languages.
TEST(MessageKeys, GivenRowsInAllLanguagesAreExact) {
  // These are stored texts, so the places are part of what is compared. Japanese, Korean and
  // Chinese put {1} before {0} in the recording message, and {2} touches the text before it
  // because the suffix supplies its own space.
  const LanguageRow rows[] = {
        {"ar", u"لم يُعثر على القناة {0}", u"S{0}E{1}", u"مرحبًا بك في Oskelu", u"إضافة للمفضلة", u"فشل التسجيل ({0}KB خلال {1}ث){2}. على الأرجح: حد اتصالات الحساب أو بث غير متوافق."},
        {"de", u"Kanal {0} nicht gefunden", u"S{0}E{1}", u"Willkommen bei Oskelu", u"Favorisieren", u"Aufnahme fehlgeschlagen ({0}KB in {1}s){2}. Wahrscheinlich: Verbindungslimit des Kontos oder inkompatibler Stream."},
        {"en", u"Channel {0} not found", u"S{0}E{1}", u"Welcome to Oskelu", u"Favorite", u"Recording failed ({0}KB in {1}s){2}. Likely: account connection limit or incompatible stream."},
        {"es", u"No se encontró el canal {0}", u"T{0}E{1}", u"Bienvenido a Oskelu", u"Marcar favorito", u"La grabación falló ({0}KB en {1}s){2}. Probable: límite de conexiones de la cuenta o stream incompatible."},
        {"fr", u"Chaîne {0} introuvable", u"S{0}E{1}", u"Bienvenue sur Oskelu", u"Ajouter aux favoris", u"Échec de l'enregistrement ({0}Ko en {1}s){2}. Probable : limite de connexions du compte ou flux incompatible."},
        {"hi", u"चैनल {0} नहीं मिला", u"S{0}E{1}", u"Oskelu में आपका स्वागत है", u"पसंदीदा बनाएँ", u"रिकॉर्डिंग विफल ({0}KB, {1}से में){2}। संभावित: खाते की कनेक्शन सीमा या असंगत स्ट्रीम।"},
        {"id", u"Saluran {0} tidak ditemukan", u"S{0}E{1}", u"Selamat datang di Oskelu", u"Favoritkan", u"Perekaman gagal ({0}KB dalam {1}dtk){2}. Kemungkinan: batas koneksi akun atau stream tidak kompatibel."},
        {"it", u"Canale {0} non trovato", u"S{0}E{1}", u"Benvenuto su Oskelu", u"Aggiungi ai preferiti", u"Registrazione non riuscita ({0}KB in {1}s){2}. Probabile: limite di connessioni dell'account o stream incompatibile."},
        {"ja", u"チャンネル{0}が見つかりません", u"S{0}E{1}", u"Oskelu へようこそ", u"お気に入りに追加", u"録画に失敗しました（{1}秒で{0}KB）{2}。原因の可能性: アカウントの接続数制限または非対応のストリーム。"},
        {"ko", u"채널 {0}을(를) 찾을 수 없습니다", u"S{0}E{1}", u"Oskelu에 오신 것을 환영합니다", u"즐겨찾기", u"녹화 실패 ({1}초 동안 {0}KB){2}. 원인 추정: 계정 연결 제한 또는 호환되지 않는 스트림."},
        {"nl", u"Kanaal {0} niet gevonden", u"S{0}E{1}", u"Welkom bij Oskelu", u"Favoriet maken", u"Opname mislukt ({0}KB in {1}s){2}. Waarschijnlijk: verbindingslimiet van het account of incompatibele stream."},
        {"pl", u"Nie znaleziono kanału {0}", u"S{0}E{1}", u"Witamy w Oskelu", u"Dodaj do ulubionych", u"Nagrywanie nie powiodło się ({0}KB w {1}s){2}. Prawdopodobnie: limit połączeń konta lub niekompatybilny strumień."},
        {"pt", u"Canal {0} não encontrado", u"T{0}E{1}", u"Bem-vindo ao Oskelu", u"Favoritar", u"Gravação falhou ({0}KB em {1}s){2}. Provável: limite de conexões da conta ou stream incompatível."},
        {"ru", u"Канал {0} не найден", u"S{0}E{1}", u"Добро пожаловать в Oskelu", u"В избранное", u"Ошибка записи ({0}КБ за {1}с){2}. Вероятно: лимит подключений аккаунта или несовместимый поток."},
        {"tr", u"{0} numaralı kanal bulunamadı", u"S{0}E{1}", u"Oskelu'ya hoş geldiniz", u"Favorilere ekle", u"Kayıt başarısız oldu ({0}KB / {1}sn){2}. Olası neden: hesabın bağlantı sınırı veya uyumsuz akış."},
        {"zh", u"未找到频道 {0}", u"S{0}E{1}", u"欢迎使用 Oskelu", u"收藏", u"录制失败（{1}秒内 {0}KB）{2}。可能原因：账户连接数限制或流不兼容。"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.lang);
    // EXPECT rather than ASSERT lets a mismatch be reported, with its language from the trace,
    // while the remaining keys and rows are still checked.
    EXPECT_EQ(rawText(r.lang, "channelNumberNotFound"), r.channelNumberNotFound);
    EXPECT_EQ(rawText(r.lang, "episodeCode"), r.episodeCode);
    EXPECT_EQ(rawText(r.lang, "onboardWelcomeTitle"), r.onboardWelcomeTitle);
    EXPECT_EQ(rawText(r.lang, "favoriteAction"), r.favoriteAction);
    EXPECT_EQ(rawText(r.lang, "recordingFailedMsg"), r.recordingFailedMsg);
  }
}

TEST(Lookup, EveryLookupMakesANewTableWithEqualTexts) {
  const auto a = table("de");
  const auto b = table("de");
  // Both tables are alive here, so differing addresses prove two objects and not one reused
  // allocation.
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->favoriteAction(), b->favoriteAction());
  EXPECT_EQ(a->favoriteAction(), u"Favorisieren");
  // The texts alone would not show the concrete class, so the German type is checked too.
  EXPECT_NE(dynamic_cast<const AppLocalizationsDe*>(a.get()), nullptr);
}

}  // namespace

namespace {

// Numbers from QML arrive as doubles; ones an integer cannot hold keep their real form.
TEST(L10nArgFromQml, NumbersOutsideTheIntegerRangeKeepTheirRealForm) {
  // 2^63 is one more than the largest qint64 and is exact as a double, which makes it the first
  // value too large. Its negative is the smallest qint64 and still fits, so the two bounds are not
  // symmetric: -2^63 prints all its digits, 2^63 prints in exponent form.
  constexpr double kTwoTo63 = 9223372036854775808.0;
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {3.0, "3"},
      {-0.0, "0"},
      {2.5, "2.5"},
      {9007199254740992.0, "9007199254740992"},
      {-kTwoTo63, "-9223372036854775808"},
      {kTwoTo63, "9.223372036854776e+18"},
      {1e300, "1e+300"},
      {-1e300, "-1e+300"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  // Whole values in range print as integers, so 3.0 gives "3" and -0.0 loses its sign, while 2.5
  // keeps its fraction. Infinity and NaN have no integer value, and converting them to one is
  // undefined in C++, so they must be told apart before any cast.
  for (const auto& c : cases) {
    EXPECT_EQ(L10nArg(QVariant(c.value)).text(), QString::fromLatin1(c.text)) << c.text;
  }
  // A whole double must also be readable as an integer, not just print like one.
  EXPECT_EQ(L10nArg(QVariant(42.0)).integer(), 42);
}

}  // namespace
