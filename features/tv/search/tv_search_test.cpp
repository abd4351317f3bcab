// The search panel of the ten-foot home over real boxes: the results rule, the keys between
// field and results, a held OK, the favourite keys, and the on-screen keyboard's answer.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/providers/channel_notifier.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/tv_player.h"
#include "features/tv/forms/tv_keyboard.h"
#include "features/tv/search/tv_search_state.h"
#include "features/ui/screen_test_support.h"

namespace oskelu::tv {
namespace {

using namespace testing_support;
using namespace oskelu::core;
using ui::test::channel;

// Drives a TvSearchState through its query and key entry points and checks the results, focus
// signals, favourites and player state it leaves behind. open() has to run before the panel is
// touched: it stores two playlists, starts the services, loads the channels, makes "p" active and
// then builds the panel. The helpers turn Qt keys into classified presses and read favourites and
// the playing channel from the same providers the panel works on. Expected late effects are
// awaited with waitUntil, while spinFor gives an unwanted one time to show itself.
class TvSearchTest : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  std::unique_ptr<TvSearchState> search;

  TvSearchTest() {
    // The titles separate the matching cases: "News  Two" holds a double space, "SPORTS Max"
    // differs in case, and "Late Sport" has the text at its end and is the adult channel of the
    // PIN test. Playlist "q" has a sport title too, so a result from the wrong playlist would be
    // noticed.
    source = [](const IptvPlaylist& p) {
      PlaylistSource s;
      if (p.id == "p")
        s.channels = {channel("a", "Sport One", "p", QString("Sport"), 0), channel("b", "News  Two", "p", QString("News"), 1),
                      channel("c", "SPORTS Max", "p", QString("Sport"), 2), channel("x", "Late Sport", "p", QString("XXX"), 3)};
      else
        s.channels = {channel("o", "Sport Other", "q", QString("Sport"), 0)};
      return s;
    };
  }
  // The panel works on the fixture's services, so it is destroyed while they still exist.
  ~TvSearchTest() override { search.reset(); }

  void open() {
    storePlaylist("p");
    storePlaylist("q");
    start();
    services->setPinDialog("TvPinDialog");  // as the ten-foot home sets it
    for (const char* id : {"q", "p"}) {
      auto p = std::make_shared<IptvPlaylist>(id, "L", IptvPlaylistType::m3u, "http://127.0.0.1:9/l.m3u");
      runTask(ref().notifier(channelsProvider).loadFromPlaylist(p));
    }
    runTask(ref().notifier(activePlaylistIdProvider).set("p"));
    search = std::make_unique<TvSearchState>();
    search->setServices(services.get());
  }
  QStringList ids() const {
    QStringList out;
    for (int i = 0; i < search->results().count(); ++i) out << search->results().at(i)->id();
    return out;
  }
  // classify() takes "pressed" and "repeated" flags: down becomes (true, false), repeat (true,
  // true) and up (false, false).
  bool field(Qt::Key key, KeyKind kind = KeyKind::down) {
    return search->fieldKey(classify(key, kind != KeyKind::up, kind == KeyKind::repeat));
  }
  bool results(Qt::Key key, KeyKind kind = KeyKind::down) {
    return search->resultsKey(classify(key, kind != KeyKind::up, kind == KeyKind::repeat));
  }
  bool favorite(const QString& id) {
    for (const auto& c : ref().read(channelsProvider))
      if (c->id() == id) return c->isFavorite();
    return false;
  }
  // Gives the id of the player's channel, or nullopt while there is none, so a wait for a given id
  // cannot succeed before playback has a channel.
  std::optional<QString> playing() {
    const auto& c = ref().read(tvPlayerProvider).channel;
    return c ? std::optional<QString>(c->id()) : std::nullopt;
  }
};

TEST_F(TvSearchTest, ResultsAreTheActivePlaylistsChannelsWhoseTitleHoldsTheText) {
  open();
  struct Case {
    QString query;
    QStringList ids;
  };
  // One letter finds nothing and two are enough. Two spaces match "News  Two" and "sport one "
  // matches nothing, so the text is compared untrimmed, though without regard to case.
  for (const Case& c : {Case{"", {}}, Case{"s", {}}, Case{"sp", {"a", "c", "x"}}, Case{"SPORT", {"a", "c", "x"}},
                        Case{"  ", {"b"}}, Case{"news  two", {"b"}}, Case{"sport one ", {}}, Case{"zz", {}}}) {
    search->setQuery(c.query);
    EXPECT_EQ(ids(), c.ids) << c.query.toStdString();
  }
  // The results follow the active playlist.
  search->setQuery("sport");
  runTask(ref().notifier(activePlaylistIdProvider).set("q"));
  ASSERT_TRUE(waitUntil([&] { return ids() == QStringList{"o"}; }));
}

TEST_F(TvSearchTest, DownFromTheFieldEntersTheResultsAndUpOnTheFirstLeavesThem) {
  open();
  QSignalSpy toResults(search.get(), &TvSearchState::resultsFocusWanted);
  QSignalSpy toField(search.get(), &TvSearchState::fieldFocusWanted);
  // With an empty query there is nothing to enter, so Down is not taken and no focus signal is
  // sent.
  EXPECT_FALSE(field(Qt::Key_Down));
  EXPECT_EQ(toResults.count(), 0);
  search->setQuery("sp");
  EXPECT_TRUE(field(Qt::Key_Down));
  EXPECT_EQ(toResults.count(), 1);
  EXPECT_FALSE(field(Qt::Key_Left));
  // Three results match, so a press and a repeat move the highlight from 0 to 2, the last one, and
  // the next Down is refused.
  EXPECT_TRUE(results(Qt::Key_Down));
  EXPECT_TRUE(results(Qt::Key_Down, KeyKind::repeat));
  EXPECT_EQ(search->focusedIndex(), 2);
  EXPECT_FALSE(results(Qt::Key_Down));
  EXPECT_FALSE(results(Qt::Key_Right));
  // Two presses go from 2 back to 0 inside the results; the third finds the first row highlighted
  // and asks for the field instead.
  EXPECT_TRUE(results(Qt::Key_Up));
  EXPECT_TRUE(results(Qt::Key_Up));
  EXPECT_EQ(toField.count(), 0);
  EXPECT_TRUE(results(Qt::Key_Up));
  EXPECT_EQ(toField.count(), 1);
  // Left and a fresh Back ask for the field as well, which with the earlier Up makes three
  // signals. The repeated Back is not taken and adds none.
  EXPECT_TRUE(results(Qt::Key_Left));
  EXPECT_TRUE(results(Qt::Key_Back));
  EXPECT_FALSE(results(Qt::Key_Back, KeyKind::repeat));
  EXPECT_EQ(toField.count(), 3);
}

TEST_F(TvSearchTest, AHeldOkTogglesTheFavouriteOnceAndItsReleaseDoesNotPlay) {
  open();
  search->setQuery("sport");
  EXPECT_TRUE(results(Qt::Key_Return));
  // The first repeat is what toggles. Later repeats are refused, since another toggle would turn
  // the favourite off again while the key is still held.
  EXPECT_TRUE(results(Qt::Key_Return, KeyKind::repeat));
  EXPECT_TRUE(favorite("a"));
  EXPECT_FALSE(results(Qt::Key_Return, KeyKind::repeat));
  EXPECT_FALSE(results(Qt::Key_Return, KeyKind::repeat));
  EXPECT_TRUE(results(Qt::Key_Return, KeyKind::up));
  EXPECT_TRUE(favorite("a"));
  spinFor(std::chrono::milliseconds(20));
  EXPECT_FALSE(playing());
  // A short press plays on its release.
  EXPECT_TRUE(results(Qt::Key_Down));
  EXPECT_TRUE(results(Qt::Key_Return));
  // The press alone must not play, because at this point it could still become a hold.
  EXPECT_FALSE(playing());
  EXPECT_TRUE(results(Qt::Key_Return, KeyKind::up));
  ASSERT_TRUE(waitUntil([&] { return playing() == std::optional<QString>("c"); }));
  EXPECT_TRUE(ref().read(tvPlayerProvider).isLive);
  // A release whose press the panel never saw does nothing.
  EXPECT_TRUE(results(Qt::Key_Return, KeyKind::up));
}

TEST_F(TvSearchTest, TheMenuKeyAndF4ToggleOnEveryPress) {
  open();
  search->setQuery("sport");
  EXPECT_TRUE(results(Qt::Key_Menu));
  EXPECT_TRUE(favorite("a"));
  EXPECT_TRUE(results(Qt::Key_F4));
  EXPECT_FALSE(favorite("a"));
  // A repeat is not taken here, so holding the key leaves the favourite off as the last press set
  // it.
  EXPECT_FALSE(results(Qt::Key_F4, KeyKind::repeat));
  EXPECT_FALSE(favorite("a"));
  // The star follows at once.
  EXPECT_TRUE(results(Qt::Key_F4));
  const auto& rows = search->results();
  EXPECT_TRUE(rows.data(rows.index(0), TvChannelResultRows::FavoriteRole).toBool());
}

TEST_F(TvSearchTest, AnAdultResultAsksForThePin) {
  // The PIN is stored before open(), so the services start with parental control in place.
  storePin("1234");
  open();
  search->setQuery("late");
  results(Qt::Key_Return);
  results(Qt::Key_Return, KeyKind::up);
  ASSERT_TRUE(answer("TvPinDialog", false));
  spinFor(std::chrono::milliseconds(20));
  EXPECT_FALSE(playing());
  // The refused PIN neither played the channel nor blocked it: the same press and release ask
  // again.
  results(Qt::Key_Return);
  results(Qt::Key_Return, KeyKind::up);
  ASSERT_TRUE(answer("TvPinDialog", true));
  ASSERT_TRUE(waitUntil([&] { return playing() == std::optional<QString>("x"); }));
}

// The keyboard's page answers as it would close: Done with a text, Back with none.
TEST_F(TvSearchTest, ANewTextFromTheKeyboardResetsTheFocusAndADismissedOneKeepsIt) {
  open();
  search->setQuery("sp");
  results(Qt::Key_Down);
  // The highlight is moved off 0 first, otherwise a kept index and a reset one would look alike
  // below.
  ASSERT_EQ(search->focusedIndex(), 1);
  QSignalSpy toField(search.get(), &TvSearchState::fieldFocusWanted);
  // Waits for the keyboard page to be on top and takes its state object from that page's
  // properties. An ASSERT cannot be used in a lambda that returns a value, so the callers check
  // the pointer for null.
  auto keyboard = [&] {
    ui::Navigator& nav = services->navigator();
    EXPECT_TRUE(waitUntil([&] { return nav.top() == QLatin1String(kTvKeyboardRoute); }));
    const QVariantMap props = nav.data(nav.index(nav.depth() - 1), ui::Navigator::PropsRole).toMap();
    return qobject_cast<TvKeyboardState*>(props.value("keyboard").value<QObject*>());
  };
  ASSERT_TRUE(field(Qt::Key_Return));
  TvKeyboardState* k = keyboard();
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->text(), "sp");
  k->cancel();
  ASSERT_TRUE(waitUntil([&] { return !search->keyboardOpen(); }));
  EXPECT_EQ(search->query(), "sp");
  EXPECT_EQ(search->focusedIndex(), 1);
  EXPECT_EQ(toField.count(), 1);
  ASSERT_TRUE(field(Qt::Key_Return));
  // The second opening is looked up afresh rather than through the pointer from the first.
  k = keyboard();
  ASSERT_NE(k, nullptr);
  const int down = int(KeyKind::down);
  // The keyboard starts with the current query "sp", so two Backspaces empty it. The letters then
  // come from the text argument, as the key code is the same for the four of them.
  k->key(down, Qt::Key_Backspace);
  k->key(down, Qt::Key_Backspace);
  for (const QString c : {"n", "e", "w", "s"}) k->key(down, Qt::Key_A, c);
  EXPECT_EQ(k->text(), "news");
  k->done();
  ASSERT_TRUE(waitUntil([&] { return !search->keyboardOpen(); }));
  EXPECT_EQ(search->query(), "news");
  EXPECT_EQ(ids(), QStringList{"b"});
  EXPECT_EQ(search->focusedIndex(), 0);
  // Closing the keyboard asks for the field both ways: once after cancel() and once after done().
  EXPECT_EQ(toField.count(), 2);
}

}  // namespace
}  // namespace oskelu::tv
