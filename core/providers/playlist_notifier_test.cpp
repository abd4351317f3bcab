/*
 * Runs both notifiers against a real box and preferences in a temporary folder, with a file system
 * that can be told to fail. restart() rebuilds the store and the container over the same folder,
 * so what a test reads afterwards has come back from disk. Container listeners count publishes,
 * which shows that refused and failed changes stay silent.
 */
#include "core/providers/playlist_notifier.h"

#include <gtest/gtest.h>

#include "core/models/record_adapters.h"
#include "core/providers/testdata/faulty_file_system.h"
#include "core/state/preferences.h"
#include "store/kest.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace oskelu::core {
namespace {

using testing_support::runTask;

std::shared_ptr<IptvPlaylist> playlist(const QString& id, const QString& name = "List") {
  return std::make_shared<IptvPlaylist>(id, name, IptvPlaylistType::m3u, "http://h/" + id + ".m3u");
}

QStringList ids(const PlaylistList& list) {
  QStringList out;
  for (const auto& p : list) out << p->id;
  return out;
}

class PlaylistStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs = state::Preferences::openIn(dir.path());
    restart();
  }
  // The preferences object is kept across restarts; the box and the providers' state are built
  // anew.
  void restart() {
    // The old container and box are released before the store they came from is replaced.
    container.reset();
    box.reset();
    kest = std::make_unique<store::KestImpl>(fs);
    kest->init(dir.path());
    // The adapters must be registered before the box is opened, since opening it reads stored
    // playlists.
    registerRecordAdapters(*kest);
    box = kest->openBoxNow<IptvPlaylist>("playlists");
    container = std::make_unique<state::Container>(std::vector<state::Override>{
        state::overrideWithValue(playlistBoxProvider, box),
        state::overrideWithValue(state::preferencesProvider, prefs)});
  }
  IptvPlaylistNotifier& playlists() { return container->notifier(playlistsProvider); }
  // The first call creates the notifier, so it also decides when that notifier starts to follow
  // the list.
  std::optional<QString> active() { return container->read(activePlaylistIdProvider); }

  testing_support::TempDir dir;
  std::shared_ptr<test::FaultyFileSystem> fs = std::make_shared<test::FaultyFileSystem>("playlists.kest");
  std::shared_ptr<state::Preferences> prefs;
  std::unique_ptr<store::KestImpl> kest;
  std::shared_ptr<store::Box<IptvPlaylist>> box;
  std::unique_ptr<state::Container> container;
};

TEST_F(PlaylistStateTest, ListedInIdOrderAndKeptAcrossRestarts) {
  // Added out of order on purpose: the expected a, b, c comes from the box's key order, not from
  // the order of adding.
  for (QString id : {"c", "a", "b"}) runTask(playlists().add(playlist(id)));
  EXPECT_EQ(ids(container->read(playlistsProvider)), (QStringList{"a", "b", "c"}));
  runTask(playlists().update(playlist("b", "Renamed")));
  runTask(playlists().remove("c"));
  restart();
  const auto& list = container->read(playlistsProvider);
  EXPECT_EQ(ids(list), (QStringList{"a", "b"}));
  EXPECT_EQ(list[1]->name, "Renamed");
}

TEST_F(PlaylistStateTest, SixthPlaylistIsRefusedWithTheLocalisedMessage) {
  // The ids run from "0" to "4", so each playlist's index in the sorted list equals its id, which
  // the checks on list[3] and list[4] rely on.
  for (int i = 0; i < 5; ++i) runTask(playlists().add(playlist(QString::number(i))));
  int published = 0;
  container->listen(playlistsProvider, [&](const PlaylistList&, const PlaylistList&) { ++published; });

  struct Case {
    const char* locale;
    const char* text;
  };
  for (const Case& c : {Case{"en", "Add up to 5 lists"}, Case{"de", "Bis zu 5 Listen hinzufügen"}}) {
    // The same container serves both languages, so the message has to be looked up at the refusal
    // and cannot be fixed when the notifier is made.
    runTask(prefs->setString("appLocale", c.locale));
    try {
      runTask(playlists().add(playlist("new")));
      ADD_FAILURE() << "a sixth playlist was added";
    } catch (const PlaylistLimitError& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.text));
    }
  }
  EXPECT_EQ(published, 0);
  EXPECT_EQ(box->length(), 5);
  EXPECT_FALSE(box->containsKey("new"));

  // Replacing one of the five is no sixth playlist.
  runTask(playlists().add(playlist("3", "Again")));
  runTask(playlists().update(playlist("4", "Edited")));
  // The two replacements publish once each; the two refusals before them added nothing to the
  // count.
  EXPECT_EQ(published, 2);
  const auto& list = container->read(playlistsProvider);
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[3]->name, "Again");
  EXPECT_EQ(list[4]->name, "Edited");
}

// A write that fails must not show up as a change in the state.
TEST_F(PlaylistStateTest, FailedWriteThrowsAndPublishesNothing) {
  runTask(playlists().add(playlist("a")));
  int published = 0;
  container->listen(playlistsProvider, [&](const PlaylistList&, const PlaylistList&) { ++published; });
  // Armed after "a" is stored, so there is a good record for the failing update and removal to
  // leave intact.
  fs->arm(1);
  EXPECT_ANY_THROW(runTask(playlists().add(playlist("b"))));
  EXPECT_ANY_THROW(runTask(playlists().update(playlist("a", "Changed"))));
  EXPECT_ANY_THROW(runTask(playlists().remove("a")));
  fs->disarm();
  EXPECT_EQ(published, 0);
  EXPECT_EQ(ids(container->read(playlistsProvider)), QStringList{"a"});
  // The box's own values must be unchanged too, not just the published list; the restart below
  // then checks the file.
  EXPECT_EQ(box->values().at(0)->name, "List");
  restart();
  EXPECT_EQ(ids(container->read(playlistsProvider)), QStringList{"a"});
}

TEST_F(PlaylistStateTest, ActivePlaylistIsRememberedAndFallsBackToTheFirst) {
  // This read creates the notifier while the list is empty, so "b" becomes active through the list
  // listener. Adding "a" later does not move it, although "a" sorts first.
  EXPECT_EQ(active(), std::nullopt);
  runTask(playlists().add(playlist("b")));
  EXPECT_EQ(active(), std::optional<QString>("b"));  // the first playlist, once there is one
  runTask(playlists().add(playlist("a")));
  runTask(playlists().add(playlist("c")));
  EXPECT_EQ(active(), std::optional<QString>("b"));  // kept while it exists

  runTask(container->notifier(activePlaylistIdProvider).set("c"));
  EXPECT_EQ(prefs->getString("active_playlist_id"), std::optional<QString>("c"));
  restart();
  EXPECT_EQ(active(), std::optional<QString>("c"));

  // Removing the active playlist moves to the first remaining one; the preference stays.
  runTask(playlists().remove("c"));
  EXPECT_EQ(active(), std::optional<QString>("a"));
  EXPECT_EQ(prefs->getString("active_playlist_id"), std::optional<QString>("c"));
  // Now the fallback is taken at construction: the preference still says "c", the box holds "a"
  // and "b", so the new notifier starts at "a".
  restart();
  EXPECT_EQ(active(), std::optional<QString>("a"));  // the remembered one is gone

  // The active id moves from "a" to "b" here, and to none once "b" is removed as well.
  runTask(playlists().remove("a"));
  runTask(playlists().remove("b"));
  EXPECT_EQ(active(), std::nullopt);
}

}  // namespace
}  // namespace oskelu::core
