// The ten-foot playlist manager's state over real boxes: adding, the checks on save,
// the duplicate question, editing with its reload, removing, and the five-list limit.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/providers/channel_notifier.h"
#include "core/providers/playlist_notifier.h"
#include "features/tv/forms/tv_playlist_screen_state.h"
#include "features/ui/screen_test_support.h"
#include "testing/case_names.h"

namespace oskelu::tv {
namespace {

using testing_support::PrintTo;

using namespace testing_support;
using namespace oskelu::core;
using ui::test::channel;

// Each test drives the screen state through the fixture's services, dialogs and clock. Tests that
// need stored lists or channels seed them before open(), which starts the services and only then
// builds the screen on them.
class TvPlaylistScreen : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  std::unique_ptr<TvPlaylistScreenState> screen;
  // The source reads this at each load, so a test can let the first steps pass and make just a
  // later load throw.
  bool failLoads = false;

  TvPlaylistScreen() {
    // Stands in for the playlist loader: one channel per list, with an id built from the list's,
    // so list "p" yields channel "p-1".
    source = [this](const IptvPlaylist& p) {
      if (failLoads) throw std::runtime_error("server said no");
      PlaylistSource s;
      s.channels = {channel(p.id + "-1", "One", p.id, QString("News"), 0)};
      return s;
    };
  }
  // A destructor's body runs before the base classes are torn down, so the screen goes while the
  // services it points to still exist.
  ~TvPlaylistScreen() override { screen.reset(); }
  void open() {
    start();
    screen = std::make_unique<TvPlaylistScreenState>(services.get());
  }
  // Writes all four fields on each call; leaving out user and password empties them, so nothing
  // typed by an earlier fill() remains.
  void fill(const QString& name, const QString& url, const QString& user = {}, const QString& password = {}) {
    screen->nameHolder()->setText(name);
    screen->urlHolder()->setText(url);
    screen->usernameHolder()->setText(user);
    screen->passwordHolder()->setText(password);
  }
  // Takes the first list with that exact name, or null when there is none. Tests use the null both
  // as a wait condition and as proof that nothing was stored.
  std::shared_ptr<IptvPlaylist> stored(const QString& name) {
    for (const auto& p : ref().read(playlistsProvider))
      if (p->name == name) return p;
    return nullptr;
  }
  // Waits for the choice dialog with that title and answers it.
  bool answerTitled(const QString& title, const QVariant& value) {
    // The dialog may open some time after the call that asks for it, so this polls the latest
    // dialog's title. A timeout gives false, which lets the caller stop before a wrong dialog is
    // answered.
    if (!waitUntil([&] { return services->dialogs().lastProps().value("title") == title; })) return false;
    services->dialogs().answer(services->dialogs().lastId(), value);
    return true;
  }
};

TEST_F(TvPlaylistScreen, AddingStoresTheTrimmedPlaylistMakesItActiveAndSaysSo) {
  open();
  // The spaces show that name and address are trimmed. Credentials are typed although the list is
  // M3U, and the checks below expect them to be dropped.
  fill("  My TV ", " http://127.0.0.1:9/list.m3u ", "kept?", "no");
  screen->save();
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().openCount() == 1; }));
  const QVariantMap props = services->dialogs().lastProps();
  EXPECT_EQ(props.value("title"), "Playlist imported!");
  EXPECT_EQ(props.value("body"), "\"My TV\" was added successfully.");
  auto p = stored("My TV");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->url, "http://127.0.0.1:9/list.m3u");
  EXPECT_EQ(p->type, IptvPlaylistType::m3u);
  EXPECT_FALSE(p->username.has_value()) << "an M3U list keeps no credentials";
  EXPECT_FALSE(p->password.has_value());
  // In the 36-character form the groups are 8, 4, 4, 4 and 12 long with hyphens between, so index
  // 14 (8 + 1 + 4 + 1) is the first digit of the third group, which holds the version.
  EXPECT_EQ(p->id.size(), 36);
  EXPECT_EQ(p->id.at(14), '4') << "a version-4 UUID";
  EXPECT_EQ(p->lastUpdated.toMSecsSinceEpoch(), clock->nowMs());
  EXPECT_EQ(ref().read(activePlaylistIdProvider), p->id);
  // The form is empty again, still adding, and the page stays.
  EXPECT_EQ(screen->nameHolder()->text(), "");
  EXPECT_EQ(screen->urlHolder()->text(), "");
  // The success dialog is still open at this point, so clearing the form and ending the save do
  // not wait for its answer.
  EXPECT_FALSE(screen->saving());
  EXPECT_FALSE(screen->editing());
  services->dialogs().answer(services->dialogs().lastId(), true);
}

struct MissingCase {
  const char* name;
  bool xtream;
  // In the order fill() takes them: name, address, user, password.
  const char* fields[4];
};

class SaveChecks : public TvPlaylistScreen, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(SaveChecks, AnEmptyTrimmedFieldStoresNothing) {
  open();
  const MissingCase& c = GetParam();
  screen->setXtream(c.xtream);
  fill(c.fields[0], c.fields[1], c.fields[2], c.fields[3]);
  // Runs the coroutine itself instead of save(), so the checks can follow directly; a refusal
  // gives no dialog or stored list to wait for.
  runTask(screen->_save());
  EXPECT_EQ(screen->error(), "Fill in all fields.");
  EXPECT_TRUE(ref().read(playlistsProvider).empty());
  EXPECT_EQ(screen->nameHolder()->text(), c.fields[0]) << "what was typed stays";
}

// Each case lacks one field its type needs: name or address for M3U, user or password for Xtream.
// The blanks made of spaces show that the check looks at the trimmed text.
INSTANTIATE_TEST_SUITE_P(TvForms, SaveChecks,
                         ::testing::Values(MissingCase{"blankName", false, {"   ", "http://h/l.m3u", "", ""}},
                                           MissingCase{"noUrl", false, {"TV", "", "", ""}},
                                           MissingCase{"xtreamWithoutUser", true, {"TV", "http://h", " ", "pw"}},
                                           MissingCase{"xtreamWithoutPassword", true, {"TV", "http://h", "u", ""}}),
                         [](const auto& info) { return std::string(info.param.name); });

// An address the loader cannot fetch is refused in the form, as on the desktop.
TEST_F(TvPlaylistScreen, AnAddressThatIsNotAUrlStoresNothing) {
  open();
  // One address per way to fail: no scheme, a misspelt scheme, no host, and two well-formed
  // addresses whose scheme is not http or https.
  for (const char* url : {"example.com/list.m3u", "htp://h/l.m3u", "http://", "file:///etc/passwd", "ftp://h/l"}) {
    fill("TV", url);
    runTask(screen->_save());
    EXPECT_EQ(screen->error(), "Enter a valid address starting with http:// or https://") << url;
    EXPECT_TRUE(ref().read(playlistsProvider).empty()) << url;
    EXPECT_EQ(screen->urlHolder()->text(), url);
  }
  fill("TV", " https://h:8443/l.m3u ");
  screen->save();
  ASSERT_TRUE(waitUntil([&] { return stored("TV") != nullptr; }));
  EXPECT_TRUE(screen->error().isEmpty());
}

TEST_F(TvPlaylistScreen, SwitchingBackToM3uDropsTheTypedCredentials) {
  open();
  screen->setXtream(true);
  // The order matters: the credentials are typed in Xtream mode, and the switch back comes with
  // the text already in the holders.
  fill("Server", "http://h:8080", "user", "pass");
  screen->setXtream(false);
  screen->save();
  ASSERT_TRUE(waitUntil([&] { return stored("Server") != nullptr; }));
  EXPECT_FALSE(stored("Server")->username.has_value());
  EXPECT_FALSE(stored("Server")->password.has_value());
}

struct DuplicateCase {
  const char* name;
  bool xtream;
  const char* url;
  const char* user;
  bool asks;
};

class Duplicates : public TvPlaylistScreen, public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(Duplicates, AskBeforeAddingTheSameSource) {
  storePlaylist("x", IptvPlaylistType::xtream, 0, "http://h:8080", QString("ana"));
  open();
  const DuplicateCase& c = GetParam();
  screen->setXtream(c.xtream);
  fill("New", c.url, c.user, "pw");
  screen->save();
  if (c.asks) {
    ASSERT_TRUE(answerTitled("List already exists", false));
    // A cancelled save leaves no event to wait for, so the event loop runs for 20 ms to let a
    // wrongly stored list show up.
    spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(stored("New"), nullptr) << "cancelled: nothing stored";
    // Saving again without fill() relies on the form keeping its text after the cancel.
    screen->save();
    EXPECT_EQ(services->dialogs().lastProps().value("body"),
              "You already have a list with this URL/username: \"List x\". Add it anyway?");
    ASSERT_TRUE(answerTitled("List already exists", true));
  }
  ASSERT_TRUE(answerTitled("Playlist imported!", true));
  EXPECT_NE(stored("New"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(TvForms, Duplicates,
                         ::testing::Values(DuplicateCase{"sameServerAndUser", true, " http://h:8080 ", " ana ", true},
                                           DuplicateCase{"anotherUser", true, "http://h:8080", "bea", false},
                                           DuplicateCase{"m3uWithTheServersAddress", false, "http://h:8080", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TvPlaylistScreen, EditingFillsTheFormSavesInPlaceReloadsAndSaysSo) {
  storePlaylist("p");
  open();
  QSignalSpy focusName(screen.get(), &TvPlaylistScreenState::focusName);
  screen->showRowMenu("p");
  ASSERT_TRUE(answerTitled("List p", QString("edit")));
  ASSERT_TRUE(waitUntil([&] { return screen->editing(); }));
  EXPECT_EQ(focusName.size(), 1);
  EXPECT_EQ(screen->editedName(), "List p");
  EXPECT_EQ(screen->nameHolder()->text(), "List p");
  EXPECT_EQ(screen->urlHolder()->text(), "http://127.0.0.1:9/list.m3u");
  screen->nameHolder()->setText("Renamed");
  // A minute passes before the save, so a time taken when editing began would not match the clock
  // in the check on lastUpdated.
  clock->advance(60'000);
  screen->save();
  ASSERT_TRUE(answerTitled("List updated! Channels reloaded.", true));
  EXPECT_EQ(loads, 1) << "an edit reloads the list";
  ASSERT_EQ(ref().read(playlistsProvider).size(), 1u);
  EXPECT_EQ(stored("Renamed")->id, "p");
  EXPECT_EQ(stored("Renamed")->lastUpdated.toMSecsSinceEpoch(), clock->nowMs());
  EXPECT_FALSE(screen->editing());
}

TEST_F(TvPlaylistScreen, AFailedReloadAfterAnEditShowsTheErrorInsteadOfTheDialog) {
  storePlaylist("p");
  open();
  screen->showRowMenu("p");
  ASSERT_TRUE(answerTitled("List p", QString("edit")));
  ASSERT_TRUE(waitUntil([&] { return screen->editing(); }));
  // Set after the form is filled, so the save goes through and the reload that follows it is what
  // throws.
  failLoads = true;
  screen->save();
  ASSERT_TRUE(waitUntil([&] { return services->snackBar().showing(); }));
  EXPECT_TRUE(services->snackBar().text().startsWith("Error loading: ")) << services->snackBar().text().toStdString();
  EXPECT_EQ(services->snackBar().kind(), ui::SnackBarQueue::Failure);
  EXPECT_EQ(services->dialogs().openCount(), 0);
  EXPECT_EQ(screen->nameHolder()->text(), "");
  EXPECT_FALSE(screen->editing());
}

TEST_F(TvPlaylistScreen, RemovingPurgesTheChannelsAndLeavesTheActiveIdAlone) {
  storePlaylist("p");
  storePlaylist("q");
  storeChannel(channel("p-1", "One", "p"));
  storeChannel(channel("q-1", "Two", "q"));
  runTask(state::Preferences::openIn(dir.path())->setString("active_playlist_id", "p"));
  open();
  screen->showRowMenu("p");
  ASSERT_TRUE(answerTitled("List p", QString("remove")));
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastProps().value("title") == "Remove playlist"; }));
  EXPECT_EQ(services->dialogs().lastProps().value("body"), "Remove \"List p\"?");
  services->dialogs().answer(services->dialogs().lastId(), true);
  ASSERT_TRUE(waitUntil([&] { return stored("List p") == nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return ref().read(channelsProvider).size() == 1; }));
  EXPECT_EQ(ref().read(channelsProvider).front()->id(), "q-1");
  EXPECT_EQ(ref().read(state::preferencesProvider)->getString("active_playlist_id"), QString("p"));
  EXPECT_TRUE(waitUntil([&] { return screen->playlists().count() == 1; })) << "the list follows";
}

// The focus stays on a row after a removal: the row that took the removed one's place,
// else the new last row; with none left, the name field.
TEST_F(TvPlaylistScreen, ARemovalMovesTheFocusToTheRowInItsPlace) {
  for (const char* id : {"a", "b", "c"}) storePlaylist(id);
  open();
  QSignalSpy rows(screen.get(), &TvPlaylistScreenState::focusRow);
  auto remove = [&](const QString& id) {
    screen->showRowMenu(id);
    if (!answerTitled("List " + id, QString("remove"))) return false;
    if (!answerTitled("Remove playlist", true)) return false;
    return waitUntil([&] { return !rows.isEmpty(); });
  };
  struct Step {
    const char* id;
    int row;   // the focused row after removing it
    int left;  // rows left
  } steps[] = {{"a", 0, 2}, {"c", 0, 1}, {"b", -1, 0}};
  // Starting from a, b, c: removing a moves b up into row 0; of b and c, removing c at row 1
  // leaves b as the last row, 0; removing b leaves no row, told as -1.
  for (const Step& step : steps) {
    rows.clear();
    ASSERT_TRUE(remove(step.id)) << step.id;
    EXPECT_EQ(rows.first().first().toInt(), step.row) << step.id;
    EXPECT_EQ(screen->playlists().count(), step.left) << "told after the list shows the removal";
  }
}

// A new playlist is loaded by the home, as the active one: no success dialog when that
// load fails (the home says so, with its retry); a load that works says it was added.
TEST_F(TvPlaylistScreen, AnAddedListThatFailsToLoadIsNotReportedAsAdded) {
  open();
  QStringList watched;
  // Hides the fixture's load counter of the same name. The watch below captures it by reference,
  // so setting it later changes what the next load reports.
  bool loads = false;
  screen->setLoadWatch([&](QString id) -> QCoro::Task<bool> {
    watched << id;
    co_return loads;
  });
  fill("Broken", "http://127.0.0.1:9/broken.m3u");
  runTask(screen->_save());
  ASSERT_NE(stored("Broken"), nullptr);
  EXPECT_EQ(watched, QStringList{stored("Broken")->id});
  EXPECT_EQ(services->dialogs().openCount(), 0) << "no success dialog";
  EXPECT_EQ(screen->nameHolder()->text(), "") << "stored: the form is cleared";
  EXPECT_FALSE(screen->saving());

  loads = true;
  fill("Works", "http://127.0.0.1:9/works.m3u");
  screen->save();
  ASSERT_TRUE(answerTitled("Playlist imported!", true));
}

TEST_F(TvPlaylistScreen, ASixthListIsRefusedBeforeAnythingChanges) {
  for (const char* id : {"a", "b", "c", "d", "e"}) storePlaylist(id);
  open();
  // Picks a list in the middle as active, so the check below would notice if the refused add had
  // switched it.
  runTask(ref().notifier(activePlaylistIdProvider).set(QString("c")));
  fill("Sixth", "http://h/6.m3u");
  runTask(screen->_save());
  EXPECT_EQ(screen->error(), "Add up to 5 lists");
  EXPECT_EQ(ref().read(playlistsProvider).size(), 5u);
  EXPECT_EQ(ref().read(activePlaylistIdProvider), QString("c")) << "nothing lost";
  EXPECT_EQ(services->dialogs().openCount(), 0);
  EXPECT_EQ(screen->nameHolder()->text(), "Sixth") << "what was typed stays";
  EXPECT_FALSE(screen->saving());
}

}  // namespace
}  // namespace oskelu::tv
