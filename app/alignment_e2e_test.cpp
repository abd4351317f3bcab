// In Arabic the whole desktop interface keeps its left-to-right layout, and every text
// aligns by that layout rather than by the script it happens to be written in. The
// screens are walked in the real program, with a recording and a schedule listed.
#include <QPointer>

#include "app/app_harness.h"
#include "app/guide_library.h"
#include "testing/wait.h"

namespace oskelu::app {
namespace {

using namespace testing_support;

bool isText(const QObject* o) {
  for (const QMetaObject* m = o->metaObject(); m; m = m->superClass())
    if (qstrcmp(m->className(), "QQuickText") == 0) return true;
  return false;
}

QString describe(QQuickItem* item) {
  QStringList path;
  for (QQuickItem* i = item; i && path.size() < 4; i = i->parentItem())
    if (!i->objectName().isEmpty()) path << i->objectName();
  return "\"" + item->property("text").toString() + "\" in " + path.join(" < ");
}

class AlignmentE2e : public test::AppHarness {
 protected:
  // The shown texts whose alignment changes with the direction of their script: each is
  // given a left-to-right and a right-to-left text in turn, and its own back.
  QStringList scriptAligned() {
    window()->grabWindow();
    // Gathered first: a probe may rebuild what lies around a text.
    QList<QPointer<QQuickItem>> texts;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (!item->isVisible() || item->opacity() == 0) return;
      if (isText(item) && item->width() > 0) texts << item;
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    // The pages and the popups over them.
    QQuickItem* root = window()->contentItem();
    walk(root->parentItem() ? root->parentItem() : root);
    QStringList out;
    for (const QPointer<QQuickItem>& item : texts) {
      if (!item) continue;
      const QVariant text = item->property("text");
      item->setProperty("text", QStringLiteral("Oskelu"));
      const int ltr = item->property("effectiveHorizontalAlignment").toInt();
      item->setProperty("text", QStringLiteral("أوسكيلو"));
      const int rtl = item->property("effectiveHorizontalAlignment").toInt();
      item->setProperty("text", text);
      if (ltr != rtl) out << describe(item);
    }
    return out;
  }
};

TEST_F(AlignmentE2e, InArabicEveryTextAlignsByTheLayoutNotByItsScript) {
  RUN_ISOLATED();
  ASSERT_FALSE(test::GuideLibrary::storeRecording(documents(), support(), "Old Show", 200 * 1024).isEmpty());
  const QDateTime soon = QDateTime::currentDateTime().addSecs(3600);
  runTask(state::Preferences::openIn(support())->setString(
      core::kScheduledPreference,
      QString::fromStdString(core::encodeScheduled({{"x", "Beta Sport", "Late Show", soon, soon.addSecs(1800)}}))));
  setLook("light", "ar");
  // A guide, so that the player page shows what runs and what comes next.
  test::GuideLibrary guide;
  guide.serve(server, 600);
  prepareLibrary(server.url("/guide.m3u").toString());
  startApp();
  ASSERT_TRUE(waitFor([&] { return titles().size() == 3; }, 20000));

  EXPECT_EQ(scriptAligned(), QStringList()) << "home";
  ASSERT_TRUE(click("group_News"));
  ASSERT_TRUE(waitFor([&] { return titles().size() == 4; }, 5000));
  EXPECT_EQ(scriptAligned(), QStringList()) << "home with a group open";

  ASSERT_TRUE(click("tab_recordings"));
  ASSERT_TRUE(waitVisible("recording_0", 5000));
  EXPECT_EQ(scriptAligned(), QStringList()) << "recordings";

  ASSERT_TRUE(click("settingsButton"));
  ASSERT_TRUE(waitVisible("settingsScreen", 5000));
  EXPECT_EQ(scriptAligned(), QStringList()) << "settings";
  EXPECT_EQ(item("settingsScreen")->findChild<QQuickItem*>("pageTitle")->property("effectiveHorizontalAlignment").toInt(),
            int(Qt::AlignLeft));
  ASSERT_TRUE(click("epgUrlRow"));
  ASSERT_TRUE(waitVisible("epgUrlDialog", 5000));
  EXPECT_EQ(scriptAligned(), QStringList()) << "guide address dialog";
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !visible("epgUrlDialog"); }, 5000));
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !visible("settingsScreen"); }, 5000));

  ASSERT_TRUE(click("tab_channels"));
  ASSERT_TRUE(click("channel_" + rows("key")[1]));
  ASSERT_TRUE(waitVisible("playerPage", 10000));
  ASSERT_TRUE(waitVisible("upNextRow", 20000));
  EXPECT_EQ(scriptAligned(), QStringList()) << "player page";
  // Label, title and time run left to right, whatever the label's script.
  QList<QRectF> parts;
  for (const char* name : {"upNextLabel", "upNextTitle", "upNextTime"}) {
    QQuickItem* part = item(name);
    ASSERT_NE(part, nullptr) << name;
    parts << part->mapRectToScene(QRectF(0, 0, part->width(), part->height()));
  }
  EXPECT_EQ(textOf("upNextLabel"), "التالي:");
  EXPECT_EQ(textOf("upNextTitle"), "Soon Show");
  EXPECT_EQ(textOf("upNextTime"), guide.soon.toLocalTime().toString("HH:mm"));
  EXPECT_LE(parts[0].right(), parts[1].left()) << "the label before the title";
  EXPECT_LE(parts[1].right(), parts[2].left()) << "the title before the time";
  EXPECT_GT(parts[1].width(), 0);
  shot("player-up-next");
}

}  // namespace
}  // namespace oskelu::app
