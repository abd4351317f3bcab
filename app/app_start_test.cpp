// The application library started as the program starts it, in a temporary home folder
// with a real keyring, each case in its own process (the box store is process-wide).
#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/app_harness.h"
#include "store/frame_format.h"
#include "testing/wait.h"

namespace oskelu::app {
namespace {

using namespace testing_support;

class AppStart : public test::AppHarness {};

TEST_F(AppStart, SplashThenTheActivePlaylistsChannels) {
  RUN_ISOLATED();
  prepareLibrary();
  startApp();
  EXPECT_TRUE(visible("splash"));
  EXPECT_EQ(vc->view()->title(), "Oskelu");
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 3; }, 20000)) << titles().join(",").toStdString();
  EXPECT_EQ(titles(), (QStringList{"News", "Sport", "No category"}));
  EXPECT_FALSE(visible("splash"));
  EXPECT_FALSE(visible("dataLossWarning"));
  EXPECT_FALSE(visible("settingsResetNotice"));
  // The boxes are encrypted with keys that live in the keyring only.
  EXPECT_TRUE(QFileInfo::exists(documents() + "/channels.kest"));
  auto key = runTask(core::KeychainSecretStore().read("kest_channels_key"));
  ASSERT_TRUE(key.has_value());
  QFile channels(documents() + "/channels.kest");
  ASSERT_TRUE(channels.open(QIODevice::ReadOnly));
  EXPECT_FALSE(channels.readAll().contains("Alpha News"));
}

// The sort sheet makes its options as it first opens; choosing one orders the open group.
TEST_F(AppStart, TheSortSheetOrdersTheOpenGroup) {
  RUN_ISOLATED();
  server.route("/two.m3u", testing_support::ServerResponse::text(
                               "#EXTM3U\n#EXTINF:-1 group-title=\"News\",Alpha News\nhttp://127.0.0.1:9/a\n"
                               "#EXTINF:-1 group-title=\"News\",Beta News\nhttp://127.0.0.1:9/b\n",
                               "audio/x-mpegurl"));
  prepareLibrary(server.url("/two.m3u").toString());
  startApp();
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 1; }, 20000));
  ASSERT_TRUE(click("group_News"));
  ASSERT_TRUE(testing_support::waitFor([&] { return titles() == QStringList{"News", "Alpha News", "Beta News"}; }, 5000))
      << titles().join(",").toStdString();
  ASSERT_TRUE(click("sortButton"));
  ASSERT_TRUE(click("sortOption2"));  // Z to A
  EXPECT_TRUE(testing_support::waitFor([&] { return titles() == QStringList{"News", "Beta News", "Alpha News"}; }, 5000))
      << titles().join(",").toStdString();
}

TEST_F(AppStart, TheMiniPlayerIsDraggedInsideTheWindowAndAFlingDownStops) {
  RUN_ISOLATED();
  prepareLibrary();
  startApp();
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 3; }, 20000));
  ASSERT_TRUE(click("group_News"));
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 4; }, 5000));
  const QString alpha = rows("key")[1];
  ASSERT_TRUE(testing_support::waitFor([&] {
    window()->grabWindow();
    return visible(("channel_" + alpha).toUtf8().constData());
  }, 5000));
  ASSERT_TRUE(click("channel_" + alpha));
  ASSERT_TRUE(waitVisible("playerPage", 10000));
  ASSERT_TRUE(click("playerPageClose"));
  ASSERT_TRUE(waitVisible("miniPlayer", 5000));
  QQuickItem* card = item("miniPlayer");
  // It lives in the body under the app bar, in the body's coordinates.
  const QQuickItem* body = card->parentItem();
  ASSERT_EQ(body->width(), 1280);
  ASSERT_LT(body->height(), 720) << "the app bar is not the card's";
  const QPointF start(body->width() - 188, body->height() - 116);
  EXPECT_EQ(card->position(), start) << "starts bottom-right";

  // Moves the mouse from `from` by `by` in steps a frame apart, with the button held.
  auto drag = [&](QPoint from, QPoint by, int steps) {
    QTest::mousePress(window(), Qt::LeftButton, {}, from);
    for (int i = 1; i <= steps; ++i) {
      QTest::qWait(16);
      QTest::mouseMove(window(), from + by * i / steps);
    }
    QTest::mouseRelease(window(), Qt::LeftButton, {}, from + by);
  };
  auto centre = [&] { return card->mapToScene(QPointF(60, 60)).toPoint(); };
  // A slow drag moves the card and keeps playback.
  drag(centre(), QPoint(-400, -300), 40);
  EXPECT_EQ(card->position(), start + QPointF(-400, -300));
  EXPECT_TRUE(visible("miniPlayer"));
  EXPECT_FALSE(visible("playerPage")) << "a drag does not open the page";
  // Past the edges it stops 8 px inside.
  drag(centre(), QPoint(-2000, -2000), 40);
  EXPECT_EQ(card->position(), QPointF(8, 8));
  // A quick downward fling stops playback.
  drag(centre(), QPoint(0, 300), 5);
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("miniPlayer"); }, 5000));
  EXPECT_FALSE(homeState()->property("playing").toBool());
}

TEST_F(AppStart, LockedBoxShowsTryAgainWhichWorksOnceReleased) {
  RUN_ISOLATED();
  prepareLibrary();
  // Another running copy holds the channel box.
  const QByteArray lockPath = (documents() + "/channels.lock").toUtf8();
  int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  struct stat held {};
  ASSERT_EQ(::fstat(fd, &held), 0);

  startApp();
  ASSERT_TRUE(testing_support::waitFor([&] { return visible("bootError"); }, 20000));
  EXPECT_FALSE(visible("bootSpinner"));
  EXPECT_FALSE(visible("homeScreen"));
  auto* button = item("tryAgainButton");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->property("text").toString(), "Try again");

  // A retry while the lock is still held fails again, and the holder's file is untouched.
  QMetaObject::invokeMethod(button, "clicked");
  QTest::qWait(500);
  EXPECT_TRUE(visible("bootError"));
  struct stat now {};
  ASSERT_EQ(::stat(lockPath.constData(), &now), 0);
  EXPECT_EQ(now.st_ino, held.st_ino);

  ::close(fd);
  QMetaObject::invokeMethod(button, "clicked");
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 3; }, 20000));
  EXPECT_FALSE(visible("splash"));
}

TEST_F(AppStart, LostChannelKeyShowsTheDataLossWarningOnce) {
  RUN_ISOLATED();
  prepareLibrary();
  runTask(core::KeychainSecretStore().remove("kest_channels_key"));
  startApp();
  ASSERT_TRUE(testing_support::waitFor([&] { return visible("dataLossWarning"); }, 20000));
  auto* text = item("dataLossText");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->property("text").toString().startsWith("Your favorites and custom order"));
  // The playlist survived, so its channels come back from the source.
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 3; }, 20000));
  auto prefs = state::Preferences::openIn(support());
  EXPECT_FALSE(prefs->getBool("data_loss_channels").value_or(false));
}

// A playlists box erased whole: the program opens without the playlist, but tells the
// user and keeps the file as it was beside the box.
TEST_F(AppStart, AnErasedPlaylistsBoxIsToldAndKeptAside) {
  RUN_ISOLATED();
  prepareLibrary();
  const QByteArray erased(4096, char(0xFF));
  {
    QFile f(documents() + "/playlists.kest");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(erased);
  }
  startApp();
  ASSERT_TRUE(waitVisible("dataLossWarning", 20000));
  EXPECT_EQ(item("dataLossWarning")->property("title").toString(), "Data recovery issue");
  const QString text = textOf("dataLossText");
  EXPECT_TRUE(text.startsWith("Part of the playlists saved on this device was damaged")) << text.toStdString();
  QFile copy(documents() + "/playlists.kest.damaged");
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), erased);
  EXPECT_EQ(QFileInfo(documents() + "/playlists.kest").size(), 0);
  ASSERT_TRUE(click("dataLossDismiss"));
  EXPECT_TRUE(testing_support::waitFor([&] { return !visible("dataLossWarning"); }, 5000));
  auto prefs = state::Preferences::openIn(support());
  EXPECT_FALSE(prefs->getBool("data_damaged_playlists").has_value());
}

// The program killed while it holds a channel list saved in batches, with ten favourites
// marked one at a time; then four bytes of 0xFF over the length of a frame in the
// middle of channels.kest, channels.lock as the kill left it. The next start tells the
// user, and keeps every channel and every favourite.
TEST_F(AppStart, ErasedBytesInTheChannelsBoxOfAKilledProgramAreToldAndTheFavouritesKept) {
  RUN_ISOLATED_ON_DISPLAY();
  applyShotLook();
  prepareLibrary();
  constexpr int kChannels = 200, kBatches = 10, kFavourites = 10;
  const auto id = [](int i) { return QStringLiteral("ch-%1").arg(i, 3, 10, QLatin1Char('0')); };
  const auto channel = [&](int i, bool favourite) {
    return std::make_shared<core::Channel>(id(i), QStringLiteral("Channel %1").arg(i),
                                           QStringLiteral("http://127.0.0.1:9/%1").arg(i), "pl-1", std::nullopt,
                                           QStringLiteral("Group %1").arg(i % 4), std::nullopt, favourite, i);
  };
  {
    store::KestImpl kest;
    kest.init(documents());
    core::registerRecordAdapters(kest);
    auto box = runTask(core::SecureStore::openEncryptedChannelsBox(
        kest, std::make_shared<core::KeychainSecretStore>(), state::Preferences::openIn(support())));
    for (int b = 0; b < kBatches; ++b) {
      std::vector<std::pair<store::Key, std::shared_ptr<core::Channel>>> batch;
      for (int i = b * kChannels / kBatches; i < (b + 1) * kChannels / kBatches; ++i) batch.emplace_back(id(i), channel(i, false));
      runTask(box->putAll(std::move(batch)));
    }
    for (int f = 0; f < kFavourites; ++f) runTask(box->put(id(f * 20 + 5), channel(f * 20 + 5, true)));
    runTask(box->close());
  }

  QProcess program;
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(QStringLiteral(OSKELU_PROGRAM), {});
  ASSERT_TRUE(program.waitForStarted(20000));
  // Once it holds both boxes, each lock file saying what it knows, the program is killed.
  const auto holds = [&](const char* box) {
    return QFileInfo(documents() + "/" + box + ".lock").size() == store::format::kLockRecordSize;
  };
  ASSERT_TRUE(waitFor([&] { return (holds("playlists") && holds("channels")) || program.state() == QProcess::NotRunning; },
                      60000));
  ASSERT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString();
  QTest::qWait(1000);
  program.kill();  // SIGKILL: nothing runs on the way out
  ASSERT_TRUE(program.waitForFinished(20000));
  ASSERT_TRUE(QFileInfo::exists(documents() + "/channels.lock")) << "a kill leaves the lock file";

  QFile file(documents() + "/channels.kest");
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  std::vector<int> starts;
  for (int p = 0; p + 4 <= bytes.size(); p += int(qFromLittleEndian<quint32>(bytes.constData() + p))) starts.push_back(p);
  ASSERT_EQ(starts.size(), size_t(kChannels + kFavourites));
  bytes.replace(starts[kChannels / 2], 4, QByteArray(4, char(0xFF)));  // the first frame of the sixth batch
  file.seek(0);
  file.write(bytes);
  file.close();

  startApp();
  ASSERT_TRUE(waitVisible("dataLossWarning", 20000));
  EXPECT_EQ(item("dataLossWarning")->property("title").toString(), "Data recovery issue");
  const QString text = textOf("dataLossText");
  EXPECT_TRUE(text.startsWith("A damaged file on this device was repaired")) << text.toStdString();
  shot("data-recovery-after-kill");
  QFile copy(documents() + "/channels.kest.damaged");
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), bytes);
  ASSERT_TRUE(click("dataLossDismiss"));
  EXPECT_TRUE(waitFor([&] { return !visible("dataLossWarning"); }, 5000));
  ASSERT_TRUE(waitFor([&] { return homeState()->property("favoritesCount").toInt() == kFavourites; }, 20000))
      << homeState()->property("favoritesCount").toInt();
  ASSERT_TRUE(waitFor([&] { return !titles().isEmpty(); }, 20000));
  EXPECT_EQ(titles(), (QStringList{"Favorites", "Group 0", "Group 1", "Group 2", "Group 3"}));
}

TEST_F(AppStart, DamagedSettingsAreKeptAsideAndTheUserIsTold) {
  RUN_ISOLATED();
  prepareLibrary();
  const QByteArray damaged = R"({"active_playlist_id": "pl-1", "themeCol)";
  {
    QFile f(support() + "/preferences.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(damaged);
  }
  startApp();
  // The library is still there: the keys live in the keyring, not in the settings.
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 3; }, 20000)) << titles().join(",").toStdString();
  ASSERT_TRUE(visible("settingsResetNotice"));
  const QStringList kept = QDir(support()).entryList({"preferences.damaged-*.json"}, QDir::Files);
  ASSERT_EQ(kept.size(), 1);
  QFile copy(support() + "/" + kept.first());
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), damaged);
  const QString text = item("settingsResetText")->property("text").toString();
  EXPECT_TRUE(text.startsWith("Your settings couldn't be read")) << text.toStdString();
  EXPECT_TRUE(text.contains(kept.first())) << text.toStdString();
  // The new settings file is sound.
  EXPECT_NO_THROW(state::Preferences::openIn(support()));

  QMetaObject::invokeMethod(item("settingsResetDismiss"), "clicked");
  EXPECT_TRUE(testing_support::waitFor([&] { return !visible("settingsResetNotice"); }, 5000));
}

// A new user, driven through the program's own views with mouse and keys.
TEST_F(AppStart, NewUserAddsAnM3uPlaylistStarsAChannelAndFindsItAfterARestart) {
  RUN_ISOLATED();
  startApp();
  ASSERT_TRUE(waitVisible("homeEmptyState"));
  EXPECT_EQ(item("homeTitle")->property("text").toString(), "Oskelu");
  addPlaylist("Loopback", server.url("/list.m3u").toString());
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 3; }, 20000)) << titles().join(",").toStdString();
  EXPECT_EQ(titles(), (QStringList{"News", "Sport", "No category"}));

  ASSERT_TRUE(click("group_News"));
  const bool opened = testing_support::waitFor([&] { return titles().size() == 4; }, 5000);
  if (!opened) window()->grabWindow().save("/tmp/ui1_group.png");
  ASSERT_TRUE(opened) << titles().join(",").toStdString() << " at " << item("group_News")->mapToScene(QPointF(0, 0)).y();
  EXPECT_EQ(titles()[1], "Alpha News");
  const QString alpha = rows("key")[1];
  ASSERT_TRUE(testing_support::waitFor([&] {
    window()->grabWindow();  // a frame lays out the rows the group just added
    return visible(("channel_" + alpha).toUtf8().constData());
  }, 5000));
  ASSERT_TRUE(click("star_" + alpha));
  ASSERT_TRUE(testing_support::waitFor([&] { return homeState()->property("favoritesCount").toInt() == 1; }, 5000));
  // The favourites group heads the list now, and the group stayed open.
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 5; }, 5000));
  EXPECT_EQ(titles()[0], "Favorites");
  EXPECT_EQ(titles()[2], "Alpha News");

  // Playing opens the player page over the home, which stays shown beneath it.
  ASSERT_TRUE(click("channel_" + alpha));
  ASSERT_TRUE(waitVisible("playerPage", 10000));
  EXPECT_TRUE(visible("route_home")) << "the player route is not opaque";
  EXPECT_FALSE(visible("miniPlayer"));
  EXPECT_FALSE(visible("homeAppBar"));
  EXPECT_EQ(item("playerPageTitle")->property("text").toString(), "Alpha News");
  // Closed, the mini player takes over; its card opens the page again, Esc closes it.
  ASSERT_TRUE(click("playerPageClose"));
  ASSERT_TRUE(waitVisible("miniPlayer", 5000));
  EXPECT_FALSE(visible("playerPage"));
  EXPECT_EQ(item("miniPlayerTitle")->property("text").toString(), "Alpha News");
  ASSERT_TRUE(click("miniPlayerCard"));
  ASSERT_TRUE(waitVisible("playerPage", 5000));
  EXPECT_FALSE(visible("miniPlayer"));
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(waitVisible("miniPlayer", 5000));
  // Its close button stops playback.
  ASSERT_TRUE(click("miniPlayerClose"));
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("miniPlayer"); }, 5000));
  EXPECT_FALSE(homeState()->property("playing").toBool());

  // The same library after a restart.
  vc.reset();
  startApp();
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 4; }, 20000)) << titles().join(",").toStdString();
  EXPECT_EQ(titles(), (QStringList{"Favorites", "News", "Sport", "No category"}));
  EXPECT_EQ(item("playlistPicker")->property("displayText").toString(), "Loopback");
  EXPECT_EQ(homeState()->property("favoritesCount").toInt(), 1);
  EXPECT_EQ(homeState()->property("currentTab").toInt(), 1);
}

TEST_F(AppStart, NewUserAddsAnXtreamCodesAccount) {
  RUN_ISOLATED();
  server.route("/player_api.php", [](const ServerRequest& r) {
    const QByteArray q = r.query();
    if (!q.contains("username=ann") || !q.contains("password=s%3Ecret")) return ServerResponse::json("{}");
    if (q.contains("action=get_live_categories"))
      return ServerResponse::json(R"([{"category_id":"1","category_name":"News"},{"category_id":"2","category_name":"Kids"}])");
    if (q.contains("action=get_live_streams"))
      return ServerResponse::json(R"([{"stream_id":7,"name":"Seven","category_id":"1"},
                                      {"stream_id":8,"name":"Eight","category_id":"2"}])");
    return ServerResponse::json("[]");
  });
  startApp();
  ASSERT_TRUE(waitVisible("homeEmptyState"));
  addPlaylist("Account", QString::fromLatin1(server.baseUrl()), "ann", "s>cret");
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 2; }, 20000)) << titles().join(",").toStdString();
  EXPECT_EQ(titles(), (QStringList{"News", "Kids"}));
  ASSERT_TRUE(click("group_Kids"));
  ASSERT_TRUE(testing_support::waitFor([&] { return titles() == QStringList({"News", "Kids", "Eight"}); }, 5000));
}

TEST_F(AppStart, APlaylistWhoseAddressAnswers404SaysSoAndListsNothing) {
  RUN_ISOLATED();
  startApp();
  ASSERT_TRUE(waitVisible("homeEmptyState"));
  addPlaylist("Broken", server.url("/missing.m3u").toString());
  ASSERT_TRUE(testing_support::waitFor([&] { return snackText().startsWith("Error loading: "); }, 20000))
      << snackText().toStdString();
  EXPECT_TRUE(snackText().contains("404")) << snackText().toStdString();
  EXPECT_FALSE(homeState()->property("hasChannels").toBool());
  EXPECT_FALSE(homeState()->property("loading").toBool());
  EXPECT_TRUE(titles().isEmpty());
}

}  // namespace
}  // namespace oskelu::app
