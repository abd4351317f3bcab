// Screens of the ten-foot full-screen player in TV device mode, by remote keys alone:
// the info overlay with the guide strip, a zap under way with the digit badge, the channel
// list, the action bar with its chips, the tracks dialog, the still-watching question and
// the recordings section; the key hints and group line over a white picture, the channel
// list over the status chips, a question with long German answers, a snack bar over the
// strip and a channel given up.
#include <QDateTime>

#include "app/tools/screens.h"

namespace oskelu::app::test {
namespace {

TEST_F(Screens, TvPlayer) {
  RUN_ISOLATED();
  // The home's columns run left to right in every language, the arrows as they are.
  const Qt::Key forward = Qt::Key_Right;
  const Qt::Key backward = Qt::Key_Left;
  ASSERT_NO_FATAL_FAILURE(startTvHome());
  key(forward);
  ASSERT_TRUE(waitFocusIn("tv-groups"));
  key(Qt::Key_Down);
  key(forward);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvFullPlayer"));
  ASSERT_TRUE(tvPlayerIs("playing", true, 30000));
  ASSERT_TRUE(tvPlayerIs("keysReady", true));
  QTest::qWait(500);
  shot("tv-player-info");

  key(Qt::Key_Down);
  key(Qt::Key_1);
  ASSERT_TRUE(waitVisible("tvPlayerDigits"));
  shot("tv-player-zap-digits");
  ASSERT_TRUE(tvPlayerIs("digitBuffer", QString(), 5000));
  ASSERT_TRUE(tvPlayerIs("playing", true, 30000));
  ASSERT_TRUE(tvPlayerIs("coverShown", false, 30000));  // the new channel's own picture

  key(Qt::Key_Right);
  ASSERT_TRUE(waitVisible("tvPlayerActionBar"));
  key(Qt::Key_Left);  // the sleep timer: 30 min, and its chip
  key(Qt::Key_Select);
  QTest::qWait(300);
  shot("tv-player-action-bar");
  key(Qt::Key_Select, 4);  // back to off
  key(Qt::Key_Left, 2);
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvTracksDialog")) << focusPath().toStdString();
  QTest::qWait(300);
  shot("tv-player-tracks");
  key(Qt::Key_Back);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("tvTracksDialog"); }, 5000));

  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvPlayerNav"));
  QTest::qWait(400);
  shot("tv-player-channel-list");
  key(Qt::Key_Left);
  QTest::qWait(400);
  shot("tv-player-channel-list-groups");
  key(Qt::Key_Back);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("tvPlayerNav"); }, 5000));

  // The still-watching question, after three hours without a key, over the bare picture.
  // It opens through the program's own dialog host, by name: the program's classes live in
  // its library, not in this tool, so its objects are reached through their properties.
  // Without the player's countdown the dialog shows the full 60 s, as when it opens.
  ASSERT_TRUE(tvPlayerIs("infoVisible", false, 20000));
  QObject* services = tvPlayer()->property("services").value<QObject*>();
  QObject* dialogs = services ? services->property("dialogs").value<QObject*>() : nullptr;
  ASSERT_NE(dialogs, nullptr);
  constexpr int kNotPending = -1;  // the answer finds no waiting step
  ASSERT_TRUE(QMetaObject::invokeMethod(dialogs, "requested", Q_ARG(int, kNotPending),
                                        Q_ARG(QString, QStringLiteral("TvStillWatchingDialog")),
                                        Q_ARG(QVariantMap, QVariantMap())));
  ASSERT_TRUE(waitFocusIn("tvStillWatchingDialog")) << focusPath().toStdString();
  QTest::qWait(300);
  shot("tv-player-still-watching");
  key(Qt::Key_Select);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("tvStillWatchingDialog"); }, 5000));

  // Back to the home and into the recordings section.
  key(Qt::Key_Back);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("tvFullPlayer"); }, 10000));
  for (int i = 0; i < 4 && !focusIn("tv-sidebar"); ++i) {
    key(backward);
    QTest::qWait(200);
  }
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  auto highlighted = [&] {
    QQuickItem* h = item("tvHomeScreen");
    QObject* home = h ? h->property("state").value<QObject*>() : nullptr;
    return home ? home->property("highlightedSection").toInt() : -1;
  };
  for (int i = 0; i < 8 && highlighted() != 6; ++i) {
    key(Qt::Key_Down);
    QTest::qWait(50);
  }
  key(forward);
  ASSERT_TRUE(waitFocusIn("tvRecordingsPanel")) << focusPath().toStdString();
  QTest::qWait(300);
  shot("tv-recordings-empty");
}

// Over a white picture: the key hints on their backdrop, and the sleep chip of a timer
// just set.
TEST_F(Screens, TvPlayerOverBrightVideo) {
  RUN_ISOLATED();
  for (const char* c : {"a", "b", "c", "d", "e"})
    server.route(QByteArray("/live/") + c + ".ts",
                 testing_support::liveStreamResponse({.seconds = 4, .width = 640, .height = 360, .color = "white"}));
  ASSERT_NO_FATAL_FAILURE(startTvHome());
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-groups"));
  key(Qt::Key_Down);
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvFullPlayer"));
  ASSERT_TRUE(tvPlayerIs("keysReady", true));
  ASSERT_TRUE(tvPlayerIs("coverShown", false, 30000));
  QTest::qWait(500);
  shot("tv-player-hints-white");

  key(Qt::Key_Right);
  ASSERT_TRUE(waitVisible("tvPlayerActionBar"));
  key(Qt::Key_Left);  // the sleep timer: 30 min
  key(Qt::Key_Select);
  key(Qt::Key_Back);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("tvPlayerActionBar"); }, 5000));
  ASSERT_TRUE(tvPlayerIs("sleepLabel", QStringLiteral("30min")));
  QTest::qWait(300);
  shot("tv-player-sleep-chip");
  // The channel list covers the chips.
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvPlayerNav"));
  QTest::qWait(400);
  shot("tv-player-channel-list-over-chips");
  key(Qt::Key_Back);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("tvPlayerNav"); }, 5000));

  // A question with a long German answer (the guide's catch-up choice), through the
  // program's dialog host: the buttons' words whole.
  QObject* services = tvPlayer()->property("services").value<QObject*>();
  QObject* dialogs = services ? services->property("dialogs").value<QObject*>() : nullptr;
  ASSERT_NE(dialogs, nullptr);
  const QVariantMap props{
      {"title", "Tagesschau"},
      {"body", QString::fromUtf8("Alpha · 12:00 – 12:15")},
      {"icon", "history"},
      {"focus", 1},
      {"buttons", QVariantList{QVariantMap{{"label", "Live"}, {"value", "live"}},
                               QVariantMap{{"label", "Von Anfang an ansehen"}, {"value", "start"}, {"icon", "replay"},
                                           {"style", "primary"}}}}};
  ASSERT_TRUE(QMetaObject::invokeMethod(dialogs, "requested", Q_ARG(int, -1), Q_ARG(QString, QStringLiteral("TvChoiceDialog")),
                                        Q_ARG(QVariantMap, props)));
  ASSERT_TRUE(waitFocusIn("tvChoiceDialog")) << focusPath().toStdString();
  QTest::qWait(300);
  shot("tv-choice-long-labels");
  key(Qt::Key_Back);
}

// A long library: forty groups before the one the viewer zaps in, whose channels have a
// guide, and one channel that answers 404. The strip after a zap, the failure on screen,
// and the channel list opened deep in its groups.
TEST_F(Screens, TvPlayerZapFailureAndLongList) {
  RUN_ISOLATED();
  QByteArray m3u = "#EXTM3U url-tvg=\"" + server.url("/zap-guide.xml").toEncoded() + "\"\n";
  QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
  const QDateTime now = QDateTime::currentDateTimeUtc();
  auto stamp = [](const QDateTime& t) { return t.toUTC().toString("yyyyMMddHHmmss").toLatin1() + " +0000"; };
  int number = 0;
  auto add = [&](const QByteArray& name, const QByteArray& group, const QByteArray& path, const QByteArray& programme) {
    ++number;
    const QByteArray key = "k" + QByteArray::number(number);
    m3u += "#EXTINF:-1 tvg-chno=\"" + QByteArray::number(number) + "\" tvg-id=\"" + key + "\" group-title=\"" +
           group + "\"," + name + "\n" +
           server.url(path).toString().toUtf8() + "\n";
    if (!programme.isEmpty())
      xml += "<programme start=\"" + stamp(now.addSecs(-1500)) + "\" stop=\"" + stamp(now.addSecs(2100)) +
             "\" channel=\"" + key + "\"><title>" + programme + "</title></programme>\n";
  };
  for (int g = 1; g <= 40; ++g)
    for (int c = 1; c <= 2; ++c)
      add("Sender " + QByteArray::number(g) + "." + QByteArray::number(c),
          "Regionalprogramme und Spartenkanäle " + QByteArray::number(g), "/live/a.ts", "");
  const int alpha = number + 1;
  add("Alpha Nachrichten", "Nachrichten aus aller Welt", "/live/b.ts", "Tagesschau am Mittag mit Wetter");
  add("Beta Nachrichten", "Nachrichten aus aller Welt", "/live/c.ts", "Weltspiegel: Reportagen aus fünf Kontinenten");
  add("Kaputt TV", "Nachrichten aus aller Welt", "/live/broken.ts", "");
  xml += "</tv>\n";
  server.route("/zap.m3u", testing_support::ServerResponse::text(m3u, "audio/x-mpegurl"));
  server.route("/zap-guide.xml", testing_support::ServerResponse::text(xml, "application/xml"));
  server.route("/live/broken.ts", testing_support::ServerResponse::error(404));
  prepareLibrary(server.url("/zap.m3u").toString());
  applyShotLook();
  startTvApp();
  window()->show();
  // Left to right in every language, the arrows as they are.
  const Qt::Key forward = Qt::Key_Right;
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return homeValue("groupLabels").toStringList().size() > 40; }, 90000));
  key(forward);
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  key(Qt::Key_Down);  // past the favourites
  key(forward);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvFullPlayer"));
  ASSERT_TRUE(tvPlayerIs("keysReady", true));
  // By number to Alpha, then Down to Beta: the strip shows Beta's programme.
  for (const QChar d : QString::number(alpha)) key(Qt::Key(Qt::Key_0 + d.digitValue()));
  ASSERT_TRUE(tvPlayerIs("title", QStringLiteral("Alpha Nachrichten"), 10000))
      << tvPlayer()->property("title").toString().toStdString() << " " << snackText().toStdString();
  ASSERT_TRUE(tvPlayerIs("digitBuffer", QString(), 5000));
  key(Qt::Key_Down);
  ASSERT_TRUE(tvPlayerIs("programTitle", QStringLiteral("Weltspiegel: Reportagen aus fünf Kontinenten"), 20000));
  ASSERT_TRUE(tvPlayerIs("pending", false));
  ASSERT_TRUE(tvPlayerIs("coverShown", false, 30000));
  shot("tv-player-strip-after-zap");
  // A number no channel has: the snack bar stands above the strip.
  key(Qt::Key_9, 3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !snackText().isEmpty(); }, 10000));
  QTest::qWait(300);
  shot("tv-player-snack-over-strip");
  key(Qt::Key_Down);
  ASSERT_TRUE(tvPlayerIs("failed", true, 30000));
  shot("tv-player-failed");
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvPlayerNav"));
  QTest::qWait(400);
  shot("tv-player-channel-list-long");
  key(Qt::Key_Left);
  QTest::qWait(400);
  shot("tv-player-channel-list-long-groups");
  key(Qt::Key_Back);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("tvPlayerNav"); }, 5000));
  // Given up after its retries: OK tries again, and the screen says so.
  ASSERT_TRUE(tvPlayerIs("okRetries", true, 90000));
  QTest::qWait(300);
  shot("tv-player-given-up");
}

}  // namespace
}  // namespace oskelu::app::test
