// The ten-foot interface through the real program in TV device mode, driven by remote
// keys alone: an address typed on the on-screen keyboard into a playlist field, a PIN
// set on the keypad, then a wrong and a right PIN in front of an adult channel.
#include "app/app_harness.h"

namespace oskelu::app {
namespace {

using namespace testing_support;

inline constexpr char kAdultPlaylist[] =
    "#EXTM3U\n#EXTINF:-1 group-title=\"News\",Alpha News\nhttp://127.0.0.1:9/a\n"
    "#EXTINF:-1 group-title=\"XXX Late\",Night Show\nhttp://127.0.0.1:9/x\n"
    "#EXTINF:-1 group-title=\"Sport\",Beta Sport\nhttp://127.0.0.1:9/b\n";

class TvE2e : public test::AppHarness {
 protected:
  QString fieldText(const QString& field) {
    QQuickItem* f = item(field);
    QQuickItem* text = f ? test::findItem(f, "tvEditFieldText") : nullptr;
    return text ? text->property("text").toString() : QString();
  }
  QString textOf(const QString& name) {
    QQuickItem* i = item(name);
    return i ? i->property("text").toString() : QString();
  }
  // The row of the home's channel list with that title.
  int rowOf(const QString& title) { return int(modelRows("channelList", "title").indexOf(title)); }
};

TEST_F(TvE2e, AnAddressTypedOnTheOnScreenKeyboardLoadsThePlaylist) {
  RUN_ISOLATED();
  startTvApp();
  // An empty installation: the way to the playlist manager holds the focus.
  ASSERT_TRUE(waitFocusIn("tvOpenManager")) << focusPath().toStdString();
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvPlaylistScreen"));
  ASSERT_TRUE(waitFocusIn("tvNameField")) << focusPath().toStdString();

  // Back from the keyboard keeps the text and gives the focus back to the field.
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvKeyboard")) << focusPath().toStdString();
  EXPECT_TRUE(visible("tvPlaylistScreen")) << "the page stays visible beneath the keyboard";
  key(Qt::Key_Right, 3);
  key(Qt::Key_Select);
  EXPECT_EQ(textOf("tvKeyboardText"), "4");
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFocusIn("tvNameField")) << focusPath().toStdString();
  EXPECT_FALSE(visible("tvKeyboard"));
  EXPECT_EQ(fieldText("tvNameField"), "e.g.: My TV") << "still empty: the hint shows";

  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvKeyboard")) << focusPath().toStdString();
  EXPECT_EQ(textOf("tvKeyboardTitle"), "List name");
  ASSERT_TRUE(typeOnTvKeyboard("Loop TV"));
  ASSERT_TRUE(waitFocusIn("tvNameField")) << focusPath().toStdString();
  EXPECT_EQ(fieldText("tvNameField"), "Loop TV");

  // Down goes to the address field by traversal; the address is typed key by key.
  key(Qt::Key_Down);
  ASSERT_TRUE(waitFocusIn("tvUrlField")) << focusPath().toStdString();
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvKeyboard")) << focusPath().toStdString();
  const QString address = server.url("/list.m3u").toString();
  ASSERT_TRUE(typeOnTvKeyboard(address));
  ASSERT_TRUE(waitFocusIn("tvUrlField")) << focusPath().toStdString();
  EXPECT_EQ(fieldText("tvUrlField"), address);

  key(Qt::Key_Down);
  ASSERT_TRUE(waitFocusIn("tvSaveButton")) << focusPath().toStdString();
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvChoiceDialog")) << focusPath().toStdString();
  EXPECT_EQ(textOf("tvChoiceBody"), "\"Loop TV\" was added successfully.");
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvPlaylistScreen")) << focusPath().toStdString();
  // The stored playlist is listed above the form, and Back returns to the home, where the
  // channels of the typed address are.
  ASSERT_TRUE(waitVisible("tvPlaylistRow_0"));
  key(Qt::Key_Back);
  ASSERT_TRUE(waitVisible("tvHomeScreen"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return modelRows("channelList", "title").size() == 3; }, 20000));
  EXPECT_EQ(modelRows("channelList", "title"), (QStringList{"Alpha News", "Beta Sport", "Gamma Movies"}));
  EXPECT_FALSE(visible("tvParentalChoiceDialog")) << "no adult groups, no question";
}

TEST_F(TvE2e, APinSetOnTheKeypadGuardsAnAdultChannelAgainstAWrongPin) {
  RUN_ISOLATED();
  server.route("/adult.m3u", ServerResponse::text(kAdultPlaylist, "audio/x-mpegurl"));
  prepareLibrary(server.url("/adult.m3u").toString());
  startTvApp();
  // The first load finds an adult group: protect it? Yes is focused first.
  ASSERT_TRUE(waitFocusIn("tvParentalChoiceDialog")) << focusPath().toStdString();
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvPinSetupDialog")) << focusPath().toStdString();
  ASSERT_TRUE(typeOnPinPad("2580"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return textOf("pinSetupTitle") == "Confirm password"; }, 5000));
  ASSERT_TRUE(typeOnPinPad("2580"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return snackText() == "Parental control enabled successfully"; }, 20000));
  ASSERT_TRUE(waitFocusIn("channelList")) << focusPath().toStdString();
  ASSERT_TRUE(waitVisible("channelRow_0"));
  EXPECT_TRUE(item("channelRow_0")->property("focused").toBool()) << "the first row carries the focus look";

  // Down to the adult channel; OK asks for the PIN.
  const int adult = rowOf("Night Show");
  ASSERT_GT(adult, 0);
  key(Qt::Key_Down, adult);
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvPinDialog")) << focusPath().toStdString();
  ASSERT_TRUE(typeOnPinPad("1111"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return textOf("pinMessage") == "Wrong password. Try again."; }, 5000));
  EXPECT_TRUE(visible("tvPinDialog"));
  EXPECT_FALSE(item("pinDot_0")->property("filled").toBool()) << "the wrong PIN was cleared";
  EXPECT_FALSE(visible("playingMark_" + QString::number(adult)));

  ASSERT_TRUE(typeOnPinPad("2580"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("tvPinDialog"); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return snackText().startsWith("Parental control disabled"); }, 10000));
  ASSERT_TRUE(waitVisible("playingMark_" + QString::number(adult)));
  EXPECT_TRUE(focusIn("channelList")) << "the focus came back to the list";
}

}  // namespace
}  // namespace oskelu::app
