// Screens of the ten-foot full-screen player in TV device mode, by remote keys alone:
// the info overlay with the guide strip, a zap under way with the digit badge, the channel
// list, the action bar with its chips, the tracks dialog, the still-watching question and
// the recordings section.
#include "app/tools/screens.h"

namespace oskelu::app::test {
namespace {

TEST_F(Screens, TvPlayer) {
  RUN_ISOLATED();
  auto player = [&]() -> QObject* {
    QQuickItem* p = item("tvFullPlayer");
    return p ? p->property("state").value<QObject*>() : nullptr;
  };
  auto playerIs = [&](const char* name, const QVariant& value, int ms = 10000) {
    return QTest::qWaitFor([&] { return player() && player()->property(name) == value; }, ms);
  };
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
  ASSERT_TRUE(playerIs("playing", true, 30000));
  ASSERT_TRUE(playerIs("keysReady", true));
  QTest::qWait(500);
  shot("tv-player-info");

  key(Qt::Key_Down);
  key(Qt::Key_1);
  ASSERT_TRUE(waitVisible("tvPlayerDigits"));
  shot("tv-player-zap-digits");
  ASSERT_TRUE(playerIs("digitBuffer", QString(), 5000));
  ASSERT_TRUE(playerIs("playing", true, 30000));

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
  ASSERT_TRUE(playerIs("infoVisible", false, 20000));
  QObject* services = player()->property("services").value<QObject*>();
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

}  // namespace
}  // namespace oskelu::app::test
