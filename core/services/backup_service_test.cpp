/*
 * Drives the backup through whole round trips: seed() fills a Home's stores, exportJson turns them
 * into text, importJson applies a text to the same or another Home, and the checks read the stores
 * back. The asynchronous calls go through runTask, so a step has finished before the next one
 * reads its result. Tests of rejected input use the export as a snapshot: equal text before and
 * after means that nothing the document carries has changed. Messages are localised, so several
 * tests set appLocale before they compare texts. The rules for order placing, identity and restore
 * keys are called directly, without stores.
 */
#include "core/services/backup_service.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/l10n/text_helpers.h"
#include "core/services/backup_test_support.h"
#include "core/services/secret_store.h"
#include "core/services/secure_store.h"
#include "testing/run_task.h"

namespace oskelu::core {
namespace {

using testing_support::runTask;
using test::Home;
using Json = nlohmann::ordered_json;

// One-digit fields show the zero padding: 7 ms has to appear as ".007" in exportedAt, and the
// month and day as "03-07" in the file name.
const QDateTime kNow(QDate(2024, 3, 7), QTime(9, 5, 6, 7));

// Two playlists, favourites, their order, group preferences, the seven preferences and a PIN.
void seed(Home& h) {
  // p1 has no user or password and p2 has both, so the export shows nulls as well as values. The
  // slash in p2's password has to be percent-encoded inside a stream address.
  runTask(h.stores.playlists->putAll(
      {{"p1", std::make_shared<IptvPlaylist>("p1", "News", IptvPlaylistType::m3u, "http://h/list.m3u")},
       {"p2", std::make_shared<IptvPlaylist>("p2", "Server", IptvPlaylistType::xtream, "http://x:8080", "ann", "pw/1")}}));
  runTask(h.stores.channels->putAll(
      {{"p1_a", std::make_shared<Channel>("p1_a", "Alpha", "http://h/a.ts", "p1", std::nullopt, std::nullopt, std::nullopt, true)},
       {"p1_b", std::make_shared<Channel>("p1_b", "Beta", "http://h/b.ts", "p1")},
       {"p2_7", std::make_shared<Channel>("p2_7", "Seven", "http://x:8080/live/ann/pw%2F1/7.ts", "p2", std::nullopt,
                                          std::nullopt, std::nullopt, true)}}));
  auto& p = *h.stores.prefs;
  // "gone" has no stored channel. The order also puts p2's channel before p1's, the reverse of the
  // playlists' order, so an order rebuilt from the favourites by playlist would not match.
  runTask(p.setStringList("favorite_custom_order", {"p2_7", "gone", "p1_a"}));
  // p1 gets only hidden groups and p2 only a group order, so the export must leave out the half
  // that is not set.
  runTask(p.setStringList("hidden_groups_p1", {"Adult"}));
  runTask(p.setStringList("group_order_p2", {"__favorites__", "Sports"}));
  // As a number this is 4279592384, above the 32-bit signed limit of 2147483647, so it has to
  // travel as a 64-bit integer.
  runTask(p.setInt("themeColor", 0xFF1565C0));
  runTask(p.setInt("brightness", 1));
  runTask(p.setString("tv_resize_mode", "fit"));
  runTask(p.setString("active_playlist_id", "p2"));
  runTask(p.setBool("parental_setup_done", true));
  runTask(p.setInt("channel_sort_order", 4));
  // Sets the language of the messages; the document does not carry it, so a Home that imports
  // needs its own.
  runTask(p.setString("appLocale", "en"));
  // The guide address is kept in the secret store under the playlist's id, not in the playlist,
  // and the export joins the two as epgUrl.
  runTask(SecureStore::writeEpgUrl(h.secrets, "p1", "http://h/guide.xml"));
  runTask(SecureStore::writePin(h.secrets, "4321"));
}

TEST(Backup, ExportWritesTheVersionTwoDocumentInItsOrder) {
  Home h;
  seed(h);
  const QString text = runTask(BackupService::exportJson(h.stores, kNow));
  // Json is nlohmann's ordered variant, which keeps members as written. The default one sorts them
  // by name, and the order check below would then say nothing about the export.
  const Json doc = Json::parse(text.toStdString());
  std::vector<std::string> members;
  for (auto it = doc.begin(); it != doc.end(); ++it) members.push_back(it.key());
  EXPECT_EQ(members, (std::vector<std::string>{"app", "version", "exportedAt", "playlists", "favorites",
                                               "favoriteOrder", "groupPrefs", "prefs", "parentalPin"}));
  // Checked on the raw text, since parsing drops the indentation.
  EXPECT_TRUE(text.startsWith("{\n  \"app\": \"oskelu\",\n  \"version\": 2,\n  \"exportedAt\": \"2024-03-07T09:05:06.007\""));
  // A playlist without a guide address still has the epgUrl member, as null.
  EXPECT_EQ(doc["playlists"][1].dump(),
            R"({"id":"p2","name":"Server","type":"xtream","url":"http://x:8080","username":"ann","password":"pw/1","epgUrl":null})");
  EXPECT_EQ(doc["playlists"][0]["epgUrl"], "http://h/guide.xml");
  EXPECT_EQ(doc["playlists"][0]["username"], nullptr);
  // Keys hold no credentials; the order skips ids without a channel.
  EXPECT_EQ(doc["favorites"].dump(), R"({"p1":["Alpha|http://h/a.ts"],"p2":["Seven|http://x:8080/live/7.ts"]})");
  // Places are written as favourite keys, not channel ids, so they can be matched again after a
  // reload. The three stored ids give two entries because "gone" has no key.
  EXPECT_EQ(doc["favoriteOrder"].dump(), R"(["Seven|http://x:8080/live/7.ts","Alpha|http://h/a.ts"])");
  EXPECT_EQ(doc["groupPrefs"]["p1"].dump(), R"({"hidden":["Adult"]})");
  EXPECT_EQ(doc["groupPrefs"]["p2"].dump(), R"({"order":["__favorites__","Sports"]})");
  // tv_buffer_profile is not set by seed() and so is absent: a preference without a value is left
  // out, not written as null.
  EXPECT_EQ(doc["prefs"].dump(),
            R"({"themeColor":4279592384,"brightness":1,"tv_resize_mode":"fit","active_playlist_id":"p2","parental_setup_done":true,"channel_sort_order":4})");
  EXPECT_EQ(doc["parentalPin"], "4321");
}

TEST(Backup, ImportIntoAFreshHomeRestoresEverything) {
  Home from;
  seed(from);
  const QString text = runTask(BackupService::exportJson(from.stores, kNow));

  Home to;
  runTask(to.stores.prefs->setString("appLocale", "en"));
  const QString summary = runTask(BackupService::importJson(to.stores, text));
  // No favourite counts as applied, because this Home has no channels yet for the keys to match.
  EXPECT_EQ(summary, "2 playlist(s) (with EPG), 0 favorite(s) applied (the rest apply when the list loads), groups, order and preferences");
  EXPECT_EQ(to.playlistIds(), (QStringList{"p1", "p2"}));
  const auto p2 = *to.stores.playlists->get("p2");
  EXPECT_EQ(p2->password, "pw/1");
  EXPECT_EQ(p2->lastUpdated.toMSecsSinceEpoch(), 0) << "due for a reload";
  EXPECT_EQ(runTask(SecureStore::readEpgUrl(to.secrets, "p1")), "http://h/guide.xml");
  EXPECT_EQ(runTask(SecureStore::readPin(to.secrets)), "4321");
  auto& p = *to.stores.prefs;
  // The keys wait here, one list for each playlist, until its channels are stored.
  EXPECT_EQ(p.getStringList("restored_favs_p2"), QStringList{"Seven|http://x:8080/live/7.ts"});
  EXPECT_EQ(p.getStringList("hidden_groups_p1"), QStringList{"Adult"});
  EXPECT_EQ(p.getStringList("group_order_p2"), (QStringList{"__favorites__", "Sports"}));
  EXPECT_EQ(p.getInt("themeColor"), 0xFF1565C0);
  EXPECT_EQ(p.getBool("parental_setup_done"), true);
  EXPECT_EQ(p.getString("active_playlist_id"), "p2");
  // No channel is stored yet: the order waits for them, as the favourites do, and the
  // guide address waits for its playlist's load to tell whether the user typed it.
  EXPECT_EQ(p.getStringList("favorite_custom_order"), QStringList{});
  EXPECT_EQ(p.getStringList("restored_fav_order"),
            (QStringList{"key:Seven|http://x:8080/live/7.ts", "key:Alpha|http://h/a.ts"}));
  EXPECT_EQ(p.getBool("epg_url_restored_p1"), true);
  EXPECT_FALSE(p.contains("epg_url_restored_p2")) << "it has no guide address";

  // Back into the first home: the same ids, and the favourites are counted.
  runTask(from.stores.prefs->setBool("epg_url_typed_p1", true));
  // This Home still has its channels, so both keys find one at once and the count is 2 where the
  // fresh Home gave 0.
  EXPECT_EQ(runTask(BackupService::importJson(from.stores, text)),
            "2 playlist(s) (with EPG), 2 favorite(s) applied (the rest apply when the list loads), groups, order and preferences");
  EXPECT_EQ(from.favoriteIds(), (QStringList{"p1_a", "p2_7"}));
  // The stored order was p2_7, gone, p1_a; the document's order replaces it, so the id without a
  // channel disappears.
  EXPECT_EQ(from.stores.prefs->getStringList("favorite_custom_order"), (QStringList{"p2_7", "p1_a"}));
  EXPECT_FALSE(from.stores.prefs->contains("restored_fav_order")) << "nothing waits";
  EXPECT_FALSE(from.stores.prefs->contains("epg_url_typed_p1")) << "the next load judges the address again";
}

// A restored order's waiting keys take their places as their channels are stored: after
// the nearest placed entry before them, else before the nearest after them, else at the
// end; a place the user gave meanwhile stays.
TEST(Backup, AWaitingOrderPlacesEachChannelBesideItsNeighboursOfTheBackup) {
  // Entries with "id:" are anchors and those with "key:" still wait. An anchor helps only while
  // its id is in the current order.
  const QStringList waiting{"key:a", "id:b", "key:c", "key:d", "id:e", "key:f"};
  const struct {
    const char* what;
    QStringList order;
    QHash<QString, QString> found;  // key -> id
    QStringList wantOrder, wantEntries;
  } cases[] = {
      {"nothing found", {"b", "e"}, {}, {"b", "e"}, waiting},
      {"after the one before, before the one after, in the backup's order",
       {"b", "e"},
       {{"a", "A"}, {"c", "C"}, {"d", "D"}, {"f", "F"}},
       {"A", "b", "C", "D", "e", "F"},
       {"id:A", "id:b", "id:C", "id:D", "id:e", "id:F"}},
      {"the user's own order between loads stays", {"e", "x", "b"}, {{"c", "C"}}, {"e", "x", "b", "C"},
       {"key:a", "id:b", "id:C", "key:d", "id:e", "key:f"}},
      {"no neighbour placed: at the end", {"x"}, {{"f", "F"}, {"a", "A"}}, {"x", "A", "F"},
       {"id:A", "id:b", "key:c", "key:d", "id:e", "id:F"}},
      {"a channel the order holds already keeps its place", {"C", "b", "e"}, {{"c", "C"}}, {"C", "b", "e"},
       {"key:a", "id:b", "id:C", "key:d", "id:e", "key:f"}},
  };
  for (const auto& c : cases) {
    // In the second case a has nothing placed before it and goes before b; c follows b, d follows
    // the C just placed, and f follows e, giving A b C D e F. In the fourth, b and e are not in
    // the order, so A goes to the end after x, and F then follows A. Waiting keys are taken in the
    // backup's order, whatever the order of the hash.
    const auto [order, entries] = BackupService::placeRestoredOrder(waiting, c.order, c.found);
    EXPECT_EQ(order, c.wantOrder) << c.what;
    // The list keeps its length and sequence; a key that was found only turns into "id:" with its
    // channel id. Later loads can then use it as an anchor.
    EXPECT_EQ(entries, c.wantEntries) << c.what;
  }
}

TEST(Backup, ImportMergesByIdentityAndPurgesWhatTheDocumentLacks) {
  testing_support::TempDir caches;
  // The purge deletes cache files, so the cache is pointed at a temporary folder first.
  ContentCache::configure(caches.path(), nullptr);
  Home h;
  seed(h);
  // The same M3U source under another id (the URL with a space around it) and a playlist
  // the document does not hold.
  runTask(h.stores.playlists->putAll(
      {{"local", std::make_shared<IptvPlaylist>("local", "Mine", IptvPlaylistType::m3u, " http://h/other.m3u ")},
       {"old", std::make_shared<IptvPlaylist>("old", "Old", IptvPlaylistType::m3u, "http://old")}}));
  // From here "old" gets one item in each place a purge has to empty: channels, preferences,
  // secret store and file cache.
  runTask(h.stores.channels->put("old_1", std::make_shared<Channel>("old_1", "O", "http://old/1", "old")));
  runTask(h.stores.prefs->setStringList("hidden_groups_old", {"x"}));
  runTask(h.stores.prefs->setString("appLocale", "en"));
  runTask(SecureStore::writeEpgUrl(h.secrets, "old", "http://old/guide"));
  runTask(ContentCache::write<QString>("vod_old", {"film"}, [](const QString& s) { return Json(s.toStdString()); }));
  // Must hold before the import; otherwise the file's absence at the end would not show that the
  // purge removed it.
  ASSERT_TRUE(QFile::exists(ContentCache::_file("vod_old")));

  const QString doc = R"({"app":"oskelu","playlists":[
      {"id":"b1","name":"Theirs","type":"m3u","url":"http://h/other.m3u","username":null},
      {"id":"p1","name":"News","type":"m3u","url":"http://h/list.m3u"},
      {"id":"p2","name":"Server","type":"xtream","url":"http://x:8080","username":"ann","password":"new-pw"}],
    "favorites":{"b1":[],"p2":["Seven|http://x:8080/live/7.ts"]},
    "groupPrefs":{"b1":{"order":["Sem categoria"]}}})";
  const QString summary = runTask(BackupService::importJson(h.stores, doc));
  // The count covers b1, which matched a playlist under another id; p1 and p2, present under their
  // own ids, are not in it.
  EXPECT_TRUE(summary.contains("(1 already existed)")) << summary.toStdString();
  EXPECT_EQ(h.playlistIds(), (QStringList{"local", "p1", "p2"}));
  EXPECT_EQ((*h.stores.playlists->get("local"))->name, "Mine") << "the local playlist stays as it was";
  // The group order given for b1 is stored under the local id, and the Portuguese label for
  // channels without a category becomes the language-independent marker.
  EXPECT_EQ(h.stores.prefs->getStringList("group_order_local"), QStringList{"__no_category__"});
  // A changed password keeps the favourite; p1 has none in the document now.
  EXPECT_EQ(h.favoriteIds(), QStringList{"p2_7"});
  // Everything of the purged playlist is gone.
  EXPECT_FALSE(h.stores.channels->get("old_1"));
  EXPECT_FALSE(h.stores.prefs->contains("hidden_groups_old"));
  // p1 itself stays, but the document has no group preferences for it, so its old ones go: they
  // are replaced, not merged.
  EXPECT_FALSE(h.stores.prefs->contains("hidden_groups_p1"));
  EXPECT_EQ(runTask(SecureStore::readEpgUrl(h.secrets, "old")), std::nullopt);
  EXPECT_FALSE(QFile::exists(ContentCache::_file("vod_old")));
  // The cache configuration is static and would otherwise still name the temporary folder after
  // this test.
  ContentCache::configure({}, nullptr);
}

TEST(Backup, ADocumentThatFailsChangesNothing) {
  Home h;
  seed(h);
  runTask(h.stores.prefs->setString("appLocale", "en"));
  const QString before = runTask(BackupService::exportJson(h.stores, kNow));
  // The cases fail at different depths: wrong app name, wrong root type, no JSON at all, then a
  // wrong type in playlists, favourites and group preferences. The later ones catch an import that
  // writes before it has read everything.
  const char* bad[] = {
      R"({"app":"other"})",
      R"([{"app":"oskelu"}])",
      "not json",
      R"({"app":"oskelu","playlists":{}})",
      // Fails only at the favourites, after the playlists were read.
      R"({"app":"oskelu","playlists":[{"id":"n","url":"http://n"}],"favorites":{"n":[1]}})",
      R"({"app":"oskelu","playlists":[{"id":"n","url":"http://n"}],"groupPrefs":{"n":{"hidden":"x"}}})",
  };
  for (const char* doc : bad) {
    try {
      runTask(BackupService::importJson(h.stores, QString::fromUtf8(doc)));
      ADD_FAILURE() << doc;
    } catch (const BackupFormatError& e) {
      // Picks out the first two documents, which are valid JSON but no backup; only these have to
      // give this message.
      if (QByteArray(doc).contains("other") || doc[0] == '[') {
        EXPECT_STREQ(e.what(), "Not a Oskelu backup");
      }
    }
    // The fixed kNow keeps exportedAt equal, so the texts differ only if a store changed. One Home
    // serves all the cases because each must leave it as it was.
    EXPECT_EQ(runTask(BackupService::exportJson(h.stores, kNow)), before) << doc;
  }
}

// The secrets seed() stores, and what the JSON reader's own message would have shown.
const char* const kNeverShown[] = {"pw/1", "4321", "guide", "XTREAMPASS", "oskelu", "last read", "parse_error"};

TEST(Backup, ATextThatIsNotJsonIsToldByPlaceNeverByItsContent) {
  Home h;
  seed(h);
  const QString full = runTask(BackupService::exportJson(h.stores, kNow));
  const qsizetype password = full.indexOf(QStringLiteral("pw/1"));
  // A position of -1 would turn the cuts below into arbitrary ones that no longer touch the
  // password.
  ASSERT_GT(password, 0);
  QString badPassword = full;
  // JSON forbids a raw control character in a string, so the parser stops with the whole password
  // already read, where its own message would quote it.
  badPassword.insert(password + 4, QChar(1));  // a control character inside the text
  const QString documents[] = {
      full.left(password + 4),  // cut inside the password
      full.left(password + 5),  // cut right after it
      full.left(full.indexOf(QStringLiteral("4321")) + 2),
      full.left(full.indexOf(QStringLiteral("guide")) + 9),
      full.left(full.size() - 2),
      badPassword,
      QStringLiteral("{\"app\": \"oskelu\", \"playlists\": [{\"password\": \"XTREAMPASS\" \"x\"}]}"),
      QStringLiteral("XTREAMPASS"),
  };
  // Each language has its own message text, so each is checked for leaks.
  for (const char* language : {"en", "de"}) {
    runTask(h.stores.prefs->setString("appLocale", language));
    const auto l10n = l10n::currentL10n(QString::fromLatin1(language), {});
    // Takes the text before the bracket that holds the position, so the prefix fits an error at
    // any line and column.
    const QString prefix = l10n->notJsonAt(1, 1).section(QLatin1Char('('), 0, 0);
    for (const QString& doc : documents) {
      QString message;
      try {
        runTask(BackupService::importJson(h.stores, doc));
      } catch (const BackupFormatError& e) {
        message = QString::fromUtf8(e.what());
      }
      // An import that does not throw leaves the message empty, which fails here too.
      EXPECT_TRUE(message.startsWith(prefix)) << language << ": " << message.toStdString();
      for (const char* secret : kNeverShown)
        EXPECT_FALSE(message.contains(QLatin1String(secret))) << language << ": " << message.toStdString();
    }
  }
  // The place is counted in lines and characters, from 1.
  const std::pair<QString, QString> places[] = {
      {QStringLiteral("{\n  \"a\": x}"), QStringLiteral("Der Text ist kein gültiges JSON (Zeile 2, Spalte 8)")},
      {QStringLiteral("{\"ä\": x}"), QStringLiteral("Der Text ist kein gültiges JSON (Zeile 1, Spalte 7)")},
  };
  for (const auto& [doc, expected] : places) {
    try {
      runTask(BackupService::importJson(h.stores, doc));
      ADD_FAILURE() << doc.toStdString();
    } catch (const BackupFormatError& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()), expected);
    }
  }
}

TEST(Backup, OnlyAFourDigitPinAndWholePreferenceValuesAreTaken) {
  struct Case {
    const char* pin;
    const char* expected;
  } cases[] = {{R"("1234")", "1234"}, {R"("12345")", "4321"}, {R"(" 1234")", "4321"},
               {R"("12a4")", "4321"}, {"1234", "4321"},         {"null", "4321"}};
  // Each case starts from a stored PIN of 4321, so that result means the document's PIN was
  // ignored. The unquoted 1234 is a number and is refused although its digits would fit.
  for (const Case& c : cases) {
    Home h;
    runTask(SecureStore::writePin(h.secrets, "4321"));
    runTask(h.stores.prefs->setInt("themeColor", 7));
    const QString doc = QStringLiteral(R"({"app":"oskelu","parentalPin":%1,"prefs":{"themeColor":1.5,"brightness":1,"x":2,"tv_resize_mode":[1]}})")
                            .arg(QString::fromLatin1(c.pin));
    // Does not throw: a PIN or preference of the wrong type is passed over singly, unlike a wrong
    // type in playlists, favourites or group preferences.
    runTask(BackupService::importJson(h.stores, doc));
    EXPECT_EQ(runTask(SecureStore::readPin(h.secrets)), QString::fromLatin1(c.expected)) << c.pin;
    EXPECT_EQ(h.stores.prefs->getInt("themeColor"), 7) << "a real number is ignored";
    EXPECT_EQ(h.stores.prefs->getInt("brightness"), 1);
    // Only preferences the backup knows are taken, even when the value is a plain integer.
    EXPECT_FALSE(h.stores.prefs->contains("x"));
    EXPECT_FALSE(h.stores.prefs->contains("tv_resize_mode"));
  }
}

// Each key read back as its reader reads it: a value of another kind would be read as
// missing and the setting would fall back to its default, so the user's own stays.
TEST(Backup, APreferenceOfTheWrongKindKeepsTheUsersValue) {
  Home h;
  auto& p = *h.stores.prefs;
  runTask(p.setInt("themeColor", 0xFF1565C0));
  runTask(p.setInt("brightness", 1));
  runTask(p.setString("tv_resize_mode", "zoom"));
  runTask(p.setString("tv_buffer_profile", "high"));
  runTask(p.setString("active_playlist_id", "n"));
  runTask(p.setBool("parental_setup_done", true));
  runTask(p.setInt("channel_sort_order", 2));
  // All seven preferences have the wrong kind here, which gives the "7 skipped" in the summary,
  // while the playlist beside them is still imported.
  const QString doc = R"({"app":"oskelu","playlists":[{"id":"n","name":"New","url":"http://n"}],
      "prefs":{"themeColor":"red","brightness":"dark","tv_resize_mode":3,"tv_buffer_profile":true,
               "active_playlist_id":7,"parental_setup_done":"yes","channel_sort_order":"name"}})";
  const QString summary = runTask(BackupService::importJson(h.stores, doc));
  EXPECT_EQ(summary, "1 playlist(s) (with EPG), 0 favorite(s) applied (the rest apply when the list loads), groups, "
                     "order and preferences (7 skipped: not valid)")
      << "the import says what it applied and what it skipped";
  EXPECT_EQ(h.playlistIds(), QStringList{"n"});
  // Every value as its key's reader reads it.
  struct Stored {
    // 64 bits wide because 0xFF1565C0 does not fit a signed 32-bit integer.
    qint64 color, brightness;
    const char *resize, *buffer, *active;
    bool setupDone;
    qint64 sort;
  };
  auto expectStored = [&p](const Stored& v) {
    EXPECT_EQ(p.getInt("themeColor"), v.color);
    EXPECT_EQ(p.getInt("brightness"), v.brightness);
    EXPECT_EQ(p.getString("tv_resize_mode"), v.resize);
    EXPECT_EQ(p.getString("tv_buffer_profile"), v.buffer);
    EXPECT_EQ(p.getString("active_playlist_id"), v.active);
    EXPECT_EQ(p.getBool("parental_setup_done"), v.setupDone);
    EXPECT_EQ(p.getInt("channel_sort_order"), v.sort);
  };
  // The same values as set at the start: a skipped preference is neither removed nor reset.
  expectStored({0xFF1565C0, 1, "zoom", "high", "n", true, 2});

  // Of the right kind, each is taken.
  EXPECT_FALSE(runTask(BackupService::importJson(h.stores, R"({"app":"oskelu","prefs":{"themeColor":4280391411,"brightness":0,
      "tv_resize_mode":"fill","tv_buffer_profile":"medium","active_playlist_id":"m","parental_setup_done":false,
      "channel_sort_order":1,"someOtherKey":[1]}})")).contains("skipped"))
      << "a key not carried is no skipped preference";
  // 0 and false are real values here and must replace the stored 1 and true. "m" is taken although
  // no playlist has that id: the kind of value is checked, not whether the playlist exists.
  expectStored({4280391411, 0, "fill", "medium", "m", false, 1});
}

TEST(Backup, NumbersBeyondADoubleAreRealsAndTheDocumentIsStillRead) {
  Home h;
  runTask(h.stores.prefs->setInt("themeColor", 7));
  // A double ends near 1.8e308, and nlohmann's parser normally throws on a larger number, which
  // would lose the whole document. The name repeats such numbers around escaped quotes, so telling
  // numbers from text has to follow the escapes: the last 1e999 is still inside the string.
  const QString doc = R"({"app":"oskelu","prefs":{"themeColor":1e400,"brightness":-2E+999,"channel_sort_order":2},
      "playlists":[{"id":"n","name":"Big 1e400 \\\"quoted\\\" 1e999","url":"http://n"}]})";
  runTask(BackupService::importJson(h.stores, doc));
  EXPECT_EQ(h.stores.prefs->getInt("themeColor"), 7) << "a real number is ignored";
  EXPECT_FALSE(h.stores.prefs->contains("brightness"));
  // Members after the oversized numbers are still read and applied.
  EXPECT_EQ(h.stores.prefs->getInt("channel_sort_order"), 2);
  ASSERT_EQ(h.playlistIds(), QStringList{"n"});
  EXPECT_EQ((*h.stores.playlists->get("n"))->name, "Big 1e400 \\\"quoted\\\" 1e999") << "texts are left alone";
  // Where a list belongs, such a number is still of the wrong type.
  try {
    runTask(BackupService::importJson(h.stores, R"({"app":"oskelu","playlists":1e400})"));
    ADD_FAILURE() << "accepted";
  } catch (const BackupFormatError& e) {
    EXPECT_STREQ(e.what(), "Backup: playlists has the wrong type");
  }
  // The refused document left the playlist of the earlier import in place.
  EXPECT_EQ(h.playlistIds(), QStringList{"n"});
}

TEST(Backup, ALockedSecretStoreIsFoundBeforeAnythingIsWritten) {
  Home h;
  seed(h);
  runTask(h.stores.prefs->setString("appLocale", "en"));
  const QString before = runTask(BackupService::exportJson(h.stores, kNow));
  h.secrets->failing = true;
  // The document brings no PIN and no guide address, yet the import has to throw before the new
  // playlist or the colour is stored.
  EXPECT_THROW(runTask(BackupService::importJson(
                   h.stores, R"({"app":"oskelu","playlists":[{"id":"n","url":"http://n"}],"prefs":{"themeColor":5}})")),
               SecretStoreError);
  // Switched back first, because the export reads the guide addresses and the PIN from the same
  // store.
  h.secrets->failing = false;
  EXPECT_EQ(runTask(BackupService::exportJson(h.stores, kNow)), before) << "nothing was applied";
}

TEST(Backup, ManyPlaylistsAreAllImportedAndLeaveNoEmptyRestoreLists) {
  Home h;
  std::string list;
  // Only the first entry goes without a leading comma, so the joined list is valid JSON.
  for (int i = 0; i < 3000; ++i)
    list += (i ? "," : "") + QStringLiteral(R"({"id":"p%1","name":"L%1","type":"m3u","url":"http://h/%1.m3u"})")
                                 .arg(i)
                                 .toStdString();
  const QString doc = QString::fromStdString(R"({"app":"oskelu","playlists":[)" + list +
                                             R"(],"favorites":{"p7":["A|http://h/a.ts"]}})");
  // A longer time limit than the other calls use, for 3000 playlists in one import.
  runTask(BackupService::importJson(h.stores, doc), std::chrono::minutes(2));
  EXPECT_EQ(h.playlistIds().size(), 3000);
  QStringList restore;
  for (const QString& k : h.stores.prefs->keys())
    if (k.startsWith("restored_favs_")) restore << k;
  // An empty list written for any of the other 2999 playlists would show up here.
  EXPECT_EQ(restore, QStringList{"restored_favs_p7"});
  // What was written is on disk.
  h.open();
  // Read after the Home was opened again, so the value has to come from storage.
  EXPECT_EQ(h.stores.prefs->getStringList("restored_favs_p7"), QStringList{"A|http://h/a.ts"});
}

TEST(Backup, TheFileCarriesTheDateIsOwnerOnlyAndIsReplacedTheSameDay) {
  testing_support::TempDir docs;
  const QString path = runTask(BackupService::saveToFile("{\"a\":1}", docs.path(), kNow));
  EXPECT_EQ(QFileInfo(path).fileName(), "oskelu_backup_2024-03-07.json");
  const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  // No permission bit for group or others may be set, not even read.
  EXPECT_FALSE(QFile::permissions(path) & others) << "it holds passwords and the PIN";
  EXPECT_TRUE(QFile::permissions(path) & QFileDevice::ReadOwner);
  // An hour later is 10:05 on the same day, so the name and the path are the same.
  EXPECT_EQ(runTask(BackupService::saveToFile("{\"b\":2}", docs.path(), kNow.addSecs(3600))), path);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Exactly the second text: the file was replaced, not appended to.
  EXPECT_EQ(f.readAll(), "{\"b\":2}");
}

TEST(Backup, IdentitiesIgnoreSpaceAroundUrlAndUser) {
  EXPECT_EQ(BackupService::playlistIdentity("xtream", " http://a ", QString(" u ")), "xtream|http://a|u");
  // Without a user the last separator stays, so an identity keeps its three parts.
  EXPECT_EQ(BackupService::playlistIdentity("m3u", "http://a", std::nullopt), "m3u|http://a|");
  EXPECT_EQ(BackupService::restoredFavsKey("p9"), "restored_favs_p9");
}

}  // namespace
}  // namespace oskelu::core
