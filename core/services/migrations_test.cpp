/*
 * Checks the label lookup and list comparison directly, then runs both migrations against a real
 * preferences store in a temporary directory. The store tests seed keys, run a task to completion
 * through runTask, and compare what is left. Several run a migration with its flag already set or
 * set to another type, to pin down when it does its work.
 */
#include "core/services/migrations.h"

#include <gtest/gtest.h>

#include <QFile>

#include "core/state/preferences.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

using namespace oskelu::core;
using oskelu::state::Preferences;
using testing_support::runTask;

namespace {

// Each test gets a new fixture, so a flag set by one test cannot make a migration return early in
// another.
class MigrationsTest : public ::testing::Test {
 protected:
  void SetUp() override { prefs = Preferences::openIn(dir.path()); }
  QByteArray fileBytes() const {
    QFile f(prefs->filePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Declared before prefs because members are destroyed in reverse order: the fixture lets go of
  // the store before the directory object goes.
  testing_support::TempDir dir;
  std::shared_ptr<Preferences> prefs;
};

}  // namespace

TEST(MigrateGroupId, EveryRowAndNothingElse) {
  const char* const noCategory[] = {
      "Sem categoria", "No category", "Sin categoría", "Sans catégorie", "Keine Kategorie",
      "Nessuna categoria", "Geen categorie", "Bez kategorii", "Без категории", "Kategorisiz",
      "Tanpa kategori", "कोई श्रेणी नहीं", "カテゴリなし", "카테고리 없음", "无分类", "بلا تصنيف",
  };
  // The label is streamed into the assertion so that a failure names the row that broke.
  for (const char* label : noCategory) {
    EXPECT_EQ(migrateGroupId(QString::fromUtf8(label)), "__no_category__") << label;
  }
  EXPECT_EQ(migrateGroupId("Favoritos"), "__favorites__");
  // Near misses must stay as they are: other case, a leading space, and favourites labels that
  // have no row. The two keys themselves also come back unchanged, which is what lets an
  // interrupted migration run again.
  for (const char* kept : {"Favorites", "Favoris", "no category", "No Category", " No category", "News",
                           "", "__favorites__", "__no_category__"}) {
    EXPECT_EQ(migrateGroupId(QString::fromUtf8(kept)), QString::fromUtf8(kept)) << kept;
  }
}

TEST(MigrateGroupId, SameList) {
  EXPECT_TRUE(_sameList({}, {}));
  EXPECT_TRUE(_sameList({"a", "b"}, {"a", "b"}));
  // Same elements in another order count as different.
  EXPECT_FALSE(_sameList({"a", "b"}, {"b", "a"}));
  EXPECT_FALSE(_sameList({"a"}, {"a", "a"}));
}

TEST_F(MigrationsTest, GroupSentinelsAreRewrittenOnce) {
  runTask(prefs->setStringList("hidden_groups_1", {"Favoritos", "News", "Sem categoria"}));
  // Seeded second, so it sits at index 1 of the keys; the position check further down relies on
  // this.
  runTask(prefs->setStringList("group_order_1", {"News", "Sport"}));
  // Mixes a label that has a row with "Favorites", which has none, so only the first entry may
  // change.
  runTask(prefs->setStringList("group_order_2", {"カテゴリなし", "Favorites"}));
  // Holds a known label under a key with neither group prefix, so it must survive untouched.
  runTask(prefs->setStringList("other_list", {"Favoritos"}));
  runTask(prefs->setString("tv_last_origin_group", "Keine Kategorie"));
  runTask(prefs->setInt("hidden_groups_odd", 3));  // not a list: left alone
  runTask(prefs->flush());

  runTask(migrateGroupSentinels(prefs));
  EXPECT_EQ(prefs->getStringList("hidden_groups_1"), (QStringList{"__favorites__", "News", "__no_category__"}));
  EXPECT_EQ(prefs->getStringList("group_order_1"), (QStringList{"News", "Sport"}));
  EXPECT_EQ(prefs->getStringList("group_order_2"), (QStringList{"__no_category__", "Favorites"}));
  EXPECT_EQ(prefs->getStringList("other_list"), QStringList{"Favoritos"});
  EXPECT_EQ(prefs->getString("tv_last_origin_group"), QString("__no_category__"));
  EXPECT_EQ(prefs->getInt("hidden_groups_odd"), 3);
  EXPECT_EQ(prefs->getBool(kGroupSentinelsMigrated), true);
  // Lists without old labels are not written again: their place in the file is unchanged.
  EXPECT_EQ(prefs->keys().indexOf("group_order_1"), 1);

  // Flag set: nothing is read or written, even with old labels present.
  runTask(prefs->setStringList("hidden_groups_3", {"Favoritos"}));
  // Flushed before the snapshot so that the seeding write is not mistaken for one made by the
  // migration.
  runTask(prefs->flush());
  const QByteArray before = fileBytes();
  runTask(migrateGroupSentinels(prefs));
  EXPECT_EQ(prefs->getStringList("hidden_groups_3"), QStringList{"Favoritos"});
  // Comparing the whole file also catches a write that would leave the values equal, such as
  // setting the flag again.
  EXPECT_EQ(fileBytes(), before);
}

TEST_F(MigrationsTest, NothingToMigrateOnlySetsTheFlag) {
  runTask(prefs->setStringList("hidden_groups_1", {"News"}));
  runTask(prefs->setString("tv_last_origin_group", "News"));
  runTask(migrateGroupSentinels(prefs));
  // The exact list shows that the flag is the one key added and that it comes after the existing
  // ones.
  EXPECT_EQ(prefs->keys(), (QStringList{"hidden_groups_1", "tv_last_origin_group", kGroupSentinelsMigrated}));
  EXPECT_EQ(prefs->getString("tv_last_origin_group"), QString("News"));
}

TEST_F(MigrationsTest, ContentIsReprobedOnce) {
  runTask(prefs->setBool("content_asked_1", true));
  // A false mark must go as well, since removal depends on the key alone.
  runTask(prefs->setBool("content_asked_2", false));
  runTask(prefs->setBool("content_vod_1", true));
  runTask(prefs->setBool("content_series_1", false));
  // Contains the prefix but does not start with it, so it stays.
  runTask(prefs->setString("x_content_asked_1", "kept"));
  runTask(reprobeContentOnce(prefs));
  for (const QString& key : prefs->keys()) EXPECT_FALSE(key.startsWith("content_asked_")) << key.toStdString();
  EXPECT_EQ(prefs->getBool("content_vod_1"), true);
  EXPECT_EQ(prefs->getBool("content_series_1"), false);
  EXPECT_EQ(prefs->getString("x_content_asked_1"), QString("kept"));
  EXPECT_EQ(prefs->getBool(kContentReprobed), true);

  // Second run: a probe mark written since stays.
  runTask(prefs->setBool("content_asked_1", true));
  runTask(reprobeContentOnce(prefs));
  EXPECT_EQ(prefs->getBool("content_asked_1"), true);
}

// A flag of another type never stops the start: it reads as not set, the migration
// runs (it is idempotent) and the flag is written as it should be.
TEST_F(MigrationsTest, FlagsOfTheWrongTypeReadAsNotSet) {
  // Neither flag is a bool here, so both migrations must do their work and replace the flag with
  // true.
  runTask(prefs->setString(kGroupSentinelsMigrated, "yes"));
  runTask(prefs->setInt(kContentReprobed, 1));
  runTask(prefs->setStringList("hidden_groups_1", {"Favoritos"}));
  // Has a group prefix but holds an int, so the list read finds nothing and the loop moves on to
  // the next key.
  runTask(prefs->setInt("group_order_1", 3));
  runTask(prefs->setBool("content_asked_1", true));
  runTask(migrateGroupSentinels(prefs));
  runTask(reprobeContentOnce(prefs));
  EXPECT_EQ(prefs->getStringList("hidden_groups_1"), QStringList{"__favorites__"});
  EXPECT_EQ(prefs->getInt("group_order_1"), 3);
  // The key is gone altogether, not merely set to false.
  EXPECT_FALSE(prefs->contains("content_asked_1"));
  EXPECT_EQ(prefs->getBool(kGroupSentinelsMigrated), true);
  EXPECT_EQ(prefs->getBool(kContentReprobed), true);
}
