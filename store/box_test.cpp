// The store facade and boxes on real files: persistence, names, types, writes and
// their undoing, compaction, closing and deleting, stored objects and object lists.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QCoroTask>
#include <functional>

#include "store/kest.h"
#include "store/kest_aes_cipher.h"
#include "store/kest_list.h"
#include "store/kest_object.h"
#include "store/store_test_support.h"
#include "testing/temp_dir.h"

using namespace oskelu::store;
using testing_records::Station;
using testing_records::StationAdapter;
using testing_records::station;

namespace {

// Runs the store over real files: a test gets its own temporary folder and a store initialised on
// it, writes through boxes, and then checks either the box's memory, the bytes and names of its
// files, or what a second store reads from the same folder after restart(). The *Now forms have
// done their file work when they return, so files can be inspected straight after them; tasks go
// through await(). `dir` is declared before `kest` because fresh() needs its path during
// construction, and so that the store is destroyed before the folder object. The large-batch tests
// reuse this fixture with an encrypted box.
struct Boxes : ::testing::Test {
  testing_support::TempDir dir;
  std::unique_ptr<KestImpl> kest = fresh();

  // The adapter is registered before a box is opened, since a reader that meets a type without an
  // adapter refuses the frame. A store built without this could not read back the stations written
  // before a restart.
  std::unique_ptr<KestImpl> fresh() {
    auto k = std::make_unique<KestImpl>();
    k->init(dir.path());
    k->registerAdapter(StationAdapter());
    return k;
  }
  void restart() {
    // The old store is destroyed first. Assigning fresh() directly would build the new store while
    // the old one still existed over the same folder. Box pointers taken before the restart belong
    // to the old store, so tests open their boxes again afterwards.
    kest.reset();
    kest = fresh();
  }
  QByteArray fileBytes(const QString& name) {
    QFile f(dir.file(name));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }
  // QFileInfo caches what it has read, so a new one is made for each call to see the size after
  // the latest write.
  qint64 fileSize(const QString& name) { return QFileInfo(dir.file(name)).size(); }
};

template <class T>
T await(QCoro::Task<T>&& task) {
  return testing_records::awaitReady(std::move(task));
}

TEST_F(Boxes, ValuesPersistAcrossRestart) {
  auto box = kest->openBoxNow<Value>("mixed");
  box->putAllNow({{1, "one"}, {"list", Value(Value::IntList{1, 2, 3})}, {"gone", true}});
  // The file now holds the put of "gone" followed by its deletion frame, so reading it back must
  // let the later frame win.
  box->deleteAllNow({"gone"});
  restart();
  box = kest->openBoxNow<Value>("mixed");
  EXPECT_EQ(box->keys(), (std::vector<Key>{1, "list"}));
  EXPECT_EQ(box->get(1), Value("one"));
  EXPECT_EQ(box->get("list"), Value(Value::IntList{1, 2, 3}));
  EXPECT_FALSE(box->get("gone"));
}

// Whatever the spelling, a name leads to one box object and one set of lower-cased file names.
// Otherwise two spellings could open two boxes, and two files on a case-sensitive file system.
TEST_F(Boxes, NamesAreLowerCasedAndOpeningIsShared) {
  auto a = await(kest->openBox<Value>("Channels"));
  auto b = kest->box<Value>("channels");
  EXPECT_EQ(a, b);
  EXPECT_EQ(await(kest->openBox<Value>("CHANNELS")), a);
  EXPECT_TRUE(QFileInfo::exists(dir.file("channels.kest")));
  EXPECT_TRUE(QFileInfo::exists(dir.file("channels.lock")));
  EXPECT_TRUE(kest->isBoxOpen("ChAnNeLs"));
}

TEST_F(Boxes, TypeAndLookupErrors) {
  kest->openBoxNow<Station>("stations");
  // Wants a KestError with exactly this message; an exception of an unrelated type escapes the
  // lambda and fails the test.
  auto expectKest = [](auto&& f, const QString& message) {
    try {
      f();
      ADD_FAILURE() << "no error";
    } catch (const KestError& e) {
      EXPECT_EQ(e.message(), message);
    }
  };
  expectKest([&] { kest->box<Value>("stations"); }, msg::boxOfOtherType("stations", "Station"));
  // The request says "Stations" but the message must carry the lower-cased name, because the
  // lookup runs on that.
  expectKest([&] { kest->openBoxNow<QString>("Stations"); }, msg::boxOfOtherType("stations", "Station"));
  expectKest([&] { kest->box<Value>("nothing"); }, msg::kBoxNotFound);
  // init() is not called here, so there is no folder to open a box in.
  KestImpl uninitialised;
  expectKest([&] { uninitialised.openBoxNow<Value>("x"); }, msg::kNoHomeFolder);
}

TEST_F(Boxes, AStoredValueOfAnotherTypeIsATypeError) {
  {
    auto raw = kest->openBoxNow<Value>("s");
    raw->putNow("x", 5);
    // Closing frees the name: while the box is open as Value, opening it as Station would fail
    // with boxOfOtherType instead of reaching the checks below.
    raw->closeNow();
  }
  // Opening succeeds because the box keeps plain Values whatever T is. The mismatch shows when
  // get() and values() convert the stored 5 to a Station.
  auto typed = kest->openBoxNow<Station>("s");
  EXPECT_THROW(typed->get("x"), TypeError);
  EXPECT_THROW(typed->values(), TypeError);
}

TEST_F(Boxes, AFailedEncodingLeavesTheBoxAndFileUnchanged) {
  struct NoAdapter {};
  auto box = kest->openBoxNow<Value>("b");
  box->putNow("a", 1);
  const QByteArray before = fileBytes("b.kest");
  // The request stands outside the try, so an error thrown here rather than from the awaited task
  // would fail the test.
  auto task = box->putAllValues({{"b", 2}, {"c", Value::custom(NoAdapter{})}});
  try {
    await(std::move(task));
    FAIL();
  } catch (const KestError& e) {
    EXPECT_TRUE(e.message().startsWith("Cannot write, unknown type: "));
  }
  // "b" could be encoded by itself, but a batch is taken whole or not at all, so the failure of
  // "c" must keep it out too.
  EXPECT_FALSE(box->containsKey("b"));
  EXPECT_EQ(fileBytes("b.kest"), before);
  EXPECT_THROW(box->putNow(Key(-1), 1), ArgumentError);
  EXPECT_EQ(fileBytes("b.kest"), before);
}

TEST_F(Boxes, DeletingAbsentKeysWritesNothing) {
  auto box = kest->openBoxNow<Value>("b");
  box->putNow(1, 1);
  const qint64 size = fileSize("b.kest");
  box->deleteAllNow({2, 3, "x"});
  EXPECT_EQ(fileSize("b.kest"), size);
  box->deleteAllNow({1});
  // A deletion frame with an integer key takes 13 bytes: 4 for the length, 1 for the key type, 4
  // for the key and 4 for the checksum.
  EXPECT_EQ(fileSize("b.kest"), size + 13);
}

TEST_F(Boxes, CompactionRule) {
  struct Case {
    int entries, replacedBefore;
    bool compacts;
  } cases[] = {{400, 60, true}, {1000, 100, false}, {100, 59, false}, {10, 60, true}};
  // After the last put, 61 of 400 entries (15.25%) are displaced and the box compacts; 101 of 1000
  // (10.1%) is too small a share, and 60 of 100 too small a count. With 10 entries the count
  // passes 60 by replacing the same keys over and over.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries, " << c.replacedBefore << " displaced");
    auto box = kest->openBoxNow<Value>(QStringLiteral("rule%1_%2").arg(c.entries).arg(c.replacedBefore));
    std::vector<std::pair<Key, Value>> all;
    for (int i = 0; i < c.entries; ++i) all.emplace_back(i, i);
    box->putAllNow(all);
    // None of these puts may compact yet, or the count checked next would have been reset. For 400
    // entries, 60 displaced is exactly 15%, which still does not trigger it.
    for (int i = 0; i < c.replacedBefore; ++i) box->putNow(i % c.entries, -i);
    EXPECT_EQ(box->keystore().deletedEntries(), c.replacedBefore);
    box->putNow(c.entries - 1, 0);  // one more displaced entry
    EXPECT_EQ(box->keystore().deletedEntries(), c.compacts ? 0 : c.replacedBefore + 1);
  }
  auto box = kest->openBoxNow<Value>("emptied");
  for (int i = 0; i < 61; ++i) box->putNow(i, i);
  std::vector<Key> keys;
  for (int i = 0; i < 61; ++i) keys.push_back(i);
  // Deleting the 61 keys leaves no live entry to measure the share against. Compaction must still
  // happen, and with no frame to keep it leaves an empty file.
  box->deleteAllNow(keys);
  EXPECT_EQ(box->keystore().deletedEntries(), 0);  // no entries left counts as infinite
  EXPECT_EQ(fileSize("emptied.kest"), 0);
}

TEST_F(Boxes, CompactionKeepsTheNewestFramesInFileOrder) {
  auto box = kest->openBoxNow<Value>("c");
  box->putAllNow({{"z", 1}, {"a", 2}, {"m", 3}, {"gone", 4}});
  box->putNow("a", 20);
  box->deleteAllNow({"gone"});
  // Asked for explicitly, as so few displaced entries would not start a compaction by themselves.
  box->compactNow();
  // Expected file: z, m (previous order), then a's newest frame.
  auto expected = kest->openBoxNow<Value>("expected");
  expected->putNow("z", 1);
  expected->putNow("m", 3);
  expected->putNow("a", 20);
  // Without a cipher a frame holds no random bytes, so two files with the same frames in the same
  // order are equal byte for byte.
  EXPECT_EQ(fileBytes("c.kest"), fileBytes("expected.kest"));
  EXPECT_FALSE(QFileInfo::exists(dir.file("c.kestc")));
  box->putNow("new", 5);  // appended after the compacted frames
  restart();
  box = kest->openBoxNow<Value>("c");
  // keys() is sorted and does not follow the file, where the order is now z, m, a, new.
  EXPECT_EQ(box->keys(), (std::vector<Key>{"a", "m", "new", "z"}));
  EXPECT_EQ(box->get("a"), Value(20));
}

TEST_F(Boxes, ClosedBoxRefusesEverything) {
  auto box = kest->openBoxNow<Value>("b");
  box->putNow(1, 1);
  await(box->close());
  EXPECT_FALSE(QFileInfo::exists(dir.file("b.lock")));
  EXPECT_FALSE(kest->isBoxOpen("b"));
  EXPECT_THROW(box->get(1), KestError);
  EXPECT_THROW(box->keys(), KestError);
  EXPECT_THROW(await(box->putValue(2, 2)), KestError);
  EXPECT_THROW(await(box->compact()), KestError);
  // Closing twice is allowed, unlike the other operations here, so a caller need not know whether
  // the box was closed already.
  EXPECT_NO_THROW(await(box->close()));
  // On a closed box this fails with a file system error, not a KestError, and must leave the data
  // file in place for the next opening.
  EXPECT_THROW(box->deleteFromDiskNow(), std::filesystem::filesystem_error);
  EXPECT_TRUE(QFileInfo::exists(dir.file("b.kest")));
  // A closed box object is not revived: opening the name again gives a new object that reads its
  // entries from the file.
  auto again = kest->openBoxNow<Value>("b");
  EXPECT_NE(again, box);
  EXPECT_EQ(again->get(1), Value(1));
}

TEST_F(Boxes, DeletingRemovesEveryFileOfTheBox) {
  auto box = kest->openBoxNow<Value>("open");
  box->putNow(1, 1);
  QFile(dir.file("open.kestc")).open(QIODevice::WriteOnly);  // left by a failed compaction
  await(kest->deleteBoxFromDisk("Open"));
  for (const char* f : {"open.kest", "open.kestc", "open.lock"}) EXPECT_FALSE(QFileInfo::exists(dir.file(f))) << f;
  EXPECT_FALSE(kest->isBoxOpen("open"));

  // The second half deletes a box that is not open, so the files have to be found by name without
  // a box object to ask.
  auto closed = kest->openBoxNow<Value>("closed");
  closed->putNow(1, 1);
  closed->closeNow();
  QFile(dir.file("closed.kestc")).open(QIODevice::WriteOnly);
  kest->deleteBoxFromDiskNow("closed");
  for (const char* f : {"closed.kest", "closed.kestc", "closed.lock"})
    EXPECT_FALSE(QFileInfo::exists(dir.file(f))) << f;
  // Deleting a box that was never created is not an error.
  EXPECT_NO_THROW(kest->deleteBoxFromDiskNow("never"));
  EXPECT_TRUE(kest->openBoxNow<Value>("closed")->keys().empty());
}

TEST_F(Boxes, StoredObjectsSaveThemselvesAndDetachWhenReplaced) {
  auto box = kest->openBoxNow<Station>("stations");
  auto s = station("s1");
  try {
    s->saveNow();
    FAIL();
  } catch (const KestError& e) {
    EXPECT_EQ(e.message(), msg::kNotInBox);
  }
  box->putNow("s1", s);
  s->favourite = true;
  await(s->save());
  // The save wrote a new frame under the same key, which displaced the one from the put.
  EXPECT_EQ(box->keystore().deletedEntries(), 1);
  box->putNow("s1", station("s1", "Other"));
  // Replacing the entry unbinds the old object. If it stayed bound, a later save through this
  // pointer would overwrite "Other".
  EXPECT_FALSE(s->isInBox());
  EXPECT_THROW(s->saveNow(), KestError);
  restart();
  box = kest->openBoxNow<Station>("stations");
  EXPECT_EQ((*box->get("s1"))->title, "Other");
}

TEST_F(Boxes, SaveAfterRestartWritesUnderTheSameKey) {
  auto box = kest->openBoxNow<Station>("stations");
  box->putNow("s1", station("s1"));
  restart();
  box = kest->openBoxNow<Station>("stations");
  auto s = *box->get("s1");
  // This object was built from the file, so its binding comes from reading the frame and not from
  // a put.
  EXPECT_EQ(s->key(), Key("s1"));
  s->favourite = true;
  s->saveNow();
  // A second restart makes the last check read the file, where the save must have replaced the
  // entry under "s1".
  restart();
  EXPECT_TRUE((*kest->openBoxNow<Station>("stations")->get("s1"))->favourite);
}

TEST_F(Boxes, ObjectListsResolveAgainstTheirOpenBox) {
  auto box = kest->openBoxNow<Station>("stations");
  box->putAllNow({{"a", station("a")}, {"b", station("b")}, {"c", station("c")}});
  auto list = std::make_shared<KestList>(kest.get(), QStringLiteral("Stations"), std::vector<Key>{"a", "zz", "c"});
  EXPECT_EQ(list->length(), 2);  // "zz" is not in the box
  auto a = list->at(0).to<Station>();
  box->putNow("a", station("a", "replaced"));
  // The key "a" still exists in the box, but the list had resolved it to the object that was
  // replaced. It does not pick up the new object under that key, so "c" alone remains.
  EXPECT_EQ(list->length(), 1);  // the detached element dropped out
  auto other = kest->openBoxNow<Station>("other");
  // An element must belong to the list's own box: the list stores keys, and the key "x" would mean
  // nothing in "stations".
  other->putNow("x", station("x"));
  try {
    list->add(Value::of(*other->get("x")));
    FAIL();
  } catch (const KestError& e) {
    EXPECT_EQ(e.message(), msg::objectsInBox("Stations"));
  }
  list->add(Value::of(*box->get("b")));
  // Written as type 12 and read back with the same keys.
  auto holder = kest->openBoxNow<Value>("holder");
  holder->putNow("list", Value(list));
  restart();
  kest->openBoxNow<Station>("stations");
  auto back = (*kest->openBoxNow<Value>("holder")->get("list")).toObjectList();
  // "a" and "zz" were no longer elements when the list was written, so they are gone from the
  // file, and "b" follows "c" in the order it was added.
  EXPECT_EQ(back->keys(), (std::vector<Key>{"c", "b"}));
}

TEST_F(Boxes, GenerateSecureKeyGivesFresh32Bytes) {
  const QByteArray a = kest->generateSecureKey(), b = kest->generateSecureKey();
  EXPECT_EQ(a.size(), 32);
  EXPECT_NE(a, b);
}

TEST_F(Boxes, InitForAppUsesTheDocumentsFolderItself) {
  const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", dir.path().toUtf8());
  // On Linux, Qt reads a configured documents folder from the config directory. Pointing that at a
  // path inside the temporary folder keeps the user's own setting out, leaving Documents under
  // HOME.
  qputenv("XDG_CONFIG_HOME", dir.file("config").toUtf8());
  KestImpl k;
  await(initForApp(k));
  qputenv("HOME", oldHome);
  qputenv("XDG_CONFIG_HOME", oldConfig);
  EXPECT_EQ(k.homePath(), dir.file("Documents"));
  EXPECT_TRUE(QFileInfo(dir.file("Documents")).isDir());
}

}  // namespace

// Large encrypted batches are encoded in parts; the file must still hold the batch
// in order, and a batch must still fail or succeed whole.
struct LargeBatches : Boxes {
  // Divisible by four, so that the quarter and three-quarter marks used below are whole indexes:
  // 3000 and 9000.
  static constexpr int kFrames = 12000;
  // Kept in the fixture so that open() after restart() builds a cipher with the same key; another
  // key could not decrypt the file.
  QByteArray key = QByteArray(32, '\x5a');
  std::shared_ptr<Box<Value>> open() {
    return kest->openBoxNow<Value>("big", std::make_shared<KestAesCipher>(key));
  }
};

TEST_F(LargeBatches, FramesKeepTheirPlaceThroughCompactionAndRestart) {
  auto box = open();
  auto text = [](int i, int round) { return Value(QStringLiteral("value %1 of round %2").arg(i).arg(round)); };
  std::vector<std::pair<Key, Value>> entries;
  for (int i = 0; i < kFrames; ++i) entries.emplace_back(i, text(i, 1));
  box->putAllNow(std::move(entries));
  // Replacing a quarter compacts: the survivors are copied by their recorded
  // offsets, so a part written out of place would carry the wrong bytes along.
  entries.clear();
  for (int i = 0; i < kFrames / 4; ++i) entries.emplace_back(i, text(i, 2));
  box->putAllNow(std::move(entries));
  EXPECT_EQ(box->keystore().deletedEntries(), 0);  // compacted
  restart();
  box = open();
  ASSERT_EQ(box->length(), kFrames);
  // The step samples 31 keys on both sides of the boundary at 3000: 0 to 2779 must hold round 2,
  // and 3176 to 11910 round 1.
  for (int k = 0; k < kFrames; k += 397) EXPECT_EQ(box->get(k), text(k, k < kFrames / 4 ? 2 : 1)) << k;
}

TEST_F(LargeBatches, AFrameThatCannotBeWrittenRefusesTheWholeBatch) {
  struct NoAdapter {};
  auto box = open();
  box->putNow("kept", 1);
  const QByteArray before = fileBytes("big.kest");
  std::vector<std::pair<Key, Value>> entries;
  // The bad value sits at index 9000, so thousands of good frames stand before it and none of them
  // may reach the file or the box.
  for (int i = 0; i < kFrames; ++i) entries.emplace_back(i, i == kFrames * 3 / 4 ? Value::custom(NoAdapter{}) : Value(i));
  try {
    box->putAllNow(std::move(entries));
    FAIL();
  } catch (const KestError& e) {
    EXPECT_TRUE(e.message().startsWith("Cannot write, unknown type: "));
  }
  EXPECT_EQ(box->length(), 1);
  EXPECT_EQ(fileBytes("big.kest"), before);
}

TEST_F(LargeBatches, ObjectListsInABatchAreWrittenToo) {
  auto stations = kest->openBoxNow<Station>("stations");
  stations->putAllNow({{"a", station("a")}, {"b", station("b")}});
  auto list = std::make_shared<KestList>(kest.get(), QStringLiteral("stations"), std::vector<Key>{"b", "a"});
  auto box = open();
  std::vector<std::pair<Key, Value>> entries;
  // The same list goes in at 5, 1005 and so on up to 11005, so that lists are spread through the
  // batch; 9005 is the one checked below.
  for (int i = 0; i < kFrames; ++i) entries.emplace_back(i, i % 1000 == 5 ? Value(list) : Value(i));
  box->putAllNow(std::move(entries));
  restart();
  kest->openBoxNow<Station>("stations");
  box = open();
  ASSERT_EQ(box->length(), kFrames);
  EXPECT_EQ(box->get(kFrames - 1), Value(kFrames - 1));
  EXPECT_EQ((*box->get(9005)).toObjectList()->keys(), (std::vector<Key>{"b", "a"}));
}

// A large batch enters the key store while it is encrypted: when it is refused,
// the key store, the file and every record's binding are as they were.
TEST_F(LargeBatches, ARefusedBatchLeavesEntriesAndBindingsAsTheyWere) {
  struct NoAdapter {};
  using Entries = std::vector<std::pair<Key, Value>>;
  struct Case {
    const char* what;
    std::function<void(Entries&)> spoil;
  };
  // Both cases spoil the entry at index 9000. One has a value that cannot be encoded, the other a
  // key of 300 bytes where a one-byte length allows 255.
  const Case cases[] = {
      {"value without an adapter", [](Entries& e) { e[kFrames * 3 / 4].second = Value::custom(NoAdapter{}); }},
      {"key too long", [](Entries& e) { e[kFrames * 3 / 4].first = Key(QString(300, QLatin1Char('k'))); }},
  };
  constexpr int kStored = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto box = open();
    std::vector<std::shared_ptr<Station>> stored, refused;
    Entries entries;
    for (int i = 0; i < kStored; ++i) {
      stored.push_back(station(QString::number(i)));
      entries.emplace_back(i, Value::of(stored.back()));
    }
    box->putAllNow(std::move(entries));
    const QByteArray before = fileBytes("big.kest");
    entries.clear();
    for (int i = 0; i < kFrames; ++i) {
      refused.push_back(station(QString::number(i), QStringLiteral("Other")));
      // Keys 0 to 99 are already stored, so this batch would replace those entries as well as add
      // new ones, and undoing it has to bring the old frames back.
      entries.emplace_back(i, Value::of(refused.back()));
    }
    c.spoil(entries);
    // The two cases fail with different error types, so the type is left open and the state
    // afterwards is what counts.
    EXPECT_ANY_THROW(box->putAllNow(std::move(entries)));
    EXPECT_EQ(box->length(), kStored);
    EXPECT_EQ(box->keystore().deletedEntries(), 0);
    EXPECT_EQ(fileBytes("big.kest"), before);
    for (int i = 0; i < kStored; ++i) {
      ASSERT_TRUE(stored[size_t(i)]->isInBox()) << i;
      EXPECT_EQ(stored[size_t(i)]->key(), std::optional<Key>(i));
      // Compared by address: the box must hold the very object stored before, not an equal copy.
      EXPECT_EQ(box->get(i)->toCustom().object, stored[size_t(i)].get());
    }
    // ASSERT stops at the first failure instead of reporting up to 12000 of them.
    for (const auto& s : refused) ASSERT_FALSE(s->isInBox());
    // The next case opens the same name and expects to start from an empty box.
    box->deleteFromDiskNow();
  }
}
