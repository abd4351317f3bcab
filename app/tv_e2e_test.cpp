// The ten-foot interface through the real program in TV device mode, driven by remote
// keys alone: an address typed on the on-screen keyboard into a playlist field, a PIN
// set on the keypad, then a wrong and a right PIN in front of an adult group; and the
// home walked section by section, a channel played, the full player coming back after
// 30 s without a key, a held Back leaving, and the next start on the same channel.
#include <QElapsedTimer>

#include "app/app_harness.h"
#include "testing/stream_fixture.h"
#include "testing/wait.h"

namespace oskelu::app {
namespace {

using namespace testing_support;

inline constexpr char kAdultPlaylist[] =
    "#EXTM3U\n#EXTINF:-1 group-title=\"News\",Alpha News\nhttp://127.0.0.1:9/a\n"
    "#EXTINF:-1 group-title=\"XXX Late\",Night Show\nhttp://127.0.0.1:9/x\n"
    "#EXTINF:-1 group-title=\"Sport\",Beta Sport\nhttp://127.0.0.1:9/b\n";

class TvE2e : public test::AppHarness {
 protected:
  // The full player takes keys once its first picture is shown; a key before is dropped.
  QString fieldText(const QString& field) {
    QQuickItem* f = item(field);
    QQuickItem* text = f ? test::findItem(f, "tvEditFieldText") : nullptr;
    return text ? text->property("text").toString() : QString();
  }
  // Moves the middle panel's selection with Down until the named group is selected.
  bool downToGroup(const QString& label) {
    for (int i = 0; i < 12 && selectedGroup() != label; ++i) key(Qt::Key_Down);
    return testing_support::waitFor([&] { return selectedGroup() == label; }, 2000);
  }
  bool highlighted(int section) { return homeValue("highlightedSection").toInt() == section; }
};

TEST_F(TvE2e, AnAddressTypedOnTheOnScreenKeyboardLoadsThePlaylist) {
  RUN_ISOLATED();
  startTvApp();
  // An empty installation: the playlists section, the sidebar focused; Right reaches the
  // way to the playlist manager.
  ASSERT_NO_FATAL_FAILURE(openTvPlaylistFormFromStart());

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
  // groups of the typed address are.
  ASSERT_TRUE(waitVisible("tvPlaylistRow_0"));
  key(Qt::Key_Back);
  ASSERT_TRUE(waitVisible("tvHomeScreen"));
  ASSERT_TRUE(testing_support::waitFor([&] { return homeValue("groupLabels").toStringList().contains("Sport"); }, 20000));
  EXPECT_FALSE(visible("tvParentalChoiceDialog")) << "no adult groups, no question";
  // Left from the manager's button: the sidebar, wide, with the new list on its chip.
  ASSERT_TRUE(waitFocusIn("tvOpenManager")) << focusPath().toStdString();
  key(Qt::Key_Left);
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  ASSERT_TRUE(waitVisible("tvPlaylistChip"));
  EXPECT_EQ(textOf("tvPlaylistChipText"), "Loop TV");
}

TEST_F(TvE2e, APinSetOnTheKeypadGuardsAnAdultGroupAgainstAWrongPin) {
  RUN_ISOLATED();
  server.route("/adult.m3u", ServerResponse::text(kAdultPlaylist, "audio/x-mpegurl"));
  prepareLibrary(server.url("/adult.m3u").toString());
  startTvApp();
  // The first load finds an adult group: protect it? Yes is focused first.
  ASSERT_TRUE(waitFocusIn("tvParentalChoiceDialog")) << focusPath().toStdString();
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvPinSetupDialog")) << focusPath().toStdString();
  ASSERT_TRUE(typeOnPinPad("2580"));
  ASSERT_TRUE(testing_support::waitFor([&] { return textOf("pinSetupTitle") == "Confirm password"; }, 5000));
  ASSERT_TRUE(typeOnPinPad("2580"));
  ASSERT_TRUE(testing_support::waitFor([&] { return snackText() == "Parental control enabled successfully"; }, 20000));
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();

  // Into the groups, down to the adult one; Right asks for the PIN.
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  ASSERT_TRUE(downToGroup("XXX Late"));
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tvPinDialog")) << focusPath().toStdString() << " " << snackText().toStdString();
  ASSERT_TRUE(typeOnPinPad("1111"));
  ASSERT_TRUE(testing_support::waitFor([&] { return textOf("pinMessage") == "Wrong password. Try again."; }, 5000));
  EXPECT_TRUE(visible("tvPinDialog"));
  EXPECT_FALSE(item("pinDot_0")->property("filled").toBool()) << "the wrong PIN was cleared";

  ASSERT_TRUE(typeOnPinPad("2580"));
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("tvPinDialog"); }, 5000));
  ASSERT_TRUE(testing_support::waitFor([&] { return snackText().startsWith("Parental control disabled"); }, 10000));
  ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
  EXPECT_EQ(modelRows("tv-epg-grid", "title"), QStringList{"Night Show"});
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvFullPlayer"));
  EXPECT_EQ(textOf("tvFullPlayerTitle"), "Night Show") << "unlocked: no second question";
}

// Sections of the sidebar, as the home numbers them.
enum { kLive = 0, kSearch = 4, kPlaylists = 5, kRecordings = 6, kSettings = 7 };

TEST_F(TvE2e, TheHomeByRemoteKeysFromStartToLeavingAndBack) {
  RUN_ISOLATED_ON_DISPLAY();
  QByteArray list = "#EXTM3U\n";
  for (const auto& [name, group] : {std::pair{"Alpha", "News"}, {"Beta", "News"}, {"Gamma", "Sport"}}) {
    list += QByteArray("#EXTINF:-1 group-title=\"") + group + "\"," + name + "\n" +
            server.url(QByteArray("/live/") + name + ".ts").toString().toUtf8() + "\n";
    server.route(QByteArray("/live/") + name + ".ts", liveStreamResponse({.seconds = 60}));
  }
  server.route("/tv.m3u", ServerResponse::text(list, "audio/x-mpegurl"));
  prepareLibrary(server.url("/tv.m3u").toString());
  startTvApp();
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  EXPECT_TRUE(window()->windowStates().testFlag(Qt::WindowFullScreen)) << "a television shows the whole screen";
  ASSERT_TRUE(testing_support::waitFor([&] { return homeValue("groupLabels").toStringList().contains("News"); }, 20000));
  EXPECT_TRUE(highlighted(kLive));

  // Every section in turn: Down to it, Right into it, Left back to the sidebar.
  for (int section : {kSearch, kPlaylists, kRecordings, kSettings}) {
    key(Qt::Key_Down);
    ASSERT_TRUE(testing_support::waitFor([&] { return highlighted(section); }, 2000)) << section;
    key(Qt::Key_Right);
    ASSERT_TRUE(waitFocusIn("tv-content")) << section << " " << focusPath().toStdString();
    EXPECT_EQ(homeValue("activeSection").toInt(), section);
    EXPECT_EQ(homeValue("middlePanelShown").toBool(), false);
    if (section == kPlaylists) {
      EXPECT_TRUE(waitFocusIn("tvOpenManager")) << focusPath().toStdString();
    }
    key(Qt::Key_Left);
    ASSERT_TRUE(waitFocusIn("tv-sidebar")) << section << " " << focusPath().toStdString();
  }
  key(Qt::Key_Down);
  EXPECT_TRUE(highlighted(kSettings)) << "the cursor stops at the last row";

  // Live: the groups, the News group, its channels; OK on Beta plays it full screen.
  key(Qt::Key_Up, 4);
  ASSERT_TRUE(testing_support::waitFor([&] { return highlighted(kLive); }, 2000));
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  ASSERT_TRUE(downToGroup("News"));
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
  EXPECT_EQ(modelRows("tv-epg-grid", "title"), (QStringList{"Alpha", "Beta"}));
  key(Qt::Key_Down);
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvFullPlayer"));
  EXPECT_EQ(textOf("tvFullPlayerTitle"), "Beta");
  EXPECT_EQ(item("tv-sidebar"), nullptr) << "the player is built in place of the columns";
  ASSERT_TRUE(testing_support::waitFor([&] { return homeValue("playerPlaying").toBool(); }, 30000));
  ASSERT_TRUE(playerTakesKeys());

  // Back: the home again, the channel in the preview bar and its row in the column.
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
  EXPECT_EQ(textOf("tvPreviewTitle"), "Beta");
  EXPECT_EQ(selectedGroup(), "News");
  EXPECT_EQ(homeValue("channelIndex").toInt(), 1);

  // 30 s without a key: the full player comes back by itself.
  ASSERT_TRUE(testing_support::waitFor([&] { return visible("tvFullPlayer"); }, 60000));
  EXPECT_EQ(textOf("tvFullPlayerTitle"), "Beta");

  // A held Back leaves: the window closes and playback stops.
  holdKey(Qt::Key_Back, 3);
  // The program ends once the close goes through: what the quit waits for is written.
  ASSERT_TRUE(waitClosedThrough());
  EXPECT_FALSE(window()->isVisible());
  EXPECT_TRUE(homeValue("leaving").toBool());
  EXPECT_FALSE(homeValue("hasChannel").toBool());

  // The next start plays the last channel again, full screen.
  vc.reset();
  startTvApp();
  QElapsedTimer sinceStart;
  sinceStart.start();
  ASSERT_TRUE(waitVisible("tvFullPlayer")) << focusPath().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] { return test::findItem(window()->contentItem(), "snackBarText", true); }, 20000));
  ASSERT_NO_FATAL_FAILURE(watchSnacks());
  EXPECT_EQ(textOf("tvFullPlayerTitle"), "Beta");
  ASSERT_TRUE(testing_support::waitFor([&] { return homeValue("playerPlaying").toBool(); }, 30000)) << [&] {
    QObject* state = item("tvFullPlayer") ? item("tvFullPlayer")->property("state").value<QObject*>() : nullptr;
    std::string s = "player:";
    for (const char* p : {"pending", "playing", "buffering", "failed", "coverShown", "startCover"})
      s += std::string(" ") + p + "=" + (state ? state->property(p).toString().toStdString() : "?");
    s += "; requests:";
    for (const auto& r : server.requests()) s += " " + r.path().toStdString();
    s += "; snacks: " + takeSnacks().join(" | ").toStdString();
    s += "; ms since the start: " + std::to_string(sinceStart.elapsed());
    return s;
  }();
  ASSERT_TRUE(playerTakesKeys());
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
  EXPECT_EQ(selectedGroup(), "News") << "the origin group was remembered";
}

}  // namespace
}  // namespace oskelu::app
