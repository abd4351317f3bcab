// The ten-foot full-screen player through the real program in TV device mode, by remote
// keys alone, against the stand-in native player on loopback streams: zapping by arrows
// and by digits with the guide strip and the list's playing mark following, the previous
// channel, every overlay, a channel that answers 404 and shows its failure, keys
// held on the X server, audio and subtitle tracks of a two-language stream, and a 10 s
// recording played back from the recordings section and deleted there.
#include <QAbstractItemModel>
#include <QDateTime>

#include <functional>
#include <limits>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <tuple>

#include "app/app_harness.h"
#include "app/frame_sampler.h"
#include "player/video_item.h"
#include "plugins/tv_device/media3_stand_in.h"
#include "testing/stream_fixture.h"
#include "testing/wait.h"

namespace oskelu::app {
namespace {

using namespace testing_support;

// German and English audio and two subtitle streams, made by ffmpeg once.
QByteArray twoLanguageStream() {
  static QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("duo.mkv"));
  if (!QFile::exists(out)) {
    QFile srt(dir.filePath(QStringLiteral("subs.srt")));
    if (!srt.open(QIODevice::WriteOnly)) return {};
    srt.write("1\n00:00:00,000 --> 00:01:00,000\nHallo\n");
    srt.close();
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-f",
                  "lavfi", "-i", "sine=frequency=440", "-f", "lavfi", "-i", "sine=frequency=880", "-i", srt.fileName(),
                  "-i", srt.fileName(), "-t", "60", "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s", "-map",
                  "4:s", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "mp2", "-c:s", "srt", "-metadata:s:a:0",
                  "language=ger", "-metadata:s:a:1", "language=eng", "-metadata:s:s:0", "language=ger",
                  "-metadata:s:s:1", "language=fre", out});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) return {};
  }
  QFile f(out);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Calls back on a signal of an object whose class lives in the program's library, out of
// this test's reach but for its meta-object.
class SignalWatch : public QObject {
  Q_OBJECT
 public:
  SignalWatch(QObject* sender, const char* signal, std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
    connect(sender, signal, this, SLOT(fired()));
  }
 private Q_SLOTS:
  void fired() { onSignal_(); }

 private:
  std::function<void()> onSignal_;
};

class TvPlayerE2e : public test::AppHarness {
 protected:
  QObject* player() {
    QQuickItem* p = item("tvFullPlayer");
    return p ? p->property("state").value<QObject*>() : nullptr;
  }
  QVariant playerValue(const char* name) {
    QObject* p = player();
    return p ? p->property(name) : QVariant();
  }
  // The channel playing now (its title), once the player reports it playing.
  bool waitPlaying(const QString& title, int ms = 60000) {
    return testing_support::waitFor([&] {
      return playerValue("title").toString() == title && !playerValue("pending").toBool() &&
             playerValue("playing").toBool();
    }, ms);
  }
  bool waitValue(const char* name, const QVariant& value, int ms = 10000) {
    return testing_support::waitFor([&] { return playerValue(name) == value; }, ms);
  }
  // The native player has the track of that type and language in use.
  static bool inUse(const char* type, const char* lang) {
    auto* native = plugins::tv_device::Media3StandIn::current();
    if (!native) return false;
    const auto tracks = native->controller().tracks();
    return std::any_of(tracks.begin(), tracks.end(),
                       [&](const auto& t) { return t.type == type && t.lang == lang && t.selected; });
  }
  static QString programOf(const char* channel) { return QString::fromLatin1(channel) + " at Noon"; }
  // The programme the guide strip shows, once the guide has arrived.
  bool waitProgram(const QString& title, int ms = 20000) { return waitValue("programTitle", title, ms); }
  // The row the channel list marks as playing (the list must be open).
  QString playingRow() {
    auto* rows = qobject_cast<QAbstractItemModel*>(playerValue("navChannels").value<QObject*>());
    if (!rows) return {};
    const QHash<int, QByteArray> roles = rows->roleNames();
    const int playing = roles.key("playing"), title = roles.key("title");
    for (int i = 0; i < rows->rowCount(); ++i)
      if (rows->index(i, 0).data(playing).toBool()) return rows->index(i, 0).data(title).toString();
    return {};
  }
  // Opens the channel list, reads its playing row, closes it.
  QString playingInList() {
    key(Qt::Key_Select);
    if (!waitVisible("tvPlayerNav")) return QStringLiteral("(no list)");
    const QString row = playingRow();
    key(Qt::Key_Back);
    if (!testing_support::waitFor([&] { return !visible("tvPlayerNav"); }, 5000)) return QStringLiteral("(still open)");
    return row;
  }
  // What the player shows, and where the keys go (for failure messages).
  std::string shown() {
    return QStringLiteral("title \"%1\" pending %2 playing %3 keys %4 nav %5/%6 focus %7")
        .arg(playerValue("title").toString())
        .arg(playerValue("pending").toBool())
        .arg(playerValue("playing").toBool())
        .arg(playerValue("keysReady").toBool())
        .arg(playerValue("navColumn").toInt())
        .arg(navGroup(), focusPath())
        .toStdString();
  }
  QString navGroup() {
    return playerValue("navGroupKeys").toStringList().value(playerValue("navGroupIndex").toInt());
  }
  // In the open channel list: to the groups, down to the named one, into its channels.
  void navToGroup(const QString& name) {
    key(Qt::Key_Left);
    ASSERT_TRUE(waitValue("navColumn", 1)) << shown();
    for (int i = 0; i < 6 && navGroup() != name; ++i) {
      const QString before = navGroup();
      key(Qt::Key_Down);
      ASSERT_TRUE(testing_support::waitFor([&] { return navGroup() != before; }, 5000)) << shown();
    }
    ASSERT_EQ(navGroup(), name) << shown();
    key(Qt::Key_Right);
    ASSERT_TRUE(waitValue("navColumn", 2)) << shown();
  }
  // A key after the screen lets keys in.
  bool ready() { return testing_support::waitFor([&] { return playerValue("keysReady").toBool(); }, 10000); }

  // Alpha and Beta have a programme on the air now in the guide; the others have none.
  // Numbered 1, 2, 3, 7 and 8: from Gamma on a number is not the channel's place.
  void library() {
    QByteArray list = "#EXTM3U url-tvg=\"" + server.url("/guide.xml").toEncoded() + "\"\n";
    QByteArray guide = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto stamp = [](const QDateTime& t) { return t.toUTC().toString("yyyyMMddHHmmss").toLatin1() + " +0000"; };
    for (const auto& [name, group, number] : {std::tuple{"Alpha", "News", 1}, {"Beta", "News", 2},
                                              {"Broken", "News", 3}, {"Gamma", "Sport", 7}, {"Duo", "Films", 8}}) {
      const QByteArray key = QByteArray(name).toLower() + ".tv";
      const bool inGuide = qstrcmp(name, "Alpha") == 0 || qstrcmp(name, "Beta") == 0;
      list += QByteArray("#EXTINF:-1 tvg-chno=\"") + QByteArray::number(number) + "\" group-title=\"" + group +
              "\"" + (inGuide ? " tvg-id=\"" + key + "\"" : QByteArray()) + "," + name + "\n" +
              server.url(QByteArray("/live/") + name).toString().toUtf8() + "\n";
      if (inGuide)
        guide += "<channel id=\"" + key + "\"><display-name>" + name + "</display-name></channel>\n" +
                 "<programme start=\"" + stamp(now.addSecs(-1800)) + "\" stop=\"" + stamp(now.addSecs(7200)) +
                 "\" channel=\"" + key + "\"><title>" + programOf(name).toUtf8() + "</title></programme>\n";
    }
    guide += "</tv>\n";
    server.route("/guide.xml", ServerResponse::text(guide, "application/xml"));
    // Sent at the pace it plays, as a live channel is: a player that has read ahead as far
    // as its cache holds writes nothing more into a recording until the server sends more.
    ServerResponse paced;
    paced.body = testStreamBytes({.seconds = 60});
    paced.chunkSize = int(paced.body.size() / (60 * 20));
    paced.trickleInterval = std::chrono::milliseconds(50);
    for (const char* name : {"Alpha", "Beta", "Gamma"}) server.route(QByteArray("/live/") + name, paced);
    // Refuses until the test lets it play.
    server.route("/live/Broken", [this, paced](const ServerRequest&) {
      ++brokenAsked;
      return brokenServes ? paced : ServerResponse::error(404);
    });
    server.route("/live/Duo", ServerResponse::text(twoLanguageStream(), "video/x-matroska"));
    server.route("/tv.m3u", ServerResponse::text(list, "audio/x-mpegurl"));
    prepareLibrary(server.url("/tv.m3u").toString());
  }
  // What a dialog shows (dialogs open in the window's popup layer).
  QQuickItem* inPopup(const char* name) { return test::findItem(popupLayer(), name); }
  bool popupVisible(const char* name) {
    QQuickItem* i = inPopup(name);
    return i && i->isVisible();
  }
  // The state of the open tracks dialog.
  QObject* tracksDialog() {
    QQuickItem* layer = popupLayer();
    for (QObject* root : {static_cast<QObject*>(layer), static_cast<QObject*>(window()->contentItem()),
                          static_cast<QObject*>(window())})
      if (root)
        if (QObject* s = root->findChild<QObject*>("tvTracksState")) return s;
    return nullptr;
  }
  QVariantList tracksRows() {
    QObject* d = tracksDialog();
    return d ? d->property("rows").toList() : QVariantList();
  }
  static bool marked(const QVariantList& rows, const QString& text) {
    for (const auto& r : rows)
      if (r.toMap().value("text") == text) return r.toMap().value("marked").toBool();
    return false;
  }
  int brokenAsked = 0;
  bool brokenServes = false;
  // From the start: the live section, the group's channels in the guide.
  void openGrid(const QString& group) {
    startTvApp();
    ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
    ASSERT_TRUE(testing_support::waitFor([&] { return homeValue("groupLabels").toStringList().contains(group); }, 20000));
    key(Qt::Key_Right);
    ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
    for (int i = 0; i < 6 && selectedGroup() != group; ++i) key(Qt::Key_Down);
    key(Qt::Key_Right);
    ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
  }
  // From the start: the live section, the News group, Alpha full screen.
  void openAlpha() {
    ASSERT_NO_FATAL_FAILURE(openGrid("News"));
    key(Qt::Key_Select);
    ASSERT_TRUE(waitVisible("tvFullPlayer"));
    ASSERT_TRUE(ready());
    ASSERT_TRUE(waitPlaying("Alpha")) << playerValue("title").toString().toStdString();
  }
};

TEST_F(TvPlayerE2e, ZapDigitsPreviousChannelAndOverlaysByRemoteKeys) {
  RUN_ISOLATED_ON_DISPLAY();
  library();
  openAlpha();
  ASSERT_TRUE(waitProgram(programOf("Alpha"))) << shown();

  // Down and Up zap within News: the strip and the list follow the channel that plays.
  key(Qt::Key_Down);
  ASSERT_TRUE(waitPlaying("Beta")) << shown();
  EXPECT_TRUE(waitProgram(programOf("Beta"))) << shown();
  EXPECT_EQ(playingInList(), "Beta");
  key(Qt::Key_Up);
  ASSERT_TRUE(waitPlaying("Alpha")) << shown();
  EXPECT_TRUE(waitProgram(programOf("Alpha"))) << shown();
  EXPECT_EQ(playingInList(), "Alpha");

  // A channel that answers 404: the failure on black, nothing of Alpha, no programme.
  key(Qt::Key_Down, 2);
  ASSERT_TRUE(testing_support::waitFor([&] { return playerValue("title").toString() == "Broken" &&
                                           !playerValue("pending").toBool(); }, 10000)) << shown();
  ASSERT_TRUE(waitValue("failed", true, 20000)) << shown();
  ASSERT_TRUE(waitVisible("tvPlayerFailed")) << shown();
  EXPECT_EQ(item("tvPlayerFailedText")->property("text").toString(),
            "This channel can't be played right now. Check the connection and the server.");
  EXPECT_TRUE(visible("tvPlayerCover")) << "the last picture of Alpha stays hidden";
  EXPECT_FALSE(visible("tvPlayerSpinner"));
  EXPECT_EQ(playerValue("programTitle").toString(), "") << "Broken has no guide";
  EXPECT_EQ(playingInList(), "Broken");
  // The overlays still answer, and the viewer zaps on at once.
  key(Qt::Key_Right);
  ASSERT_TRUE(waitVisible("tvPlayerActionBar", 5000)) << shown();
  key(Qt::Key_Back);
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("tvPlayerActionBar"); }, 5000)) << shown();
  key(Qt::Key_Down);
  ASSERT_TRUE(waitPlaying("Alpha")) << "past the last channel of News: the first; " << shown();
  EXPECT_FALSE(playerValue("failed").toBool());
  EXPECT_TRUE(testing_support::waitFor([&] { return !visible("tvPlayerCover"); }, 10000)) << shown();

  // Digits pick by number: 7 is Gamma (fourth in the list); no channel has 9. The digits
  // show for a moment only, which a loaded machine can pass between two looks: latched.
  QQuickItem* digits = test::findItem(window()->contentItem(), "tvPlayerDigits", true);  // hidden until a digit
  ASSERT_TRUE(digits);
  bool digitsShown = false;
  const auto latch = QObject::connect(digits, &QQuickItem::visibleChanged, [&] {
    digitsShown = digitsShown || digits->isVisible();
  });
  key(Qt::Key_7);
  ASSERT_TRUE(waitPlaying("Gamma")) << shown();
  QObject::disconnect(latch);
  EXPECT_TRUE(digitsShown) << "the digit typed was shown";
  EXPECT_EQ(playerValue("programTitle").toString(), "") << "Gamma has no guide";
  EXPECT_EQ(playingInList(), "Gamma");
  key(Qt::Key_9);
  ASSERT_TRUE(testing_support::waitFor([&] { return snackText() == "Channel 9 not found"; }, 10000));
  // 0: back to the channel before.
  key(Qt::Key_0);
  ASSERT_TRUE(waitPlaying("Alpha")) << shown();
  EXPECT_TRUE(waitProgram(programOf("Alpha"))) << shown();

  // The information overlay hides by itself and comes back with a key.
  ASSERT_TRUE(testing_support::waitFor([&] { return !playerValue("infoVisible").toBool(); }, 15000));
  key(Qt::Key_F5);  // a key with no action of its own
  ASSERT_TRUE(testing_support::waitFor([&] { return playerValue("infoVisible").toBool(); }, 5000));
  ASSERT_TRUE(waitVisible("tvPlayerInfo"));

  // Back: the home, the channel still in the preview.
  key(Qt::Key_Back);
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("tvFullPlayer") && homeValue("hasChannel").toBool(); }, 10000));
}

// Keys held on the X server, which repeats them in its own release and press pairs
// (part of which Qt leaves unflagged): each acts once.
TEST_F(TvPlayerE2e, HeldDownZapsOnceAndHeldOkTogglesTheFavouriteOnce) {
  RUN_ISOLATED_ON_DISPLAY();
  library();
  openAlpha();
  watchSnacks();
  ASSERT_TRUE(holdKeyOnX(Qt::Key_Down, 1500));
  ASSERT_TRUE(waitPlaying("Beta")) << shown();
  QTest::qWait(1000);  // a second zap would play 700 ms after its key
  EXPECT_EQ(playerValue("title").toString(), "Beta") << shown();
  EXPECT_FALSE(playerValue("pending").toBool()) << shown();

  ASSERT_TRUE(holdKeyOnX(Qt::Key_Return, 1500));
  ASSERT_TRUE(testing_support::waitFor([&] { return playerValue("favorite").toBool(); }, 5000)) << shown();
  QTest::qWait(500);
  EXPECT_EQ(takeSnacks(), QStringList{"Added to favorites"});
  EXPECT_FALSE(playerValue("navOpen").toBool()) << "the release opens nothing";
  EXPECT_FALSE(visible("tvPlayerNav"));
}

TEST_F(TvPlayerE2e, HeldRightInAFilmSeeksOneStep) {
  RUN_ISOLATED_ON_DISPLAY();
  server.route("/player_api.php", [](const ServerRequest& r) {
    const QByteArray q = r.query();
    if (q.contains("action=get_live_categories"))
      return ServerResponse::json(R"([{"category_id":"1","category_name":"News"}])");
    if (q.contains("action=get_live_streams"))
      return ServerResponse::json(R"([{"stream_id":7,"name":"Alpha News","category_id":"1"}])");
    if (q.contains("action=get_vod_categories"))
      return ServerResponse::json(R"([{"category_id":"1","category_name":"Long"}])");
    if (q.contains("action=get_vod_streams"))
      return ServerResponse::json(R"([{"stream_id":2,"name":"Long Film","category_id":"1","container_extension":"ts"}])");
    return ServerResponse::json("[]");
  });
  server.route("/movie/ann/pw/2.ts",
               test::seekableFile(testStreamBytes({.seconds = 120, .width = 160, .height = 120}), "video/mp2t"));
  prepareLibrary(QString::fromLatin1(server.baseUrl()), core::IptvPlaylistType::xtream, "ann", "pw");
  startTvApp();
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  // The films section (the third row) once the account has answered, its first film.
  ASSERT_TRUE(testing_support::waitFor([&] { return item("tvSidebarRow_2") != nullptr; }, 20000));
  for (int i = 0; i < 8 && homeValue("highlightedSection").toInt() != 2; ++i) {
    key(Qt::Key_Down);
    (void)testing_support::waitFor([&] { return homeValue("highlightedSection").toInt() == 2; }, 500);
  }
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] { return modelRows("vod-items", "name").size() == 1; }, 20000));
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("vod-items")) << focusPath().toStdString();
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvFullPlayer"));
  ASSERT_TRUE(ready());
  auto* native = plugins::tv_device::Media3StandIn::current();
  ASSERT_NE(native, nullptr);
  auto seconds = [&] { return native->controller().position().count() / 1e6; };
  ASSERT_TRUE(testing_support::waitFor([&] { return !playerValue("live").toBool() && seconds() > 2; }, 30000))
      << shown();

  // One step of 10 s, however long the key is held; no scrub runs on.
  const double before = seconds();
  QElapsedTimer played;
  played.start();
  ASSERT_TRUE(holdKeyOnX(Qt::Key_Right, 1600));
  ASSERT_TRUE(testing_support::waitFor([&] { return seconds() >= before + 10; }, 10000)) << seconds();
  QTest::qWait(1500);
  EXPECT_FALSE(playerValue("scrubbing").toBool());
  // One step plus what played meanwhile, however slow the run; a second step would add 10 s.
  EXPECT_LT(seconds(), before + 10 + played.elapsed() / 1000.0 + 5) << "from " << before;
  EXPECT_FALSE(native->controller().ended());
}

TEST_F(TvPlayerE2e, TheChannelListPlaysAChannelOfAnotherGroup) {
  RUN_ISOLATED_ON_DISPLAY();
  library();
  openAlpha();
  // The channel list: to the groups, down to Sport, into its channels, OK plays Gamma.
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvPlayerNav")) << shown();
  ASSERT_NO_FATAL_FAILURE(navToGroup("Sport"));
  key(Qt::Key_Select);
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("tvPlayerNav"); }, 5000)) << shown();
  // The list started it (whether this stream reports playing soon is the controller's).
  ASSERT_TRUE(testing_support::waitFor([&] { return playerValue("title").toString() == "Gamma"; }, 10000)) << shown();
}

// The window's render thread puts each new picture of the full-screen player on screen
// by itself: a UI thread held up (a long layout, a guide arriving) does not stop it.
TEST_F(TvPlayerE2e, ThePictureGoesOnWhileTheUiThreadStalls) {
  RUN_ISOLATED_ON_DISPLAY();
  library();
  openAlpha();
  // The video item shown largest: the full-screen player's.
  player::MpvVideoItem* video = nullptr;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
    if (!i->isVisible()) return;
    auto* v = qobject_cast<player::MpvVideoItem*>(i);
    if (v && (!video || v->width() * v->height() > video->width() * video->height())) video = v;
    for (QQuickItem* child : i->childItems()) walk(child);
  };
  walk(window()->contentItem());
  ASSERT_NE(video, nullptr) << shown();
  const int start = video->picturesPresented();
  ASSERT_TRUE(testing_support::waitFor([&] { return video->picturesPresented() > start + 10; }, 30000)) << shown();
  const int before = video->picturesPresented();
  QThread::msleep(500);
  // 25 pictures a second: some 12 in the stall, fewer on a loaded machine; a hand-over
  // through the UI thread shows at most the one already under way.
  EXPECT_GE(video->picturesPresented() - before, 2) << shown();
}

TEST_F(TvPlayerE2e, AudioAndSubtitleTracksOfATwoLanguageStream) {
  RUN_ISOLATED_ON_DISPLAY();
  library();
  openAlpha();
  // The channel list: to the groups, down to Films, into its channels, OK plays Duo.
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvPlayerNav")) << shown();
  ASSERT_NO_FATAL_FAILURE(navToGroup("Films"));
  key(Qt::Key_Select);
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("tvPlayerNav"); }, 5000));
  // The dialog lists what the player knows when it opens: wait until the player has read
  // the stream's picture, both sound tracks and both subtitles (not for "playing", which
  // a loaded machine can drop for a moment).
  ASSERT_TRUE(testing_support::waitFor([&] {
    auto* native = plugins::tv_device::Media3StandIn::current();
    return playerValue("title").toString() == "Duo" && !playerValue("pending").toBool() && native &&
           native->controller().tracks().size() == 5;
  }, 60000)) << playerValue("title").toString().toStdString() << " pending " << playerValue("pending").toBool()
             << " tracks "
             << (plugins::tv_device::Media3StandIn::current()
                     ? plugins::tv_device::Media3StandIn::current()->controller().tracks().size()
                     : 0);

  // Audio and subtitles: the action bar's second entry opens the tracks dialog.
  key(Qt::Key_Right);
  ASSERT_TRUE(waitVisible("tvPlayerActionBar"));
  key(Qt::Key_Right);
  ASSERT_TRUE(waitValue("actionBarIndex", 1));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvTracksDialog")) << focusPath().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] { return tracksRows().size() == 7; }, 10000))
      << "two headers, two audio rows, subtitles off, two subtitle rows: " << (tracksDialog() != nullptr) << " "
      << tracksRows().size();
  // The English audio (row 1).
  key(Qt::Key_Down);
  key(Qt::Key_Select);
  ASSERT_TRUE(testing_support::waitFor([&] { return !popupVisible("tvTracksDialog"); }, 5000));
  // The dialog lists what the player reports when it opens: once the player took the choice.
  ASSERT_TRUE(testing_support::waitFor([&] { return inUse("audio", "eng"); }, 10000));
  // Again: the English row is now marked; down to the French subtitles (row 4).
  key(Qt::Key_Right);
  key(Qt::Key_Right);
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvTracksDialog")) << focusPath().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] { return marked(tracksRows(), "English"); }, 10000))
      << "the English audio is the one in use";
  key(Qt::Key_Down, 3);
  ASSERT_TRUE(testing_support::waitFor([&] { return tracksDialog()->property("focusedIndex").toInt() == 4; }, 5000));
  key(Qt::Key_Select);
  ASSERT_TRUE(testing_support::waitFor([&] { return !popupVisible("tvTracksDialog"); }, 5000));
  ASSERT_TRUE(testing_support::waitFor([&] { return inUse("sub", "fre"); }, 10000));
  key(Qt::Key_Right);
  key(Qt::Key_Right);
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvTracksDialog")) << focusPath().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] { return marked(tracksRows(), "Français"); }, 10000))
      << "the French subtitles are shown";
  key(Qt::Key_Back);
  ASSERT_TRUE(testing_support::waitFor([&] { return !popupVisible("tvTracksDialog"); }, 5000));

}

TEST_F(TvPlayerE2e, TenSecondsRecordedPlayBackAndGoFromTheRecordingsSection) {
  RUN_ISOLATED_ON_DISPLAY();
  library();
  openAlpha();
  // The action bar's record entry: on for 10 s, then off.
  key(Qt::Key_Right);
  ASSERT_TRUE(waitVisible("tvPlayerActionBar"));
  key(Qt::Key_Left, 2);
  ASSERT_TRUE(waitValue("actionBarIndex", 2));
  key(Qt::Key_Select);
  ASSERT_TRUE(testing_support::waitFor([&] { return playerValue("recording").toBool(); }, 20000)) << snackText().toStdString();
  // The message comes once the start is done, a moment after the state shows it.
  EXPECT_TRUE(testing_support::waitFor([&] { return snackText().startsWith("Recording Alpha"); }, 10000))
      << snackText().toStdString();
  ASSERT_TRUE(waitVisible("tvPlayerChips"));
  // At least ten seconds, and until the clip holds enough of the stream to be kept.
  QTest::qWait(10000);
  QStringList shownMeanwhile;
  ASSERT_TRUE(testing_support::waitFor([&] {
    const QString now = clipsShown() + " | snack: " + snackText();
    if (shownMeanwhile.value(shownMeanwhile.size() - 1) != now) shownMeanwhile << now;
    return clipLongEnough();
  }, 60000)) << shownMeanwhile.join("\n").toStdString();
  key(Qt::Key_Right);
  if (!visible("tvPlayerActionBar")) key(Qt::Key_Right);
  ASSERT_TRUE(waitVisible("tvPlayerActionBar"));
  key(Qt::Key_Left, 2);
  ASSERT_TRUE(waitValue("actionBarIndex", 2));
  key(Qt::Key_Select);
  ASSERT_TRUE(testing_support::waitFor([&] { return !playerValue("recording").toBool(); }, 20000));
  QStringList seen;
  EXPECT_TRUE(testing_support::waitFor([&] {
    if (!seen.contains(snackText())) seen << snackText();
    return snackText().startsWith("Recording saved");
  }, 20000)) << seen.join(" | ").toStdString();

  // Back to the home, the recordings section: the recording is listed.
  key(Qt::Key_Back);
  key(Qt::Key_Back);
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("tvFullPlayer"); }, 10000));
  for (int i = 0; i < 4 && !focusIn("tv-sidebar"); ++i) {
    key(Qt::Key_Left);
    if (testing_support::waitFor([&] { return focusIn("tv-sidebar"); }, 500)) break;
  }
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  for (int i = 0; i < 8 && homeValue("highlightedSection").toInt() != 6; ++i) key(Qt::Key_Down);
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tvRecordingsPanel")) << focusPath().toStdString();
  ASSERT_TRUE(waitVisible("tvRecording_0"));

  // OK plays it full screen as a film: the transport bar, not the guide strip.
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvFullPlayer"));
  ASSERT_TRUE(ready());
  ASSERT_TRUE(testing_support::waitFor([&] { return !playerValue("live").toBool() && playerValue("playing").toBool(); }, 30000));
  ASSERT_TRUE(waitVisible("tvPlayerTransport"));
  // Its length, once the player knows it. The bar learns it only while it shows: where it
  // hid first (a slow start), a key with no action of its own brings it back.
  ASSERT_TRUE(testing_support::waitFor([&] {
    if (!playerValue("infoVisible").toBool()) key(Qt::Key_F5);
    return playerValue("durationText").toString() != "00:00";
  }, 10000)) << shown();
  // Back stops it; the recordings section again; Right and OK delete it.
  key(Qt::Key_Back);
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("tvFullPlayer"); }, 10000));
  ASSERT_TRUE(waitFocusIn("tvRecordingsPanel")) << focusPath().toStdString();
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tvChoiceDialog")) << focusPath().toStdString();
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvRecordingsEmpty"));
}

// After its retries a channel is given up and nothing more is asked of its server; OK,
// the one key every remote has, asks again, and the failure says so.
TEST_F(TvPlayerE2e, OkTriesAGivenUpChannelAgain) {
  RUN_ISOLATED_ON_DISPLAY();
  library();
  openAlpha();
  key(Qt::Key_Down, 2);
  ASSERT_TRUE(testing_support::waitFor([&] { return playerValue("title").toString() == "Broken" &&
                                           !playerValue("pending").toBool(); }, 10000)) << shown();
  ASSERT_TRUE(waitValue("okRetries", true, 90000)) << "given up; " << shown();
  ASSERT_TRUE(waitVisible("tvPlayerRetryHint")) << shown();
  EXPECT_EQ(textOf("tvPlayerRetryHint"), "Press OK to try again.");
  EXPECT_EQ(textOf("tvPlayerFailedText"),
            "This channel can't be played right now. Check the connection and the server.");
  const int asked = brokenAsked;
  QTest::qWait(4000);  // a few watchdog ticks
  EXPECT_EQ(brokenAsked, asked) << "nothing is asked of the server once given up";

  brokenServes = true;
  key(Qt::Key_Select);
  ASSERT_TRUE(testing_support::waitFor([&] { return brokenAsked > asked; }, 10000)) << shown();
  ASSERT_TRUE(waitPlaying("Broken")) << shown();
  EXPECT_FALSE(playerValue("failed").toBool());
  EXPECT_FALSE(visible("tvPlayerFailed"));
  EXPECT_FALSE(playerValue("navOpen").toBool()) << "OK tried again; it did not open the list";
  EXPECT_TRUE(testing_support::waitFor([&] { return !visible("tvPlayerCover"); }, 20000)) << shown();
}

// Channels of one colour each. Every frame the window draws is read back at two points
// left and right of the middle, where nothing lies over the picture; once another channel
// is asked for (OK in the home's guide, with the channel before in its preview, or a zap),
// no frame shows the colour of the channel before.
class TvPictureE2e : public TvPlayerE2e {
 protected:
  struct Switch {
    qint64 atNs;
    char from;  // the colour of the channel before; 0: none
    char to;
  };
  static constexpr const char* kColours[] = {"red", "lime", "blue"};
  static char colourOfChannel(const QString& title) {
    return title == "Red" ? 'R' : title == "Lime" ? 'G' : title == "Blue" ? 'B' : 0;
  }
  // The channel colours, strictly: a tint, a badge or a focus frame of the screens is none.
  static char colourOf(QRgb c) {
    auto on = [](int v) { return v > 200; };
    auto off = [](int v) { return v < 40; };
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    if (on(r) && off(g) && off(b)) return 'R';
    if (off(r) && on(g) && off(b)) return 'G';
    if (off(r) && off(g) && on(b)) return 'B';
    return off(r) && off(g) && off(b) ? 'k' : '?';
  }
  static bool shows(const test::FrameSampler::Frame& f, char colour) {
    return std::any_of(f.colours.begin(), f.colours.end(), [&](QRgb c) { return colourOf(c) == colour; });
  }
  static bool fills(const test::FrameSampler::Frame& f, char colour) {
    return std::all_of(f.colours.begin(), f.colours.end(), [&](QRgb c) { return colourOf(c) == colour; });
  }
  // The guide's focused row.
  int gridRow() {
    QQuickItem* g = item("tv-epg-grid");
    QObject* grid = g ? g->property("grid").value<QObject*>() : nullptr;
    return grid ? grid->property("focusedRow").toInt() : -1;
  }
  void colourLibrary() {
    QByteArray list = "#EXTM3U\n";
    for (const char* name : {"Red", "Lime", "Blue"}) {
      list += QByteArray("#EXTINF:-1 group-title=\"Colours\",") + name + "\n" +
              server.url(QByteArray("/colour/") + name).toString().toUtf8() + "\n";
      ServerResponse paced;
      paced.body = testStreamBytes({.seconds = 60, .width = 160, .height = 120, .color = QString::fromLatin1(name).toLower()});
      paced.chunkSize = int(paced.body.size() / (60 * 20));
      paced.trickleInterval = std::chrono::milliseconds(50);
      server.route(QByteArray("/colour/") + name, paced);
    }
    server.route("/colours.m3u", ServerResponse::text(list, "audio/x-mpegurl"));
    prepareLibrary(server.url("/colours.m3u").toString());
  }
  // The channel's picture fills a frame taken after the switch (a loaded machine may take
  // its time).
  bool waitShown(test::FrameSampler& frames, const Switch& s) {
    return testing_support::waitFor([&] {
      const auto after = frames.framesAfter(s.atNs);
      return std::any_of(after.begin(), after.end(), [&](const auto& f) { return fills(f, s.to); });
    }, 60000);
  }
  // What each switch's frames showed of the channel before it, up to the next switch.
  static QStringList seenBefore(const std::vector<test::FrameSampler::Frame>& frames, const std::vector<Switch>& switches) {
    QStringList faults;
    for (size_t i = 0; i < switches.size(); ++i) {
      const Switch& s = switches[i];
      const qint64 until = i + 1 < switches.size() ? switches[i + 1].atNs : std::numeric_limits<qint64>::max();
      int count = 0, total = 0;
      qint64 firstMs = -1;
      for (const auto& f : frames) {
        if (f.syncedNs <= s.atNs || f.syncedNs > until) continue;
        ++total;
        if (s.from && shows(f, s.from)) {
          if (count++ == 0) firstMs = (f.syncedNs - s.atNs) / 1'000'000;
        }
      }
      if (count > 0)
        faults << QStringLiteral("switch %1 (%2 to %3): %4 of %5 frames showed %2, first at %6 ms")
                      .arg(i + 1)
                      .arg(QChar(s.from))
                      .arg(QChar(s.to))
                      .arg(count)
                      .arg(total)
                      .arg(firstMs);
    }
    return faults;
  }
};

TEST_F(TvPictureE2e, NothingOfThePreviousChannelIsDrawnOnceAnotherIsAskedFor) {
  RUN_ISOLATED_ON_DISPLAY();
  colourLibrary();
  ASSERT_NO_FATAL_FAILURE(openGrid("Colours"));
  test::FrameSampler frames(window(), {{0.2, 0.55}, {0.8, 0.55}});
  std::vector<Switch> switches;

  // From the guide: OK on Red, then (Back, Red in the preview) on Lime and on Blue.
  for (const char* name : {"Red", "Lime", "Blue"}) {
    SCOPED_TRACE(name);
    if (!switches.empty()) {
      key(Qt::Key_Back);
      ASSERT_TRUE(testing_support::waitFor([&] { return !visible("tvFullPlayer"); }, 10000)) << shown();
      ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
      const int row = gridRow();
      key(Qt::Key_Down);
      ASSERT_TRUE(testing_support::waitFor([&] { return gridRow() == row + 1; }, 5000)) << gridRow();
    }
    switches.push_back({test::steadyNowNs(), switches.empty() ? char(0) : switches.back().to, colourOfChannel(name)});
    key(Qt::Key_Select);
    ASSERT_TRUE(waitVisible("tvFullPlayer"));
    ASSERT_TRUE(ready());
    ASSERT_EQ(playerValue("title").toString(), name) << shown();
    ASSERT_TRUE(waitShown(frames, switches.back())) << shown();
  }

  // Twenty zaps by Down: each switch is the moment the player is asked for the new
  // channel, 700 ms after the key, as the screen announces it.
  QObject* screen = player();
  ASSERT_NE(screen, nullptr);
  QString onScreen = playerValue("title").toString();
  SignalWatch follow(screen, SIGNAL(changed()), [&] {
    const QString title = screen->property("title").toString();
    if (screen->property("pending").toBool() || title == onScreen) return;
    switches.push_back({test::steadyNowNs(), colourOfChannel(onScreen), colourOfChannel(title)});
    onScreen = title;
  });
  for (int zap = 1; zap <= 20; ++zap) {
    SCOPED_TRACE(zap);
    const size_t before = switches.size();
    key(Qt::Key_Down);
    ASSERT_TRUE(testing_support::waitFor([&] { return switches.size() > before; }, 10000)) << shown();
    ASSERT_EQ(switches.size(), before + 1) << shown();
    ASSERT_TRUE(waitShown(frames, switches.back())) << shown();
  }

  const auto drawn = frames.frames();
  ASSERT_FALSE(drawn.empty());
  const QStringList faults = seenBefore(drawn, switches);
  EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n")).toStdString();
}

}  // namespace
}  // namespace oskelu::app

#include "tv_player_e2e_test.moc"
