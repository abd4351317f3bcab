// The settings page's state over real boxes, preferences and a loopback guide server.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>

#include <functional>
#include <utility>
#include <vector>

#include "core/providers/epg_providers.h"
#include "core/providers/locale_notifier.h"
#include "core/providers/parental_pin.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/theme_notifier.h"
#include "core/state/one_shot.h"
#include "features/settings/settings_state.h"
#include "features/ui/screen_test_support.h"
#include "testing/http_server.h"

namespace oskelu::features {
namespace {

using namespace testing_support;
using namespace oskelu::core;
using Kind = ui::SnackBarQueue::Kind;

constexpr char kGuide[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tv>"
    "<programme channel=\"one\" start=\"20240307200000 +0000\" stop=\"20240307210000 +0000\">"
    "<title>Late news</title></programme></tv>";

// A secret store whose reads wait while a gate is set: an import held part way.
struct GatedSecrets : core::test::MemorySecretStore {
  std::optional<state::OneShot> gate;
  bool waiting = false;
  QCoro::Task<std::optional<QString>> read(QString key) override {
    if (gate && !gate->done()) {
      waiting = true;
      co_await gate->wait();
      waiting = false;
    }
    co_return co_await MemorySecretStore::read(std::move(key));
  }
};

class SettingsTest : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  void SetUp() override {
    // The backup file goes to the Documents folder of this home.
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/.config").toUtf8());
    QDir().mkpath(dir.path() + "/Documents");
    QGuiApplication::clipboard()->clear();
  }
  void open() {
    start();
    settings = std::make_unique<SettingsState>(services.get());
  }
  // The snack bar shown now, waited for.
  QString snack() {
    waitUntil([&] { return services->snackBar().showing(); });
    return services->snackBar().text();
  }
  void clearSnacks() {
    while (services->snackBar().showing()) services->snackBar().dismiss();
  }
  // A playlist exported to the clipboard, over a secret store that can hold an import.
  std::shared_ptr<GatedSecrets> openWithABackup() {
    auto gated = std::make_shared<GatedSecrets>();
    secrets = gated;
    storePlaylist("p");
    open();
    runTask(settings->_exportBackup());
    clearSnacks();
    return gated;
  }
  // An import answered yes and held part way, at its first read of the secret store.
  QCoro::Task<void> heldImport(GatedSecrets& gated) {
    auto task = settings->_importBackup();
    gated.gate = state::OneShot();
    EXPECT_TRUE(answer("ConfirmDialog", true));
    EXPECT_TRUE(waitUntil([&] { return gated.waiting; }));
    return task;
  }
  std::unique_ptr<SettingsState> settings;
};

TEST_F(SettingsTest, DarkModeFollowsTheSystemSwitchAndLanguageShowsItsName) {
  open();
  settings->setFollowSystem(false);
  ASSERT_TRUE(waitUntil([&] { return !settings->followSystem(); }));
  const bool dark = settings->darkMode();
  settings->toggleDarkMode();
  ASSERT_TRUE(waitUntil([&] { return settings->darkMode() != dark; }));

  settings->setFollowSystem(true);
  ASSERT_TRUE(waitUntil([&] { return settings->followSystem(); }));
  settings->toggleDarkMode();
  QCoreApplication::processEvents();
  EXPECT_NE(settings->darkMode(), dark) << "the dark switch cannot change while the system decides";
  settings->setFollowSystem(false);
  ASSERT_TRUE(waitUntil([&] { return !settings->followSystem(); }));
  EXPECT_NE(settings->darkMode(), dark) << "the stored brightness shows again";

  settings->setColor(QColor(0xFFE91E63));
  ASSERT_TRUE(waitUntil([&] { return settings->seedColor() == QColor(0xFFE91E63); }));
  settings->setColor(QColor(0xFFE91E63));
  EXPECT_EQ(ref().read(themeProvider).seedColor, 0xFFE91E63u);

  settings->setLanguage("");
  ASSERT_TRUE(waitUntil([&] { return settings->languageCode().isEmpty(); }));
  settings->setLanguage("de");
  ASSERT_TRUE(waitUntil([&] { return settings->languageCode() == "de"; }));
  EXPECT_EQ(settings->languageName(), "Deutsch");
  EXPECT_EQ(settings->languages().size(), 16);
  auto prefs = ref().read(state::preferencesProvider);
  EXPECT_TRUE(waitUntil([&] { return prefs->getString("appLocale") == "de"; })) << "the choice is stored";
}

TEST_F(SettingsTest, RefreshReloadsTheActivePlaylistOnceAtATime) {
  open();
  settings->refreshActivePlaylist();  // no playlist, so none is active
  QCoreApplication::processEvents();
  EXPECT_FALSE(settings->refreshing());
  EXPECT_FALSE(services->snackBar().showing());

  storePlaylist("p");
  ref().invalidate(playlistsProvider);
  runTask(ref().notifier(activePlaylistIdProvider).set("p"));
  source = [this](const IptvPlaylist&) {
    // A second tap while the first refresh runs is ignored.
    EXPECT_TRUE(settings->refreshing());
    settings->refreshActivePlaylist();
    PlaylistSource s;
    s.channels.push_back(ui::test::channel("c1", "One", "p", QString("News")));
    return s;
  };
  runTask(settings->_refreshActivePlaylist());
  EXPECT_EQ(loads, 1);
  EXPECT_FALSE(settings->refreshing());
  EXPECT_EQ(snack(), "Playlist \"List p\" updated");
  EXPECT_EQ(services->snackBar().kind(), Kind::Success);
  clearSnacks();

  source = [](const IptvPlaylist&) -> PlaylistSource { throw std::runtime_error("HTTP 404"); };
  runTask(settings->_refreshActivePlaylist());
  EXPECT_EQ(snack(), "Refresh error: HTTP 404");
  EXPECT_EQ(services->snackBar().kind(), Kind::Failure);
  EXPECT_FALSE(settings->refreshing());
}

TEST_F(SettingsTest, AGuideAddressTypedInTheSettingsIsShownLoadedAndKeptThroughLoads) {
  HttpServer server;
  ASSERT_TRUE(server.listen());
  server.route("/guide.xml", ServerResponse::text(kGuide, "application/xml"));
  const QString typed = server.url("/guide.xml").toString();
  storePlaylist("p");
  secrets->entries.insert("epg_url_p", "http://127.0.0.1:9/from-the-list.xml");
  open();
  ASSERT_EQ(ref().read(activePlaylistIdProvider), "p");

  // The dialog shows the address in use, its path masked: a path of no known shape may
  // hold an account.
  auto task = settings->_showEpgDialog();
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "EpgUrlDialog"; }));
  EXPECT_EQ(services->dialogs().lastProps().value("current").toString(), "http://127.0.0.1:9/***");
  ASSERT_TRUE(answer("EpgUrlDialog", "  " + typed + " "));
  runTask(std::move(task));
  EXPECT_EQ(snack(), "EPG loaded successfully!");
  EXPECT_EQ(ref().read(epgDataProvider).count("one"), 1u);
  EXPECT_EQ(secrets->entries.value("epg_url_p"), typed) << "kept for the next start";
  clearSnacks();

  // One that does not load leaves the one in use.
  auto failing = settings->_showEpgDialog();
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "EpgUrlDialog"; }));
  EXPECT_EQ(services->dialogs().lastProps().value("current").toString(), QString::fromLatin1(server.baseUrl()) + "/***");
  ASSERT_TRUE(answer("EpgUrlDialog", server.url("/missing.xml").toString()));
  runTask(std::move(failing));
  EXPECT_TRUE(snack().startsWith("Error loading EPG: ")) << snack().toStdString();
  EXPECT_EQ(ref().read(epgDataProvider).count("one"), 1u) << "the guide shown before stays";
  EXPECT_EQ(secrets->entries.value("epg_url_p"), typed);
  clearSnacks();

  // A refresh of a list that names its own guide keeps what the user typed.
  source = [](const IptvPlaylist& p) {
    PlaylistSource s;
    s.channels.push_back(ui::test::channel("c1", "One", p.id, QString("News")));
    s.guideUrl = "http://127.0.0.1:9/from-the-list.xml";
    return s;
  };
  runTask(settings->_refreshActivePlaylist());
  EXPECT_EQ(snack(), "Playlist \"List p\" updated");
  EXPECT_EQ(secrets->entries.value("epg_url_p"), typed);
}

TEST(GuideAddressTest, TheDialogShowsNoAccountAndLoadsTheAddressItStandsFor) {
  const QString stored = "http://tv.example:8080/xmltv.php?username=ann&password=s3cr%26t";
  struct Case {
    const char* address;
    const char* shown;
  } cases[] = {
      {"http://tv.example:8080/xmltv.php?username=ann&password=s3cr%26t",
       "http://tv.example:8080/xmltv.php?username=***&password=***"},
      {"http://tv.example/x.php?USERNAME=ann&type=a&Password=pw", "http://tv.example/***?USERNAME=***&type=a&Password=***"},
      {"http://ann:pw@tv.example/guide.xml", "http://***:***@tv.example/***"},
      {"http://tv.example/live/ann/pw/guide.xml", "http://tv.example/live/***/***/guide.xml"},
      {"http://tv.example/timeshift/ann/pw/60/2024-03-07:09-05/1.ts",
       "http://tv.example/timeshift/***/***/60/2024-03-07:09-05/1.ts"},
      // A path of no known shape may hold the account in any segment.
      {"http://host/epgpath/desk%20user/p%2Fss%231/guide.xml", "http://host/***/***/***/***"},
      {"https://Epg.example/guide.xml.gz?day=1", "https://epg.example/***?day=1"},
      {"http://host/live/ann/pw", "http://host/***/***/***"},
      // Values whose names say they are secret.
      {"http://host/xmltv.php?pass=secret1&token=tok123", "http://host/xmltv.php?pass=***&token=***"},
      {"http://host/xmltv.php?api_key=k1&Auth=a1&pwd=x&passwd=y&client_secret=z&sig=s&SessionId=i&day=1",
       "http://host/xmltv.php?api_key=***&Auth=***&pwd=***&passwd=***&client_secret=***&sig=***&SessionId=***&day=1"},
      // Parameters parted by ";" and those of the fragment are read as the query's.
      {"http://tv.example/xmltv.php?a=1;password=semisecret", "http://tv.example/xmltv.php?a=1;password=***"},
      {"http://tv.example/xmltv.php?username=ann;password=pw&day=1",
       "http://tv.example/xmltv.php?username=***;password=***&day=1"},
      {"http://tv.example/xmltv.php?day=1#token=fragsecret", "http://tv.example/xmltv.php?day=1#token=***"},
      {"http://tv.example/xmltv.php#access_token=abc;state=x&Sig=s", "http://tv.example/xmltv.php#access_token=***;state=x&Sig=***"},
      // Nothing to hide: shown as typed.
      {"http://tv.example/xmltv.php?username=&x=1", "http://tv.example/xmltv.php?username=&x=1"},
      {"http://tv.example/xmltv.php?day=1;x=2#now", "http://tv.example/xmltv.php?day=1;x=2#now"},
      {"http://tv.example/player_api.php?action=get_live_streams", "http://tv.example/player_api.php?action=get_live_streams"},
      {"https://Epg.example/", "https://Epg.example/"},
  };
  for (const Case& c : cases) EXPECT_EQ(guideAddressShown(c.address), c.shown) << c.address;

  // Unchanged, the shown address loads the stored one; edited on the same server, the
  // masked parts keep the account; masked parts for another server load nothing; a new
  // address is taken as typed.
  const struct {
    QString answer;
    QString stored;
    std::optional<QString> loads;
  } loads[] = {
      {" http://tv.example:8080/xmltv.php?username=***&password=*** ", stored, stored},
      {"http://TV.example:8080/xmltv.php?username=***&password=***&day=2", stored,
       "http://tv.example:8080/xmltv.php?username=ann&password=s3cr%26t&day=2"},
      {"http://tv.example/g.xml?username=***", "http://tv.example:80/g.xml?username=ann",
       "http://tv.example/g.xml?username=ann"},
      {"http://tv2.example:8080/xmltv.php?username=***&password=***", stored, std::nullopt},
      {"http://tv.example:8081/xmltv.php?username=***&password=***", stored, std::nullopt},
      {"https://tv.example:8080/xmltv.php?username=***&password=***", stored, std::nullopt},
      {"http://tv.example:8080@evil.example/xmltv.php?password=***", stored, std::nullopt},
      {"http://***:***@b.example/g.xml", "http://ann:pw@a.example/g.xml", std::nullopt},
      {"http://***:***@a.example/g2.xml", "http://ann:pw@a.example/g.xml", "http://ann:pw@a.example/g2.xml"},
      {"http://b.example/live/***/***/guide.xml", "http://a.example/live/ann/pw/guide.xml", std::nullopt},
      {"https://epg.example/other.xml", stored, "https://epg.example/other.xml"},
      {"https://epg.example/other.xml", "", "https://epg.example/other.xml"},
      // Nothing of the account to fill in: as typed, stars and all.
      {"http://b.example/g.xml?username=***", "http://a.example/g.xml", "http://b.example/g.xml?username=***"},
      // Masked segments of a path of no known shape, on the same server, with a day added.
      {"http://h.example/***/***/***/***?day=2", "http://h.example/epg/u%20x/p%2Fw/g.xml",
       "http://h.example/epg/u%20x/p%2Fw/g.xml?day=2"},
      {"http://h.example/***/***/***/other.xml", "http://h.example/epg/u%20x/p%2Fw/g.xml",
       "http://h.example/epg/u%20x/p%2Fw/other.xml"},
      {"http://h2.example/***/***/***/***", "http://h.example/epg/u%20x/p%2Fw/g.xml", std::nullopt},
      // A path of another length: no segment can be told, nothing is filled in.
      {"http://h.example/***/***/new.xml", "http://h.example/epg/u/p/g.xml", "http://h.example/***/***/new.xml"},
      {"http://h.example/xmltv.php?pass=***&token=***&day=1", "http://h.example/xmltv.php?pass=s1&token=t%261",
       "http://h.example/xmltv.php?pass=s1&token=t%261&day=1"},
      {"http://h.example:81/xmltv.php?pass=***&token=***", "http://h.example/xmltv.php?pass=s1&token=t1", std::nullopt},
      // ";" parameters and the fragment's fill in alike, for their own server only.
      {"http://h.example/xmltv.php?a=2;password=***", "http://h.example/xmltv.php?a=1;password=semi%3Bx",
       "http://h.example/xmltv.php?a=2;password=semi%3Bx"},
      {"http://evil.example/xmltv.php?a=1;password=***", "http://h.example/xmltv.php?a=1;password=semi", std::nullopt},
      {"http://h.example/xmltv.php?day=2#token=***", "http://h.example/xmltv.php?day=1#token=frag",
       "http://h.example/xmltv.php?day=2#token=frag"},
      {"http://evil.example/xmltv.php#token=***", "http://h.example/xmltv.php#token=frag", std::nullopt},
      {"http://h.example/xmltv.php?day=2#token=***", "http://h.example/xmltv.php?token=q#x=1",
       "http://h.example/xmltv.php?day=2#token=***"},
  };
  for (const auto& c : loads)
    EXPECT_EQ(guideAddressToLoad(c.answer, c.stored), c.loads) << c.answer.toStdString() << " for " << c.stored.toStdString();
}

// The account of the stored guide address, shown masked, goes back only to its own
// server: edited to point elsewhere, the address loads nothing, says why and reaches no
// server; on its own server, unchanged or edited, it loads with the account.
TEST_F(SettingsTest, AMaskedAccountIsSentOnlyToItsOwnServer) {
  HttpServer home, other;
  ASSERT_TRUE(home.listen());
  ASSERT_TRUE(other.listen());
  const QByteArray basic = "Basic " + QByteArray("desk user:p/ss#1").toBase64();
  // The guide answers only with the account, wherever the address carries it.
  home.setFallback([&](const ServerRequest& r) {
    const bool account = r.query().contains("username=desk%20user&password=p%2Fss%231") ||
                         r.query().contains("pass=p%2Fss%231&token=tok123") ||
                         r.path().contains("/live/desk%20user/p%2Fss%231/") ||
                         r.path() == "/epgpath/desk%20user/p%2Fss%231/guide.xml" || r.header("Authorization") == basic;
    if (account) return ServerResponse::text(kGuide, "application/xml");
    return ServerResponse::error(401).withHeader("WWW-Authenticate", "Basic realm=\"guide\"");
  });
  const QString at = QString::fromLatin1(home.baseUrl()), elsewhere = QString::fromLatin1(other.baseUrl());
  const QString hostPort = at.mid(7), otherHostPort = elsewhere.mid(7);
  using Edit = std::function<QString(const QString&)>;
  const Edit unchanged = [](const QString& a) { return a; };
  const Edit addDay = [](const QString& a) { return a + (a.contains('?') ? "&day=1" : "?day=1"); };
  const Edit otherPort = [&](const QString& a) { return QString(a).replace(hostPort, otherHostPort); };
  // The stored server kept in front, as a user name: the request goes to the other one.
  const Edit otherBehindUserInfo = [&](const QString& a) {
    return QString(a).replace("://" + hostPort, "://" + hostPort + "@" + otherHostPort);
  };
  const struct {
    const char* form;
    QString stored;
    std::vector<std::pair<Edit, bool>> edits;  // and whether it loads
  } forms[] = {
      {"query", at + "/xmltv.php?username=desk%20user&password=p%2Fss%231",
       {{unchanged, true}, {[](const QString& a) { return a + "&type=xml"; }, true}, {otherPort, false},
        {otherBehindUserInfo, false}}},
      {"user info", "http://desk%20user:p%2Fss%231@" + hostPort + "/epg.xml",
       {{unchanged, true}, {addDay, true}, {otherPort, false}}},
      {"path", at + "/live/desk%20user/p%2Fss%231/guide.xml",
       {{unchanged, true}, {addDay, true}, {otherPort, false}, {otherBehindUserInfo, false}}},
      {"path of no known shape", at + "/epgpath/desk%20user/p%2Fss%231/guide.xml",
       {{unchanged, true}, {addDay, true}, {otherPort, false}, {otherBehindUserInfo, false}}},
      {"secret query names", at + "/epgpath/guide.xml?pass=p%2Fss%231&token=tok123",
       {{unchanged, true}, {addDay, true}, {otherPort, false}}},
  };
  storePlaylist("p");
  open();
  for (const auto& f : forms) {
    SCOPED_TRACE(f.form);
    secrets->entries.insert("epg_url_p", f.stored);
    for (const auto& [edit, loads] : f.edits) {
      auto task = settings->_showEpgDialog();
      ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "EpgUrlDialog"; }));
      const QString shown = services->dialogs().lastProps().value("current").toString();
      for (const char* secret : {"desk", "p%2Fss", "p/ss", "tok123"})
        EXPECT_FALSE(shown.contains(QLatin1String(secret))) << shown.toStdString();
      const QString typed = edit(shown);
      ASSERT_TRUE(answer("EpgUrlDialog", typed));
      runTask(std::move(task));
      if (loads) {
        EXPECT_EQ(snack(), "EPG loaded successfully!") << typed.toStdString();
        secrets->entries.insert("epg_url_p", f.stored);
      } else {
        EXPECT_EQ(snack(), "The hidden user name and password are only sent to the server they belong to. Type "
                           "them in for the new address.")
            << typed.toStdString();
        EXPECT_EQ(services->snackBar().kind(), Kind::Failure);
        EXPECT_EQ(secrets->entries.value("epg_url_p"), f.stored) << "the address in use stays";
      }
      clearSnacks();
    }
    // Not a byte of it reached the other server: no request, not even a connection.
    EXPECT_TRUE(other.requests().isEmpty()) << other.requests().first().target.toStdString();
    EXPECT_EQ(other.connectionCount(), 0);
    EXPECT_GE(home.requests().size(), 2) << "the account still loads on its own server";
  }
}

TEST_F(SettingsTest, AnXtreamGuideAddressIsShownWithoutTheAccountAndStillLoads) {
  HttpServer server;
  ASSERT_TRUE(server.listen());
  // The server's guide answers only with the account.
  server.route("/xmltv.php", [](const ServerRequest& r) {
    return r.query().contains("username=ann&password=s3cret") ? ServerResponse::text(kGuide, "application/xml")
                                                              : ServerResponse::error(401);
  });
  const QString stored = server.url("/xmltv.php").toString() + "?username=ann&password=s3cret";
  storePlaylist("p", IptvPlaylistType::xtream, 0, QString::fromLatin1(server.baseUrl()), QString("ann"));
  secrets->entries.insert("epg_url_p", stored);
  open();

  auto task = settings->_showEpgDialog();
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "EpgUrlDialog"; }));
  const QString shown = services->dialogs().lastProps().value("current").toString();
  EXPECT_FALSE(shown.contains("s3cret")) << shown.toStdString();
  EXPECT_FALSE(shown.contains("ann")) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith(server.url("/xmltv.php").toString())) << shown.toStdString();
  ASSERT_TRUE(answer("EpgUrlDialog", shown));
  runTask(std::move(task));
  EXPECT_EQ(snack(), "EPG loaded successfully!");
  EXPECT_EQ(ref().read(epgDataProvider).count("one"), 1u);
  EXPECT_EQ(secrets->entries.value("epg_url_p"), stored) << "the address in use stays whole";
}

TEST_F(SettingsTest, ExportGoesToTheClipboardAndToTodaysFileWhichASecondExportReplaces) {
  storePlaylist("p");
  open();
  clock->advanceTo(QDateTime(QDate(2026, 3, 7), QTime(10, 0)));
  runTask(settings->_exportBackup());
  const QString path = dir.path() + "/Documents/oskelu_backup_2026-03-07.json";
  EXPECT_EQ(snack(), "Backup copied to clipboard\n" + path);
  EXPECT_EQ(services->snackBar().kind(), Kind::Success);
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(copied.contains("\"List p\"")) << copied.toStdString();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()), copied);
  file.close();

  storePlaylist("q");
  ref().invalidate(playlistsProvider);
  runTask(settings->_exportBackup());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("\"List q\""));
  EXPECT_EQ(QDir(dir.path() + "/Documents").entryList(QDir::Files).size(), 1);
}

TEST_F(SettingsTest, ImportAsksFirstAndReportsWhatTheClipboardHeld) {
  open();
  // Nothing on the clipboard: said at once, no question.
  QGuiApplication::clipboard()->setText("  \n ");
  runTask(settings->_importBackup());
  EXPECT_EQ(services->snackBar().text(), "Clipboard is empty — copy the backup first");
  EXPECT_EQ(services->dialogs().openCount(), 0);
  clearSnacks();

  struct Case {
    QString clipboard;
    QVariant answer;
    QString snackStart;  // empty: nothing shown
  } cases[] = {
      {R"({"something": "else"})", true, "Import error: Not a Oskelu backup"},
      {"not json at all", true, "Import error: "},
      {R"({"something": "else"})", false, ""},
      {R"({"something": "else"})", QVariant(), ""},
  };
  for (const Case& c : cases) {
    QGuiApplication::clipboard()->setText(c.clipboard);
    auto task = settings->_importBackup();
    ASSERT_TRUE(answer("ConfirmDialog", c.answer));
    runTask(std::move(task));
    QCoreApplication::processEvents();
    if (c.snackStart.isEmpty()) {
      EXPECT_FALSE(services->snackBar().showing()) << services->snackBar().text().toStdString();
    } else {
      EXPECT_TRUE(services->snackBar().text().startsWith(c.snackStart)) << services->snackBar().text().toStdString();
      EXPECT_EQ(services->snackBar().kind(), Kind::Failure);
    }
    clearSnacks();
  }
}

TEST_F(SettingsTest, ImportAppliesPlaylistsAndTheStoredLookAtOnce) {
  storePlaylist("p");
  open();
  settings->setFollowSystem(false);
  // Both ways, so that the brightness is stored.
  settings->toggleDarkMode();
  settings->toggleDarkMode();
  if (!settings->darkMode()) settings->toggleDarkMode();
  settings->setColor(QColor(0xFF4CAF50));
  auto prefs = ref().read(state::preferencesProvider);
  ASSERT_TRUE(waitUntil([&] {  // the look's writes are queued
    return settings->darkMode() && prefs->getInt("brightness") == 1 && prefs->getInt("themeColor") == 0xFF4CAF50;
  }));
  runTask(settings->_exportBackup());
  const QString backup = QGuiApplication::clipboard()->text();
  ASSERT_TRUE(backup.contains("\"brightness\": 1")) << backup.toStdString();
  clearSnacks();

  // Another look and no playlist; the backup brings both back.
  settings->toggleDarkMode();
  settings->setColor(QColor(0xFF2196F3));
  runTask(ref().notifier(playlistsProvider).remove("p"));
  ASSERT_TRUE(waitUntil([&] { return !settings->darkMode(); }));
  QGuiApplication::clipboard()->setText(backup);
  auto task = settings->_importBackup();
  ASSERT_TRUE(answer("ConfirmDialog", true));
  runTask(std::move(task));
  EXPECT_TRUE(snack().startsWith("Backup imported: ")) << snack().toStdString();
  EXPECT_EQ(services->snackBar().kind(), Kind::Success);
  ASSERT_TRUE(waitUntil([&] { return settings->darkMode(); }));
  EXPECT_EQ(settings->seedColor(), QColor(0xFF4CAF50));
  ASSERT_EQ(ref().read(playlistsProvider).size(), 1u);
  EXPECT_EQ(ref().read(playlistsProvider).front()->name, "List p");
}

TEST_F(SettingsTest, CloudActionsWhileSignedOutSayOnlyToLogIn) {
  open();
  // Each busy change as the rows see it: the action running, and the guard of both.
  QStringList busy;
  QObject::connect(settings.get(), &SettingsState::busyChanged, [&] {
    busy << QString(settings->uploading() ? "upload" : settings->downloading() ? "download" : "none") +
                (settings->syncing() ? "+syncing" : "");
  });
  runTask(settings->_syncUpload());
  EXPECT_EQ(snack(), "Log in to your account to sync");
  EXPECT_EQ(services->snackBar().kind(), Kind::Failure);
  EXPECT_FALSE(settings->syncing());
  clearSnacks();

  // The download asks first; a cancel does nothing.
  auto cancelled = settings->_syncDownload();
  ASSERT_TRUE(answer("ConfirmDialog", false));
  runTask(std::move(cancelled));
  EXPECT_FALSE(services->snackBar().showing());
  auto task = settings->_syncDownload();
  ASSERT_TRUE(answer("ConfirmDialog", true));
  runTask(std::move(task));
  EXPECT_EQ(snack(), "Log in to your account to sync");
  EXPECT_FALSE(settings->syncing());
  EXPECT_EQ(busy, (QStringList{"upload+syncing", "none", "download+syncing", "none"}));
}

TEST_F(SettingsTest, ParentalRowsSetChangeAndDisableThePin) {
  open();
  auto setup = settings->_showParentalSetup();
  ASSERT_TRUE(answer("PinSetupDialog", "1234"));
  runTask(std::move(setup));
  EXPECT_EQ(snack(), "Parental control enabled successfully");
  ASSERT_TRUE(waitUntil([&] { return settings->pinSet(); }));
  clearSnacks();

  // Change: the current PIN first, then the new one titled as such. The dialog answers
  // as the view does: with the check of what was typed.
  auto change = settings->_showChangePin();
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "PinDialog"; }));
  EXPECT_EQ(services->dialogs().lastProps().value("title"), "Confirm current PIN");
  EXPECT_FALSE(services->checkPin("4321"));
  ASSERT_TRUE(answer("PinDialog", services->checkPin("1234")));
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "PinSetupDialog"; }));
  EXPECT_EQ(services->dialogs().lastProps().value("title"), "New PIN");
  ASSERT_TRUE(answer("PinSetupDialog", "4321"));
  runTask(std::move(change));
  EXPECT_EQ(snack(), "PIN changed successfully");
  EXPECT_EQ(ref().read(parentalPinProvider), "4321");
  clearSnacks();

  // A wrong or cancelled confirmation leaves it on.
  auto kept = settings->_showDisableParental();
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "PinDialog"; }));
  ASSERT_TRUE(answer("PinDialog", services->checkPin("1234")));
  runTask(std::move(kept));
  EXPECT_TRUE(settings->pinSet());
  auto disable = settings->_showDisableParental();
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "PinDialog"; }));
  EXPECT_EQ(services->dialogs().lastProps().value("title"), "Confirm disabling");
  ASSERT_TRUE(answer("PinDialog", services->checkPin("4321")));
  runTask(std::move(disable));
  EXPECT_EQ(snack(), "Parental control disabled");
  ASSERT_TRUE(waitUntil([&] { return !settings->pinSet(); }));
  EXPECT_FALSE(ref().notifier(unlockedAdultProvider).isUnlocked()) << "these checks unlock nothing";
}

TEST_F(SettingsTest, AClosedPageStillAppliesAnImportButShowsNothing) {
  auto gated = openWithABackup();
  runTask(ref().notifier(playlistsProvider).remove("p"));

  // Closed while the question was open: the answer comes to nobody, nothing is applied.
  auto asked = settings->_importBackup();
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().openCount() == 1; }));
  settings.reset();
  services->dialogs().answer(services->dialogs().lastId(), true);
  runTask(std::move(asked));
  EXPECT_TRUE(ref().read(playlistsProvider).empty());

  // Closed while the import runs: it is applied all the same, and shown nowhere.
  settings = std::make_unique<SettingsState>(services.get());
  auto running = heldImport(*gated);
  EXPECT_TRUE(settings->importing());
  settings.reset();
  gated->gate->finish();
  runTask(std::move(running));
  ASSERT_EQ(ref().read(playlistsProvider).size(), 1u);
  EXPECT_EQ(ref().read(playlistsProvider).front()->name, "List p");
  QCoreApplication::processEvents();
  EXPECT_FALSE(services->snackBar().showing()) << services->snackBar().text().toStdString();
  EXPECT_FALSE(services->importing());
}

TEST_F(SettingsTest, ASecondImportIsRefusedWhileOneRunsAndTheRowShowsIt) {
  auto gated = openWithABackup();
  QSignalSpy busy(settings.get(), &SettingsState::busyChanged);
  auto first = heldImport(*gated);
  EXPECT_TRUE(settings->importing());
  EXPECT_FALSE(busy.isEmpty());
  // From this page or from a new one: no second question, no second import.
  SettingsState other(services.get());
  EXPECT_TRUE(other.importing());
  runTask(other._importBackup());
  runTask(settings->_importBackup());
  EXPECT_EQ(services->dialogs().openCount(), 0);
  gated->gate->finish();
  runTask(std::move(first));
  EXPECT_FALSE(settings->importing());
  EXPECT_TRUE(snack().startsWith("Backup imported: ")) << snack().toStdString();
}

TEST_F(SettingsTest, ALookStoredAsTextIsKeptAsItIsAndTheImportStillSucceeds) {
  open();
  const QColor before = settings->seedColor();
  const bool dark = settings->darkMode();
  for (const char* prefs : {R"({"themeColor": "blue", "brightness": "1"})", R"({"themeColor": 1e400, "brightness": 1e999})"}) {
    SCOPED_TRACE(prefs);
    QGuiApplication::clipboard()->setText(QString(R"({"app": "oskelu", "version": 2, "playlists": [], "prefs": )") +
                                          prefs + "}");
    auto task = settings->_importBackup();
    ASSERT_TRUE(answer("ConfirmDialog", true));
    runTask(std::move(task));
    EXPECT_TRUE(snack().startsWith("Backup imported: ")) << snack().toStdString();
    EXPECT_EQ(services->snackBar().kind(), Kind::Success);
    EXPECT_EQ(settings->seedColor(), before);
    EXPECT_EQ(settings->darkMode(), dark);
    clearSnacks();
  }
}

}  // namespace
}  // namespace oskelu::features
