/*
 * Runs the store against files in temporary folders and compares what the getters return, which
 * bytes are on disk and what a second open reads back. Setters return tasks, so a test passes them
 * to wait() before relying on the result, except where queued or dropped writes are the subject.
 * Failures are provoked through the file system, with a folder placed at the path of the file or
 * of its temporary file, so that the store meets actual I/O errors. The tests share no state; each
 * makes its own folder.
 */
#include "core/state/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <functional>

#include "core/state/container.h"
#include "core/state/test_wait.h"
#include "testing/held_open.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace oskelu::state {
namespace {

using test::wait;

// An unopenable file also gives an empty array, so a comparison with non-empty bytes fails when
// the file is missing.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes reach the disk when the local QFile is destroyed and closed, so a caller can open the path
// straight after. A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

TEST(PreferencesTest, TypedValuesSurviveAReopenInKeyOrder) {
  testing_support::TempDir dir;
  const QString folder = dir.file("support/nested");  // made on the first write
  {
    // The inner scope drops the first store, so everything checked below comes from the file and
    // not from its memory.
    auto prefs = Preferences::openIn(folder);
    EXPECT_TRUE(prefs->keys().isEmpty());
    wait(prefs->setInt("themeColor", 0xFF607D8B));
    wait(prefs->setBool("parental_setup_done", true));
    wait(prefs->setString("appLocale", QStringLiteral("pt")));
    wait(prefs->setStringList("hidden_groups_x", {QStringLiteral("Ação"), QStringLiteral("日本"), QString()}));
    // An empty list has to come back as an empty list: the later comparison with QStringList()
    // fails if the key reads as absent.
    wait(prefs->setStringList("group_order_x", {}));
    wait(prefs->setInt("watch_pos_a", -5));
    // The largest qint64, 9223372036854775807, lies beyond 2^53, so it would lose digits if the
    // store passed integers through a double.
    wait(prefs->setInt("big", std::numeric_limits<qint64>::max()));
    wait(prefs->setInt("themeColor", 0xFFFF8F00));  // replaced in place, keeps its position
  }
  auto prefs = Preferences::openIn(folder);
  EXPECT_EQ(prefs->keys(), (QStringList{"themeColor", "parental_setup_done", "appLocale", "hidden_groups_x",
                                        "group_order_x", "watch_pos_a", "big"}));
  EXPECT_EQ(prefs->getInt("themeColor"), 0xFFFF8F00);
  EXPECT_EQ(prefs->getBool("parental_setup_done"), true);
  EXPECT_EQ(prefs->getString("appLocale"), QStringLiteral("pt"));
  EXPECT_EQ(prefs->getStringList("hidden_groups_x"),
            (QStringList{QStringLiteral("Ação"), QStringLiteral("日本"), QString()}));
  EXPECT_EQ(prefs->getStringList("group_order_x"), QStringList());
  EXPECT_EQ(prefs->getInt("watch_pos_a"), -5);
  EXPECT_EQ(prefs->getInt("big"), std::numeric_limits<qint64>::max());
  EXPECT_EQ(prefs->getInt("absent"), std::nullopt);
  EXPECT_FALSE(prefs->contains("absent"));
  EXPECT_FALSE(QFile::exists(prefs->filePath() + ".tmp"));
  // Pins the exact text: 0xFFFF8F00 is written as 4294938368, a positive number too large for a
  // signed 32-bit integer. The key still comes first although its value was written last.
  EXPECT_TRUE(readFile(prefs->filePath()).startsWith(R"({"themeColor":4294938368,"parental_setup_done":true,)"));
}

// Crosses all eight keys with all four getters. Only the four pairs whose key bears the getter's
// name may succeed; the other 28 reads must throw.
TEST(PreferencesTest, AReadOfTheWrongTypeThrows) {
  testing_support::TempDir dir;
  // The last keys match no getter: 5.0 is a real and not an integer, "mixed" has a number among
  // its texts, and 18446744073709551615 is 2^64-1, too large for qint64.
  writeFile(dir.file("p.json"), R"({"int":5,"real":5.0,"bool":true,"text":"5","list":["a"],"mixed":["a",1],)"
                                R"("null":null,"huge":18446744073709551615})");
  auto prefs = Preferences::open(dir.file("p.json"));
  using Getter = std::function<void(const QString&)>;
  const std::vector<std::pair<const char*, Getter>> getters = {
      {"int", [&](const QString& k) { prefs->getInt(k); }},
      {"bool", [&](const QString& k) { prefs->getBool(k); }},
      {"text", [&](const QString& k) { prefs->getString(k); }},
      {"list", [&](const QString& k) { prefs->getStringList(k); }},
  };
  for (const auto& key : prefs->keys()) {
    for (const auto& [name, get] : getters) {
      // The key names in the file and the getter names in the table must stay the same, since this
      // comparison decides which outcome is expected.
      const bool matches = key == QLatin1String(name);
      if (matches) {
        EXPECT_NO_THROW(get(key)) << name;
        continue;
      }
      try {
        get(key);
        ADD_FAILURE() << "reading " << key.toStdString() << " as " << name << " did not throw";
      } catch (const PreferencesError& e) {
        EXPECT_EQ(e.kind(), PreferencesError::Kind::WrongType);
      }
    }
  }
}

// The tolerant readers: a value of another type is absent, never an exception.
TEST(PreferencesTest, ATolerantReadOfTheWrongTypeIsAbsent) {
  testing_support::TempDir dir;
  writeFile(dir.file("p.json"), R"({"int":5,"bool":true,"text":"5","list":["a"],"mixed":["a",1],"null":null})");
  auto prefs = Preferences::open(dir.file("p.json"));
  EXPECT_EQ(prefs->intOrAbsent("int"), 5);
  EXPECT_EQ(prefs->boolOrAbsent("bool"), true);
  EXPECT_EQ(prefs->stringOrAbsent("text"), QString("5"));
  EXPECT_EQ(prefs->stringListOrAbsent("list"), QStringList{"a"});
  // Each key may have a value through one reader at most; "mixed" and "null" must be absent
  // through all four.
  for (const QString& key : prefs->keys()) {
    SCOPED_TRACE(key.toStdString());
    EXPECT_EQ(prefs->intOrAbsent(key).has_value(), key == "int");
    EXPECT_EQ(prefs->boolOrAbsent(key).has_value(), key == "bool");
    EXPECT_EQ(prefs->stringOrAbsent(key).has_value(), key == "text");
    EXPECT_EQ(prefs->stringListOrAbsent(key).has_value(), key == "list");
  }
  EXPECT_EQ(prefs->boolOrAbsent("absent"), std::nullopt);
}

TEST(PreferencesTest, RemoveAndKeys) {
  testing_support::TempDir dir;
  auto prefs = Preferences::openIn(dir.path());
  wait(prefs->setBool("content_asked_1", true));
  wait(prefs->setBool("content_vod_1", false));
  wait(prefs->setBool("content_asked_2", true));
  wait(prefs->remove("content_vod_1"));
  // Removing a key that was never set completes without an error and leaves the others alone.
  wait(prefs->remove("never_there"));
  EXPECT_EQ(prefs->keys(), (QStringList{"content_asked_1", "content_asked_2"}));
  auto reopened = Preferences::openIn(dir.path());
  EXPECT_EQ(reopened->keys(), (QStringList{"content_asked_1", "content_asked_2"}));
}

// Each sample must fail with Damaged, not Io, and the file must keep its bytes, so that its
// content can still be recovered.
TEST(PreferencesTest, ADamagedFileIsReportedAndLeftAsItWas) {
  const std::vector<QByteArray> damaged = {
      R"({"themeColor": 42, "brightn)",  // cut short
      "[1,2,3]",                         // not an object
      "",                                // empty
      "\xff\xfe{\x00}",                  // not text at all
      "\"text\"",
      // Nested past the reader's bound: writing it back out would recurse that deep.
      "{\"a\":" + QByteArray(100'000, '[') + QByteArray(100'000, ']') + "}",
  };
  for (const QByteArray& bytes : damaged) {
    // A new folder for each sample, so that no file from an earlier round can affect the next.
    testing_support::TempDir dir;
    const QString path = dir.file(Preferences::kFileName);
    writeFile(path, bytes);
    try {
      Preferences::open(path);
      ADD_FAILURE() << "opened a damaged file: " << bytes.toStdString();
    } catch (const PreferencesError& e) {
      EXPECT_EQ(e.kind(), PreferencesError::Kind::Damaged);
    }
    EXPECT_EQ(readFile(path), bytes);
  }
}

TEST(PreferencesTest, ADamagedFileIsKeptBesideAndTheStoreStartsEmpty) {
  testing_support::TempDir dir;
  const QString path = dir.file(Preferences::kFileName);
  const QByteArray damaged = R"({"themeColor": 42, "brightn)";
  writeFile(path, damaged);
  auto prefs = Preferences::openInSettingAsideDamaged(dir.path());
  EXPECT_TRUE(prefs->keys().isEmpty());
  const QString kept = prefs->setAsideFile();
  ASSERT_FALSE(kept.isEmpty());
  // The copy stays in the same folder as the original, under a name that begins with the file's
  // own stem.
  EXPECT_EQ(QFileInfo(kept).absolutePath(), QFileInfo(path).absolutePath());
  EXPECT_TRUE(QFileInfo(kept).fileName().startsWith("preferences.damaged-")) << kept.toStdString();
  EXPECT_EQ(readFile(kept), damaged);
  // The damaged file is moved, not copied: its old path stays free until the first write creates a
  // new file there.
  EXPECT_FALSE(QFileInfo::exists(path));
  wait(prefs->setInt("themeColor", 7));
  EXPECT_EQ(Preferences::openIn(dir.path())->getInt("themeColor"), 7);

  // A second damaged file in the same second keeps the first copy.
  writeFile(path, "[]");
  auto again = Preferences::openInSettingAsideDamaged(dir.path());
  ASSERT_FALSE(again->setAsideFile().isEmpty());
  // Both copies may fall in the same second, so the date and time alone can't tell them apart; the
  // second needs another name, or it would replace the first.
  EXPECT_NE(again->setAsideFile(), kept);
  EXPECT_EQ(readFile(kept), damaged);
  EXPECT_EQ(readFile(again->setAsideFile()), "[]");
}

// Covers both cases with nothing to set aside: first no file at all, then a sound one, whose value
// must still be readable.
TEST(PreferencesTest, ASoundOrMissingFileIsNotSetAside) {
  testing_support::TempDir dir;
  EXPECT_TRUE(Preferences::openInSettingAsideDamaged(dir.path())->setAsideFile().isEmpty());
  writeFile(dir.file(Preferences::kFileName), R"({"appLocale":"de"})");
  auto prefs = Preferences::openInSettingAsideDamaged(dir.path());
  EXPECT_TRUE(prefs->setAsideFile().isEmpty());
  EXPECT_EQ(prefs->getString("appLocale"), "de");
  // The folder listing shows that no stray copy or temporary file was left behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{Preferences::kFileName});
}

TEST(PreferencesTest, AnUnreadableFileIsReported) {
  testing_support::TempDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir(Preferences::kFileName));  // a folder where the file should be
  try {
    Preferences::openIn(dir.path());
    ADD_FAILURE() << "opened a folder as the store";
  } catch (const PreferencesError& e) {
    EXPECT_EQ(e.kind(), PreferencesError::Kind::Io);
  }
  // Only a damaged file is set aside; one that cannot be read stays an error.
  EXPECT_THROW(Preferences::openInSettingAsideDamaged(dir.path()), PreferencesError);
  // The folder must still be at its path, which shows that setting aside didn't rename it.
  EXPECT_TRUE(QFileInfo(dir.file(Preferences::kFileName)).isDir());
}

// Fails a change and a removal, compares memory and file with the state before, then clears the
// obstacle to show that one failure doesn't block later writes.
TEST(PreferencesTest, AFailedWriteIsReportedAndChangesNeitherMemoryNorDisk) {
  testing_support::TempDir dir;
  auto prefs = Preferences::openIn(dir.path());
  wait(prefs->setInt("themeColor", 1));
  const QByteArray before = readFile(prefs->filePath());

  // A folder in the way of the temporary file makes every write fail, even for root.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QString(Preferences::kFileName) + ".tmp"));
  try {
    wait(prefs->setInt("themeColor", 2));
    ADD_FAILURE() << "the write did not fail";
  } catch (const PreferencesError& e) {
    EXPECT_EQ(e.kind(), PreferencesError::Kind::Io);
  }
  // A removal rewrites the file as a change does, so it meets the same obstacle and must throw
  // too.
  EXPECT_THROW(wait(prefs->remove("themeColor")), PreferencesError);
  EXPECT_EQ(prefs->getInt("themeColor"), 1) << "memory still matches the file";
  EXPECT_EQ(readFile(prefs->filePath()), before);

  // With the folder gone the same store object has to write again, without being reopened.
  ASSERT_TRUE(QDir(dir.path()).rmdir(QString(Preferences::kFileName) + ".tmp"));
  wait(prefs->setInt("themeColor", 3));
  EXPECT_EQ(prefs->getInt("themeColor"), 3);
  EXPECT_EQ(Preferences::openIn(dir.path())->getInt("themeColor"), 3);
}

// Queues 101 writes without awaiting them: 50 integers over five keys, 50 lists and one removal.
// Only the last write to each key may show in the end.
TEST(PreferencesTest, WritesAreSerialisedInTheOrderStartedAndShowOnceOnDisk) {
  testing_support::TempDir dir;
  auto prefs = Preferences::openIn(dir.path());
  // Started and not awaited, as the holders do.
  for (int i = 0; i < 50; ++i) {
    // The returned task is dropped at once, which must not cancel the write. The keys cycle, so k1
    // gets 1, 6, 11 and so on up to 46, and k4 ends at 49.
    prefs->setInt(QStringLiteral("k%1").arg(i % 5), i);
    prefs->setStringList("list", {QString::number(i)});
  }
  prefs->remove("k0");
  EXPECT_FALSE(prefs->contains("k1")) << "not on disk yet";
  // The flush is queued behind everything above, so one wait covers all the dropped tasks.
  wait(prefs->flush());
  // The first round writes k0, then "list", and k1 follows in the second. With k0 removed, "list"
  // therefore leads.
  EXPECT_EQ(prefs->keys(), (QStringList{"list", "k1", "k2", "k3", "k4"}));
  EXPECT_EQ(prefs->getInt("k4"), 49);
  EXPECT_EQ(prefs->getStringList("list"), QStringList{"49"});
  auto reopened = Preferences::openIn(dir.path());
  EXPECT_EQ(reopened->keys(), prefs->keys());
  EXPECT_EQ(reopened->getInt("k1"), 46);
}

// Checks the permissions both on a file the store creates and on one that was opened up to others
// before the store reads it.
TEST(PreferencesTest, TheFileIsReadableByItsOwnerOnly) {
  testing_support::TempDir dir;
  const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  // Keeps just the read and write bits of group and others, so zero means that nobody but the
  // owner has access.
  auto others = [](const QString& path) {
    return QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther);
  };
  {
    auto prefs = Preferences::openIn(dir.path());
    wait(prefs->setStringList("favorite_custom_order", {QStringLiteral("http://h/live/u/secret/1.ts")}));
    EXPECT_EQ(others(prefs->filePath()), 0);
    EXPECT_EQ(QFileInfo(prefs->filePath()).permissions() & ownerOnly, ownerOnly);
  }
  // One an earlier version wrote for everyone to read is closed up when opened.
  const QString path = dir.file(Preferences::kFileName);
  ASSERT_TRUE(QFile::setPermissions(path, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
  // Makes sure the wider permissions took effect; otherwise the check after the reopen would pass
  // without proving anything.
  ASSERT_NE(others(path), 0);
  auto reopened = Preferences::openIn(dir.path());
  // Nothing has been written since the reopen, so opening alone must have narrowed the
  // permissions.
  EXPECT_EQ(others(path), 0);
  EXPECT_EQ(reopened->getStringList("favorite_custom_order")->size(), 1);
}

// Changes in a batch apply one after another, so a later one sees the effect of those before it,
// yet they reach the file together.
TEST(PreferencesTest, ABatchLandsInOneWriteInKeyOrder) {
  testing_support::TempDir dir;
  auto prefs = Preferences::openIn(dir.path());
  wait(prefs->setInt("a", 1));
  wait(prefs->setInt("b", 2));
  wait(prefs->setInt("c", 3));
  using C = Preferences::Change;
  // Starting from a, b, c: b goes, d is added at the end, a changes type in place, "missing" does
  // nothing, b returns behind d, d becomes an integer in place and c goes. That leaves a, d, b.
  // The zeros and falses only fill the fields before the one in use.
  std::vector<C> changes{{"b", C::Remove},
                         {"d", C::List, 0, false, {}, {"x", "y"}},
                         {"a", C::Text, 0, false, "one"},
                         {"missing", C::Remove},
                         {"b", C::Bool, 0, true},
                         {"d", C::Int, 4},
                         {"c", C::Remove}};
  // A large batch must keep its order too; these keys all follow b.
  for (int i = 0; i < 20000; ++i) changes.push_back({QStringLiteral("many_%1").arg(i), C::Int, i});
  wait(prefs->apply(std::move(changes)));
  const QStringList keys = prefs->keys();
  // Three keys remain from the small changes, plus the 20000 added in the loop. An ASSERT, because
  // the checks below rely on the list being that long.
  ASSERT_EQ(keys.size(), 3 + 20000);
  EXPECT_EQ(keys.mid(0, 4), (QStringList{"a", "d", "b", "many_0"})) << "a removed key set again comes last";
  EXPECT_EQ(prefs->getString("a"), "one");
  EXPECT_EQ(prefs->getInt("d"), 4);
  EXPECT_EQ(prefs->getBool("b"), true);
  EXPECT_FALSE(prefs->contains("c"));
  EXPECT_EQ(Preferences::openIn(dir.path())->keys(), keys);

  // A batch that cannot be written changes nothing, in memory or on disk.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QString(Preferences::kFileName) + ".tmp"));
  // The batch mixes a removal with an addition, so a store that applied only part of it would show
  // in one of the two checks below.
  EXPECT_THROW(wait(prefs->apply({{"a", C::Remove}, {"e", C::Int, 5}})), PreferencesError);
  EXPECT_EQ(prefs->getString("a"), "one");
  EXPECT_FALSE(prefs->contains("e"));
}

// The caller lets go of its only pointer while a write is pending. The write must keep alive
// whatever it needs and still reach the file.
TEST(PreferencesTest, PendingWritesFinishAfterTheStoreIsDropped) {
  testing_support::TempDir dir;
  auto prefs = Preferences::openIn(dir.path());
  auto pending = prefs->setString("active_playlist_id", QStringLiteral("abc"));
  prefs.reset();
  wait(std::move(pending));
  EXPECT_EQ(Preferences::openIn(dir.path())->getString("active_playlist_id"), QStringLiteral("abc"));
}

// The application's end waits for its shared pool: a write stuck on a slow or hung disk
// must not be in it, or the program would stay after its quit.
TEST(PreferencesTest, AWriteStuckOnTheDiskKeepsOutOfThePoolTheEndWaitsFor) {
  testing_support::TempDir dir;
  auto prefs = Preferences::openIn(dir.path());
  EXPECT_FALSE(prefs->writing());
  // Holds the temporary file's path so that the first write gets stuck there. The name must match
  // the one the store uses, or nothing would be held up.
  testing_support::HeldOpen stuck(dir.file("preferences.json.tmp"));
  ASSERT_TRUE(stuck.valid());
  auto first = prefs->setString("first", QStringLiteral("1"));
  // Waits until the write has really reached the held file; checking the pool earlier could pass
  // simply because the work hadn't begun.
  ASSERT_TRUE(testing_support::waitFor([&] { return stuck.holding(); }, 10000));
  // Queued behind the stuck write, so it can't finish before the release.
  auto second = prefs->setString("second", QStringLiteral("2"));
  EXPECT_TRUE(prefs->writing());
  // With a timeout of 0 this returns at once, and it is true only if the shared pool has no work
  // left, although a write is under way.
  EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(0)) << "the write sits in the application's pool";
  stuck.release();
  // Awaiting the second write is enough: writes run in order, so the first has finished by then.
  wait(std::move(second));
  EXPECT_FALSE(prefs->writing());
  auto reopened = Preferences::openIn(dir.path());
  EXPECT_EQ(reopened->getString("first"), QStringLiteral("1"));
  EXPECT_EQ(reopened->getString("second"), QStringLiteral("2"));
}

// Reading the provider without an override must throw; with one, the container must hand back the
// very same store, as the shared pointers are compared and not their contents.
TEST(PreferencesTest, ProviderNeedsTheStoreFromStartUp) {
  testing_support::TempDir dir;
  Container bare;
  EXPECT_THROW(bare.read(preferencesProvider), StateError);
  auto prefs = Preferences::openIn(dir.path());
  Container c({overrideWithValue(preferencesProvider, prefs)});
  EXPECT_EQ(c.read(preferencesProvider), prefs);
}

}  // namespace
}  // namespace oskelu::state
