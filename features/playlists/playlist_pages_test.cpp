// The playlist form and manager over real boxes.
#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QRegularExpression>
#include <QSignalSpy>

#include <QFile>

#include "core/providers/playlist_notifier.h"
#include "core/services/content_cache.h"
#include "core/state/preferences.h"
#include "features/playlists/playlist_form_state.h"
#include "features/playlists/playlist_manager_state.h"
#include "features/ui/screen_test_support.h"

namespace oskelu::features {
namespace {

using namespace testing_support;
using namespace oskelu::core;

class PlaylistPagesTest : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  // Reads the provider anew on each call, so it shows the state after a save; null when the id is
  // not stored.
  std::shared_ptr<IptvPlaylist> stored(const QString& id) {
    for (const auto& p : ref().read(playlistsProvider))
      if (p->id == id) return p;
    return nullptr;
  }
  std::unique_ptr<PlaylistFormState> form(const QString& editId = {}) {
    return std::make_unique<PlaylistFormState>(services.get(), editId);
  }
};

TEST_F(PlaylistPagesTest, FieldsAreCheckedOnSaveOnly) {
  start();
  // Each row is a form that must fail, with the message expected in every slot. The m3u rows leave
  // both credentials empty and expect no complaint about them; the last two fail on the address
  // alone, since neither has an http or https scheme.
  struct Case {
    bool xtream;
    QString name, url, user, pass;
    QStringList errors;  // name, url, user, pass
  } cases[] = {
      {false, "", "", "", "", {"Enter a name", "Enter the URL", "", ""}},
      {true, "A", "http://h", "", "", {"", "", "Enter username", "Enter password"}},
      {false, "A", "ftp://h/list.m3u", "", "", {"", "Enter the URL", "", ""}},
      {false, "A", "not an address", "", "", {"", "Enter the URL", "", ""}},
  };
  for (const Case& c : cases) {
    // A new form for each case, so that errors from the one before cannot carry over.
    auto f = form();
    f->setXtream(c.xtream);
    // Written by property name, the way QML writes the fields, since they have no C++ setters.
    f->setProperty("name", c.name);
    f->setProperty("url", c.url);
    f->setProperty("username", c.user);
    f->setProperty("password", c.pass);
    EXPECT_TRUE(f->nameError().isEmpty()) << "nothing is checked while typing";
    runTask(f->_save());
    EXPECT_EQ((QStringList{f->nameError(), f->urlError(), f->usernameError(), f->passwordError()}), c.errors)
        << c.url.toStdString();
  }
  // None of the failed saves may have stored anything.
  EXPECT_TRUE(ref().read(playlistsProvider).empty());
}

TEST_F(PlaylistPagesTest, ASavedPlaylistIsTrimmedStoredAndActive) {
  start();
  auto f = form();
  QSignalSpy closed(f.get(), &PlaylistFormState::closed);
  f->setProperty("name", "   ");  // blanks pass and are stored trimmed
  f->setProperty("url", "  http://127.0.0.1:9/list.m3u ");
  runTask(f->_save());
  // Exactly one signal: a second would ask the page to close twice.
  ASSERT_EQ(closed.size(), 1);
  ASSERT_EQ(ref().read(playlistsProvider).size(), 1u);
  const auto p = ref().read(playlistsProvider).front();
  EXPECT_EQ(p->name, "");
  EXPECT_EQ(p->url, "http://127.0.0.1:9/list.m3u");
  // The form starts as m3u, and there the username has to be absent, not merely empty.
  EXPECT_FALSE(p->username.has_value());
  // A version 4 UUID in lower case without braces, as made for a new playlist.
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                  .match(p->id)
                  .hasMatch())
      << p->id.toStdString();
  EXPECT_EQ(ref().read(activePlaylistIdProvider), p->id);
  EXPECT_EQ(services->snackBar().text(), "List added! Tap refresh to load channels.");
  EXPECT_EQ(services->snackBar().kind(), ui::SnackBarQueue::Success);
}

TEST_F(PlaylistPagesTest, TheSameSourceTwiceAsksFirst) {
  storePlaylist("x", IptvPlaylistType::xtream, 0, "http://h:8080", QString("ann"));
  start();
  // The first case is cancelled and the other two each add a playlist, so the cases start with 1,
  // 1 and 2 stored. That is why the count is taken anew in each round.
  struct Case {
    bool xtream;
    QString url, user;
    bool asks;
  } cases[] = {
      {true, " http://h:8080 ", " ann ", true},  // equal after trimming
      {true, "http://h:8080", "bob", false},
      {false, "http://h:8080", "", false},       // the type is part of the identity
  };
  for (const Case& c : cases) {
    auto f = form();
    f->setXtream(c.xtream);
    f->setProperty("name", "N");
    f->setProperty("url", c.url);
    f->setProperty("username", c.user);
    f->setProperty("password", "pw");
    const size_t before = ref().read(playlistsProvider).size();
    // Started without waiting for its end: in the first case the coroutine stops at the dialog
    // until the test answers it further down.
    f->save();
    if (c.asks) {
      ASSERT_TRUE(waitUntil([&] { return services->dialogs().openCount() == 1; })) << c.user.toStdString();
      EXPECT_EQ(services->dialogs().lastProps().value("body").toString(),
                "You already have a list with this URL/username: \"List x\". Add it anyway?");
      ASSERT_TRUE(answer("ConfirmDialog", false));  // cancelled: nothing stored, the form stays
      EXPECT_EQ(ref().read(playlistsProvider).size(), before);
      // `saving_` is raised only after the question, so a refusal must leave it down.
      EXPECT_FALSE(f->saving());
    } else {
      // The list grows before the save has run to its end, so the form may be destroyed at the end
      // of this round with the coroutine still under way. The guarded pointer in _save() allows
      // for that.
      ASSERT_TRUE(waitUntil([&] { return ref().read(playlistsProvider).size() == before + 1; }));
      EXPECT_EQ(services->dialogs().openCount(), 0) << c.user.toStdString();
    }
  }
}

// Covers three rules of an edit: the id stays, the duplicate check is left out, and credentials do
// not survive the switch to m3u.
TEST_F(PlaylistPagesTest, EditingKeepsTheIdAsksNothingAndSwitchingToM3uDropsTheCredentials) {
  storePlaylist("x", IptvPlaylistType::xtream, 0, "http://h:8080", QString("ann"));
  storePlaylist("y", IptvPlaylistType::xtream, 0, "http://other", QString("ann"));
  start();
  auto f = form("y");
  EXPECT_TRUE(f->editing());
  EXPECT_EQ(f->property("username").toString(), "ann");
  f->setProperty("url", "http://h:8080");  // another playlist's source: no question when editing
  f->setXtream(false);
  // The edit also triggers a reload, but its outcome does not matter here: _save() catches a
  // failure there after the playlist has been stored and made active.
  runTask(f->_save());
  EXPECT_EQ(services->dialogs().openCount(), 0);
  // Finding it under "y" shows that the edit replaced the entry instead of adding one with a new
  // id.
  const auto y = stored("y");
  ASSERT_TRUE(y);
  EXPECT_EQ(y->type, IptvPlaylistType::m3u);
  EXPECT_FALSE(y->username.has_value());
  EXPECT_FALSE(y->password.has_value());
  EXPECT_EQ(ref().read(activePlaylistIdProvider), "y");
}

// Follows one deletion from the full list to the last leftover. "a" is deleted while "b" holds the
// same kinds of data, so a purge that took too much would show as well as one that took too
// little.
TEST_F(PlaylistPagesTest, AddIsOfferedBelowFiveAndDeleteAsksThenTakesTheChannelsToo) {
  // Five playlists reach the limit, so canAdd() has to be false until one is gone.
  for (const char* id : {"a", "b", "c", "d", "e"}) storePlaylist(id);
  storeChannel(ui::test::channel("a1", "A1", "a"));
  storeChannel(ui::test::channel("b1", "B1", "b"));
  // What else belongs to "a" (and the same of "b", which stays).
  auto prefs = state::Preferences::openIn(dir.path());
  for (const char* id : {"a", "b"}) {
    runTask(prefs->setStringList(QString("hidden_groups_") + id, {"News"}));
    runTask(prefs->setStringList(QString("group_order_") + id, {"Sport", "News"}));
    runTask(prefs->setBool(QString("content_vod_") + id, true));
    // The guide address is kept with the secrets, not the preferences, so the purge has to reach a
    // second store.
    secrets->entries.insert(QString("epg_url_") + id, "http://127.0.0.1:9/guide.xml");
  }
  // Configured before _file() is asked for paths, so the cache files belong to this test's
  // directory.
  ContentCache::configure(dir.path(), clock);
  QStringList caches;
  // The order counts: the checks at the end expect entries 0 and 1 to belong to "a" and entry 2 to
  // "b".
  for (const char* key : {"vod_a", "series_a", "vod_b"}) {
    QFile f(ContentCache::_file(key));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"ts":0,"items":[]})");
    caches << f.fileName();
  }
  start();
  PlaylistManagerState manager(services.get());
  EXPECT_FALSE(manager.canAdd());
  // The view learns of changes through the screen base's signal.
  const QMetaObject* meta = manager.metaObject();
  EXPECT_EQ(meta->property(meta->indexOfProperty("canAdd")).notifySignal().name(), QByteArray("changed"));

  manager.confirmDelete("a");
  ASSERT_TRUE(answer("ConfirmDialog", false));
  // A deletion that ignored the refusal would happen a little later, so it gets time to show
  // before the count is checked.
  spinFor(std::chrono::milliseconds(20));
  EXPECT_EQ(manager.playlists().count(), 5);

  manager.confirmDelete("a");
  EXPECT_EQ(services->dialogs().lastProps().value("body").toString(), "Remove \"List a\"?");
  ASSERT_TRUE(answer("ConfirmDialog", true));
  // _confirmDelete() purges the data before it removes the playlist. Once the count has dropped to
  // 4, the settings and files of "a" must already be gone, and the checks on them need no wait of
  // their own.
  ASSERT_TRUE(waitUntil([&] { return manager.playlists().count() == 4; }));
  EXPECT_TRUE(manager.canAdd());
  ASSERT_EQ(ref().read(channelsProvider).size(), 1u);
  EXPECT_EQ(ref().read(channelsProvider).front()->id(), "b1");
  auto after = ref().read(state::preferencesProvider);
  for (const char* key : {"hidden_groups_a", "group_order_a", "content_vod_a"}) EXPECT_FALSE(after->contains(key)) << key;
  // The keys of "b" differ only in the id at the end, which shows that the purge matches the id
  // and not just the prefix.
  for (const char* key : {"hidden_groups_b", "group_order_b", "content_vod_b"}) EXPECT_TRUE(after->contains(key)) << key;
  EXPECT_FALSE(secrets->entries.contains("epg_url_a"));
  EXPECT_TRUE(secrets->entries.contains("epg_url_b"));
  EXPECT_FALSE(QFile::exists(caches[0]));
  EXPECT_FALSE(QFile::exists(caches[1]));
  EXPECT_TRUE(QFile::exists(caches[2]));
}

}  // namespace
}  // namespace oskelu::features
