// The tracks dialog's rows and answers, and the player entry that opens it.
#include <gtest/gtest.h>

#include "features/tv/player/tv_player_screen_fixture.h"
#include "features/tv/player/tv_tracks_dialog_state.h"

namespace oskelu::tv {
namespace {

// The dialog reads neither group nor track, so the positions it answers with come only from the
// order of the list.
QVariantMap track(int group, const char* type, const char* language, const char* label, bool selected) {
  return {{"group", group}, {"track", 0}, {"type", type}, {"language", language}, {"label", label},
          {"selected", selected}};
}

TEST(TvTracksDialog, RowsLabelsAndAnswers) {
  TvTracksDialogState d;
  // The video entry at position 2 gets no row but keeps its number, so the first subtitle track
  // still answers 3. "DEU" checks the lower-casing, and "pt-BR" a code missing from the table.
  d.setTracks({track(0, "audio", "eng", "", false), track(1, "audio", "DEU", "", true),
               track(2, "video", "", "", true), track(3, "text", "pt-BR", "", false),
               track(4, "text", "", "", false), track(5, "text", "fr", "Director", false)});
  EXPECT_EQ(d.itemCount(), 6);
  // The selected audio track is the second, so focus starts on row 1 rather than 0.
  EXPECT_EQ(d.focusedIndex(), 1);
  QStringList texts;
  QList<bool> marked;
  for (const auto& r : d.rows()) {
    texts << r.toMap().value("text").toString();
    if (r.toMap().value("kind") == "row") marked << r.toMap().value("marked").toBool();
  }
  // The unnamed subtitle track is "Track 2" because numbers count within the section, not over the
  // whole list.
  EXPECT_EQ(texts, (QStringList{"AUDIO", "English", "Deutsch", "SUBTITLES", "Disabled", "PT-BR", "Track 2", "Director"}))
      << texts.join(", ").toStdString();
  EXPECT_EQ(marked, (QList<bool>{false, true, true, false, false, false}));
  int chosen = -99;
  QObject::connect(&d, &TvTracksDialogState::chosen, [&](int a) { chosen = a; });
  // One press and two repeats move the focus from row 1 to row 4. There answerOf takes 4 - 2 - 1 =
  // 1, the second text track, whose position is 4.
  for (int i = 0; i < 3; ++i) d.key(Qt::Key_Down, true, i > 0);
  d.key(Qt::Key_Return, true, true);
  EXPECT_EQ(chosen, -99) << "a repeated OK does nothing";
  d.key(Qt::Key_Return, true, false);
  EXPECT_EQ(chosen, 4) << "row 4: the second subtitle track";
  for (int i = 0; i < 5; ++i) d.key(Qt::Key_Down, true, true);
  EXPECT_EQ(d.focusedIndex(), 5) << "no wrap";
}

TEST(TvTracksDialog, AnEmptyListSendsSubtitlesOffAndLeftCloses) {
  TvTracksDialogState d;
  d.setTracks({});
  EXPECT_EQ(d.itemCount(), 0);
  EXPECT_TRUE(d.rows().isEmpty());
  int chosen = -99;
  bool closed = false;
  QObject::connect(&d, &TvTracksDialogState::chosen, [&](int a) { chosen = a; });
  QObject::connect(&d, &TvTracksDialogState::closed, [&] { closed = true; });
  // Right has no role in this dialog, so it must neither close nor choose.
  d.key(Qt::Key_Right, true, false);
  EXPECT_FALSE(closed);
  d.key(Qt::Key_Return, true, false);
  EXPECT_EQ(chosen, -1);
  // Sent as a repeat on purpose: closing doesn't wait for a fresh key-down.
  d.key(Qt::Key_Left, true, true);
  EXPECT_TRUE(closed);
}

TEST_F(TvPlayerScreenTest, TheTracksEntryHandsTheChosenTrackToThePlayer) {
  library();
  // The subtitle track is at position 1 but in group 2, so passing the answer on as a group would
  // fail the check below.
  peer->answer("getTracks", QVariantList{QVariantMap{{"group", 0}, {"track", 0}, {"type", "audio"}, {"selected", true}},
                                         QVariantMap{{"group", 2}, {"track", 1}, {"type", "text"}, {"selected", false}}});
  open("n1");
  press(Qt::Key_Right);
  press(Qt::Key_Right);
  tap(Qt::Key_Return);
  EXPECT_FALSE(screen->actionBarOpen());
  ASSERT_TRUE(answer("TvTracksDialog", 1));
  ASSERT_TRUE(waitUntil([&] { return peer->count("setTrack") == 1; }));
  EXPECT_EQ(peer->argumentsOf("setTrack").front().toMap(), (QVariantMap{{"group", 2}, {"track", 1}}))
      << "the second entry of the list: the subtitle track";
  // Choosing a subtitle track must not also switch subtitles off.
  EXPECT_EQ(peer->count("disableTextTrack"), 0);

  // Subtitles off: the dialog's -1.
  press(Qt::Key_Right);
  press(Qt::Key_Right);
  tap(Qt::Key_Return);
  ASSERT_TRUE(answer("TvTracksDialog", -1));
  ASSERT_TRUE(waitUntil([&] { return peer->count("disableTextTrack") == 1; }));
  // The count stays at the one call from before, so -1 was not sent on as a track.
  EXPECT_EQ(peer->count("setTrack"), 1);
}

}  // namespace
}  // namespace oskelu::tv
