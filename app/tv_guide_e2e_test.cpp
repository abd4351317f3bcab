// The TV home's groups panel, preview bar and live guide grid through the real program in
// TV device mode, by remote keys alone, against a loopback playlist with an XMLTV guide
// around the present (and an Xtream-Codes account with catch-up): browse the groups,
// play a channel and see its picture in the preview box, set a reminder from the guide
// and see it fire, and play an aired programme from its start.
#include <QImage>

#include "app/app_harness.h"
#include "testing/stream_fixture.h"
#include "testing/wait.h"

namespace oskelu::app {
namespace {

using namespace testing_support;

QByteArray stamp(const QDateTime& t) { return t.toUTC().toString("yyyyMMddHHmmss").toLatin1() + " +0000"; }

// A guide for the keys: on each, one programme that ended an hour ago, one on air, one
// starting `soonSecs` from now and one after it.
QByteArray guideXml(const QList<QByteArray>& keys, int soonSecs) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QDateTime soon = now.addSecs(soonSecs);
  QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
  for (const QByteArray& key : keys) {
    xml += "<channel id=\"" + key + "\"><display-name>" + key + "</display-name></channel>\n";
    auto add = [&](const QDateTime& from, const QDateTime& to, const QByteArray& title) {
      xml += "<programme start=\"" + stamp(from) + "\" stop=\"" + stamp(to) + "\" channel=\"" + key + "\"><title>" +
             title + "</title></programme>\n";
    };
    add(now.addSecs(-7200), now.addSecs(-1500), "Aired Show");
    add(now.addSecs(-1500), soon, "Running Show");
    add(soon, soon.addSecs(3600), "Soon Show");
    add(soon.addSecs(3600), soon.addSecs(7200), "Late Film");
  }
  return xml + "</tv>\n";
}

// A guide made when it is asked for: on the key, a programme on air, then one of 30 s
// after another for 20 minutes, all titled "Soon Show". Whenever a step looks for one
// that has not begun, the one after it begins 30 s to a minute later.
Handler guideOfShortProgrammes(QByteArray key) {
  return [key](const ServerRequest&) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n<channel id=\"" + key + "\"><display-name>" +
                     key + "</display-name></channel>\n";
    auto add = [&](const QDateTime& from, const QDateTime& to, const QByteArray& title) {
      xml += "<programme start=\"" + stamp(from) + "\" stop=\"" + stamp(to) + "\" channel=\"" + key + "\"><title>" +
             title + "</title></programme>\n";
    };
    add(now.addSecs(-1500), now.addSecs(30), "Running Show");
    for (int i = 1; i <= 40; ++i) add(now.addSecs(30 * i), now.addSecs(30 * (i + 1)), "Soon Show");
    return ServerResponse::text(xml + "</tv>\n", "application/xml");
  };
}

class TvGuideE2e : public test::AppHarness {
 protected:
  QObject* grid() {
    QQuickItem* g = item("tv-epg-grid");
    return g ? g->property("grid").value<QObject*>() : nullptr;
  }
  QVariant gridValue(const char* name) {
    QObject* g = grid();
    return g ? g->property(name) : QVariant();
  }
  // Whether the preview box shows a picture: more than a few distinct colours inside it.
  bool previewShowsPicture() {
    QQuickItem* video = item("tvPreviewVideo");
    if (!video || video->width() < 10) return false;
    const QImage shot = window()->grabWindow();
    const QPointF tl = video->mapToScene({0, 0});
    const qreal dpr = shot.devicePixelRatio();
    QSet<QRgb> colours;
    for (int y = 10; y < int(video->height()) - 30; y += 7)
      for (int x = 10; x < int(video->width()) - 10; x += 7)
        colours.insert(shot.pixel(int((tl.x() + x) * dpr), int((tl.y() + y) * dpr)));
    return colours.size() > 4;
  }
  void serveStreams(int n) {
    for (int i = 0; i < n; ++i) server.route("/s/" + QByteArray::number(i) + ".ts", liveStreamResponse({.seconds = 60}));
  }
};

TEST_F(TvGuideE2e, GroupsPreviewGuideAndAReminderSet) {
  // On the display: the picture is drawn into the preview box.
  RUN_ISOLATED_ON_DISPLAY();
  serveStreams(3);
  QByteArray m3u = "#EXTM3U url-tvg=\"" + server.url("/guide.xml").toEncoded() + "\"\n";
  const char* groups[] = {"News", "Sport", "Kultur"};
  const char* names[] = {"Alpha News", "Beta Sport", "Gamma Kultur"};
  for (int i = 0; i < 3; ++i)
    m3u += "#EXTINF:-1 tvg-id=\"ch" + QByteArray::number(i) + "\" group-title=\"" + groups[i] + "\"," + names[i] +
           "\n" + server.url("/s/" + QByteArray::number(i) + ".ts").toEncoded() + "\n";
  m3u += "#EXTINF:-1 group-title=\"News\",Delta News\n" + server.url("/s/1.ts").toEncoded() + "\n";
  server.route("/list.m3u", ServerResponse::text(m3u, "audio/x-mpegurl"));
  // The coming programme is an hour away: however slow the steps before it, it has not begun.
  server.route("/guide.xml", ServerResponse::text(guideXml({"ch0", "ch1", "ch2"}, 3600), "application/xml"));
  prepareLibrary(server.url("/list.m3u").toString());
  startTvApp();
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] { return homeValue("groupLabels").toStringList().contains("Kultur"); }, 20000));

  // Into the groups: the selected row takes the focus, and each row the focus reaches
  // fills the guide with its channels.
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  EXPECT_EQ(textOf("tvGroupsHeader"), "Groups");
  const QStringList labels = homeValue("groupLabels").toStringList();
  for (const char* group : {"News", "Sport", "Kultur"}) {
    for (int i = 0; i < labels.size() && selectedGroup() != group; ++i) key(Qt::Key_Down);
    ASSERT_TRUE(testing_support::waitFor([&] { return gridValue("groupTitle").toString() == group; }, 5000)) << group;
  }
  EXPECT_EQ(modelRows("tv-epg-grid", "title"), QStringList{"Gamma Kultur"});
  for (int i = 0; i < labels.size() && selectedGroup() != "News"; ++i) key(Qt::Key_Up);
  ASSERT_TRUE(testing_support::waitFor([&] { return gridValue("groupTitle").toString() == "News"; }, 5000));
  EXPECT_EQ(modelRows("tv-epg-grid", "title"), (QStringList{"Alpha News", "Delta News"}));

  // The guide, once the XMLTV is in: the first row's first programme, the one that aired.
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] { return visible("tvGuideCell_0_0"); }, 20000));
  EXPECT_EQ(gridValue("badgeLabel").toString(), "") << "aired, no catch-up";
  key(Qt::Key_Right);
  ASSERT_TRUE(testing_support::waitFor([&] { return gridValue("badgeLabel").toString() == "Watch"; }, 2000));
  ASSERT_TRUE(waitVisible("tvGuideBadge"));
  EXPECT_TRUE(visible("tvGuideNowLine"));
  // The row without a guide says so; the one with a guide does not.
  EXPECT_EQ(shownTexts("tvGuideRow_1"), QStringList{"No schedule"});
  EXPECT_FALSE(shownTexts("tvGuideRow_0").contains("No schedule"));

  // OK on the running programme plays the channel full screen; Back shows it in the
  // preview box above the guide, with its programme now and next.
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvFullPlayer", 10000));
  ASSERT_TRUE(testing_support::waitFor([&] { return homeValue("playerPlaying").toBool(); }, 30000));
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
  ASSERT_TRUE(waitVisible("tvPreviewVideo"));
  EXPECT_EQ(textOf("tvPreviewTitle"), "Alpha News");
  EXPECT_EQ(textOf("tvPreviewNow"), "Running Show");
  EXPECT_EQ(textOf("tvPreviewNext"), "Soon Show");
  EXPECT_TRUE(visible("tvGuidePlaying_0"));
  ASSERT_TRUE(testing_support::waitFor([&] { return previewShowsPicture(); }, 20000)) << "the picture moved into the box";

  // Up on the first row reaches the Sort chip, Up again the preview bar; Down comes back.
  key(Qt::Key_Up);
  ASSERT_TRUE(testing_support::waitFor([&] { return gridValue("chipMode").toBool(); }, 2000));
  key(Qt::Key_Up);
  ASSERT_TRUE(waitFocusIn("tv-preview")) << focusPath().toStdString();
  key(Qt::Key_Down);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();

  // Right to the coming programme: OK offers a reminder, focused first; it is set.
  key(Qt::Key_Right, 2);
  ASSERT_TRUE(testing_support::waitFor([&] { return gridValue("badgeLabel").toString() == "Remind me"; }, 2000));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvChoiceDialog")) << focusPath().toStdString();
  EXPECT_EQ(textOf("tvChoiceTitle"), "Soon Show");
  key(Qt::Key_Select);
  ASSERT_TRUE(testing_support::waitFor([&] { return snackText().startsWith("You'll be notified at "); }, 5000));
  ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
}

TEST_F(TvGuideE2e, AReminderSetInTheGuideFiresWhenItsProgrammeStarts) {
  RUN_ISOLATED();
  server.route("/list.m3u", ServerResponse::text("#EXTM3U url-tvg=\"" + server.url("/guide.xml").toEncoded() +
                                                     "\"\n#EXTINF:-1 tvg-id=\"ch0\" group-title=\"News\",Alpha News\n"
                                                     "http://127.0.0.1:9/0\n",
                                                 "audio/x-mpegurl"));
  server.route("/guide.xml", guideOfShortProgrammes("ch0"));
  prepareLibrary(server.url("/list.m3u").toString());
  startTvApp();
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] { return homeValue("groupLabels").toStringList().contains("News"); }, 20000));
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  for (int i = 0; i < 4 && selectedGroup() != "News"; ++i) key(Qt::Key_Down);
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] { return visible("tvGuideCell_0_0"); }, 20000));

  // Right to the first programme that has not begun, then to the one after it: that one
  // begins at least 30 s after this step, however long the steps before it took.
  for (int i = 0; i < 42 && gridValue("badgeLabel").toString() != "Remind me"; ++i) key(Qt::Key_Right);
  ASSERT_EQ(gridValue("badgeLabel").toString(), "Remind me");
  key(Qt::Key_Right);
  ASSERT_TRUE(testing_support::waitFor([&] { return gridValue("badgeLabel").toString() == "Remind me"; }, 2000))
      << gridValue("badgeLabel").toString().toStdString();
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvChoiceDialog")) << focusPath().toStdString();
  EXPECT_EQ(textOf("tvChoiceTitle"), "Soon Show");
  key(Qt::Key_Select);
  ASSERT_TRUE(testing_support::waitFor([&] { return snackText().startsWith("You'll be notified at "); }, 5000));
  ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();

  // It fires once the programme has begun: within a minute, and the 30 s between checks.
  ASSERT_TRUE(testing_support::waitFor([&] { return visible("tvChoiceDialog") && textOf("tvChoiceTitle") == "Program starting"; },
                              120000));
  EXPECT_TRUE(textOf("tvChoiceBody").startsWith("Soon Show")) << textOf("tvChoiceBody").toStdString();
}

TEST_F(TvGuideE2e, AnAiredProgrammeWithCatchupPlaysFromItsStart) {
  RUN_ISOLATED();
  server.route("/player_api.php", [](const ServerRequest& r) {
    const QByteArray q = r.query();
    if (q.contains("action=get_live_categories"))
      return ServerResponse::json(R"([{"category_id":"1","category_name":"News"}])");
    if (q.contains("action=get_live_streams"))
      return ServerResponse::json(R"([{"stream_id":7,"name":"Archive One","category_id":"1","epg_channel_id":"a1",
                                       "tv_archive":1,"tv_archive_duration":3}])");
    return ServerResponse::json("[]");
  });
  server.route("/xmltv.php", ServerResponse::text(guideXml({"a1"}, 600), "application/xml"));
  const ServerResponse stream =
      ServerResponse::text(testStreamBytes({.seconds = 60, .width = 160, .height = 120}), "video/mp2t");
  server.route("/streaming/timeshift.php", stream);
  server.route("/live/ann/pw/7.ts", stream);
  prepareLibrary(QString::fromLatin1(server.baseUrl()), core::IptvPlaylistType::xtream, "ann", "pw");
  startTvApp();
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] { return homeValue("groupLabels").toStringList().contains("News"); }, 20000));
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  for (int i = 0; i < 4 && selectedGroup() != "News"; ++i) key(Qt::Key_Down);
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
  // The aired programme lies mostly before the window: its cell starts the row.
  ASSERT_TRUE(testing_support::waitFor([&] { return visible("tvGuideCell_0_0"); }, 20000));
  EXPECT_EQ(gridValue("badgeLabel").toString(), "Replay");
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvChoiceDialog")) << focusPath().toStdString();
  EXPECT_EQ(textOf("tvChoiceTitle"), "Aired Show");
  EXPECT_TRUE(textOf("tvChoiceBody").contains("This program already aired."));
  key(Qt::Key_Select);  // "Watch from start", focused first
  ASSERT_TRUE(waitVisible("tvFullPlayer", 10000));
  EXPECT_EQ(textOf("tvFullPlayerTitle"), "Archive One • Aired Show");
  ASSERT_TRUE(testing_support::waitFor([&] {
    for (const auto& r : server.requests())
      if (r.path() == "/streaming/timeshift.php") return true;
    return false;
  }, 20000));
}

}  // namespace
}  // namespace oskelu::app
