// Opening box files left in every state a crash or a second holder can leave them:
// torn tails, damaged frames, stale compaction files, a held lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include "store/frame_format.h"
#include "store/kest_aes_cipher.h"
#include "store/kest.h"
#include "store/store_log.h"
#include "store/store_test_support.h"
#include "testing/temp_dir.h"

using namespace oskelu::store;

namespace {

struct LogCapture {
  QStringList lines;
  LogSink old;
  LogCapture() { old = setStoreLogSink([this](const QString& l) { lines << l; }); }
  ~LogCapture() { setStoreLogSink(old); }
  int count(const char* text) const { return int(lines.count(QString::fromLatin1(text))); }
};

struct Recovery : ::testing::Test {
  testing_support::TempDir dir;

  std::unique_ptr<KestImpl> store() {
    auto k = std::make_unique<KestImpl>();
    k->init(dir.path());
    return k;
  }
  QByteArray read(const QString& name) {
    QFile f(dir.file(name));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }
  void write(const QString& name, const QByteArray& bytes) {
    QFile f(dir.file(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  bool exists(const QString& name) { return QFileInfo::exists(dir.file(name)); }
};

TEST_F(Recovery, ATornLastFrameIsCutAtEveryByte) {
  QByteArray full;
  qint64 lastStart = 0;
  {
    auto k = store();
    auto box = k->openBoxNow<Value>("b");
    box->putAllNow({{1, "first"}, {"two", Value(Value::List{Value(2), Value("x")})}});
    lastStart = QFileInfo(dir.file("b.kest")).size();
    box->putNow("three", "the last frame");
    full = read("b.kest");
  }
  for (qint64 cut = lastStart; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    write("b.kest", full.left(cut));
    LogCapture log;
    auto k = store();
    auto box = k->openBoxNow<Value>("b");
    EXPECT_EQ(box->keys(), (std::vector<Key>{1, "two"}));
    EXPECT_EQ(log.count(msg::kRecovering), cut == lastStart ? 0 : 1);
    EXPECT_EQ(QFileInfo(dir.file("b.kest")).size(), lastStart);
    box->putNow("after", true);  // appended where the good frames end
    box->closeNow();
    EXPECT_EQ(store()->openBoxNow<Value>("b")->keys(), (std::vector<Key>{1, "after", "two"}));
  }
}

// Damage is not a torn write: a frame that fails with good frames after it costs
// only itself, and the damaged file is kept beside the box. Where only its length
// was hit, the frame itself is kept too.
TEST_F(Recovery, ADamagedMiddleFrameLosesOnlyItself) {
  {
    auto k = store();
    auto box = k->openBoxNow<Value>("b");
    box->putNow(1, "a");
    box->putNow(2, "b");
    box->putNow(3, "c");
  }
  const QByteArray intact = read("b.kest");
  const int second = intact.size() / 3;  // three frames of equal size
  const struct {
    const char* where;
    int at;
    std::vector<Key> keys;
  } cases[] = {{"value", second + 10, {1, 3}},
               {"length, high byte", second + 3, {1, 2, 3}},
               {"length, low byte", second, {1, 2, 3}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    QByteArray bytes = intact;
    bytes[c.at] = char(bytes[c.at] ^ 0x40);
    write("b.kest", bytes);
    auto k = store();
    auto box = k->openBoxNow<Value>("b");
    EXPECT_EQ(box->keys(), c.keys);
    EXPECT_EQ(box->get(3), Value("c"));
    ASSERT_TRUE(box->recoveredFromDamage());
    EXPECT_EQ(box->damageLostEntries(), c.keys.size() < 3);
    QFile copy(box->backend().damagedCopy());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);
    box->closeNow();
    QFile::remove(copy.fileName());
    // Rewritten to hold what verified: the next start is a normal one.
    auto again = k->openBoxNow<Value>("b");
    EXPECT_FALSE(again->recoveredFromDamage());
    EXPECT_EQ(again->keys(), c.keys);
    again->closeNow();
  }
}

// A batch reaches the file with its first length marked unfinished until the rest of
// it is durable; a crash in between leaves a batch that must vanish whole. Only the
// last batch can be unfinished: a zeroed length anywhere is damage, and costs nothing
// where the frame verifies given its length back.
TEST_F(Recovery, OnlyTheLastBatchCanBeUnfinished) {
  qint64 firstBatchEnd = 0;
  {
    auto k = store();
    auto box = k->openBoxNow<Value>("b");
    box->putAllNow({{1, "one"}, {2, "two"}});
    firstBatchEnd = QFileInfo(dir.file("b.kest")).size();
    box->putAllNow({{3, "three"}, {4, "four"}, {5, "five"}});
  }
  const QByteArray intact = read("b.kest");
  std::vector<qint64> starts;  // of every frame
  for (qint64 p = 0; p < intact.size(); p += qFromLittleEndian<quint32>(intact.constData() + p)) starts.push_back(p);
  ASSERT_EQ(starts.size(), 5u);
  auto filled = [&](qint64 from, qint64 n, char with = 0) {
    QByteArray b = intact;
    for (qint64 i = from; i < from + n && i < b.size(); ++i) b[i] = with;
    return b;
  };
  auto unfinished = [&](qint64 at) { return filled(at, 4, char(0xFF)); };
  const std::vector<Key> all{1, 2, 3, 4, 5};
  const struct {
    const char* what;
    QByteArray bytes;
    std::vector<Key> keys;
    bool damage;
    bool lost;
  } cases[] = {
      {"last batch unfinished", unfinished(firstBatchEnd), {1, 2}, false, false},
      {"last batch unfinished, cut short", unfinished(firstBatchEnd).left(intact.size() - 5), {1, 2}, false, false},
      {"only batch unfinished", unfinished(0).left(int(firstBatchEnd)), {}, false, false},
      {"length zeroed, first frame", filled(starts[0], 4), all, true, false},
      {"length zeroed, a middle frame", filled(starts[3], 4), all, true, false},
      {"length zeroed, last frame", filled(starts[4], 4), all, true, false},
      {"lengths zeroed, two frames", filled(starts[1], 4).replace(int(starts[3]), 4, QByteArray(4, '\0')), all, true,
       false},
      {"start zeroed", filled(0, firstBatchEnd + 7), {4, 5}, true, true},
      {"middle zeroed", filled(firstBatchEnd - 3, 20), {1, 4, 5}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("b.kest", c.bytes);
    LogCapture log;
    auto k = store();
    auto box = k->openBoxNow<Value>("b");
    EXPECT_EQ(box->keys(), c.keys);
    EXPECT_EQ(box->recoveredFromDamage(), c.damage);
    EXPECT_EQ(log.count(msg::kRecovering), c.damage ? 0 : 1);
    if (c.damage) {
      EXPECT_EQ(box->damageLostEntries(), c.lost);
      for (const Key& key : c.keys) EXPECT_TRUE(box->containsKey(key));
      if (!c.lost) {
        EXPECT_EQ(box->get(5), Value("five"));
      }
      QFile copy(box->backend().damagedCopy());
      ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
      EXPECT_EQ(copy.readAll(), c.bytes);
      copy.remove();
    } else {
      EXPECT_EQ(read("b.kest"), c.bytes.left(c.keys.empty() ? 0 : int(firstBatchEnd)));
    }
    box->closeNow();
    // What was kept is whole on disk: the next opening is a normal one.
    LogCapture quiet;
    auto reopened = store();
    auto again = reopened->openBoxNow<Value>("b");
    EXPECT_FALSE(again->recoveredFromDamage());
    EXPECT_EQ(again->keys(), c.keys);
    EXPECT_TRUE(quiet.lines.isEmpty());
    again->closeNow();
  }
}

TEST_F(Recovery, EmptyAndDamagedFirstFrameOfAPlainBox) {
  write("empty.kest", QByteArray());
  {
    LogCapture log;
    EXPECT_EQ(store()->openBoxNow<Value>("empty")->length(), 0);
    EXPECT_TRUE(log.lines.isEmpty());
  }
  write("junk.kest", "not a box file at all");
  LogCapture log;
  EXPECT_EQ(store()->openBoxNow<Value>("junk")->length(), 0);
  EXPECT_EQ(read("junk.kest").size(), 0);
  EXPECT_EQ(log.count(msg::kRecovering), 1);
}

TEST_F(Recovery, AnErrorInsideAVerifiedFrameFailsTheOpeningAndTouchesNothing) {
  {
    auto k = store();
    k->registerAdapter(testing_records::StationAdapter());
    k->openBoxNow<testing_records::Station>("s")->putNow("a", testing_records::station("a"));
  }
  const QByteArray before = read("s.kest");
  auto k = store();  // no adapter registered this time
  try {
    k->openBoxNow<testing_records::Station>("s");
    FAIL();
  } catch (const KestError& e) {
    EXPECT_EQ(e.message(), msg::cannotRead(34));
  }
  EXPECT_EQ(read("s.kest"), before);
  EXPECT_FALSE(exists("s.lock"));
  EXPECT_FALSE(k->isBoxOpen("s"));
  k->registerAdapter(testing_records::StationAdapter());
  EXPECT_EQ(k->openBoxNow<testing_records::Station>("s")->length(), 1);  // the name is free again
}

TEST_F(Recovery, CompactionFileLeftBehind) {
  {
    auto k = store();
    k->openBoxNow<Value>("b")->putNow(1, "current");
  }
  const QByteArray current = read("b.kest");
  {
    auto k = store();
    k->openBoxNow<Value>("other")->putNow(1, "compacted");
  }
  const QByteArray compacted = read("other.kest");

  // Both present: the crash came before the rename; the box file is the truth.
  write("b.kestc", compacted.left(5));
  {
    LogCapture log;
    auto k = store();
    auto box = k->openBoxNow<Value>("b");
    EXPECT_EQ(box->get(1), Value("current"));
    EXPECT_FALSE(exists("b.kestc"));
    EXPECT_TRUE(log.lines.isEmpty());
  }
  // Only the compaction file: it was complete and the box file is gone.
  QFile::remove(dir.file("b.kest"));
  write("b.kestc", compacted);
  LogCapture log;
  auto k = store();
  auto box = k->openBoxNow<Value>("b");
  EXPECT_EQ(box->get(1), Value("compacted"));
  EXPECT_EQ(log.count(msg::kRestoring), 1);
  EXPECT_FALSE(exists("b.kestc"));
  EXPECT_EQ(read("b.kest"), compacted);
  Q_UNUSED(current);
}

TEST_F(Recovery, ASecondHolderIsRefusedAndTheFirstKeepsItsLock) {
  auto first = store();
  auto box = first->openBoxNow<Value>("b");
  box->putNow(1, "mine");
  write("b.kestc", "stale");  // must survive: the second holder may touch nothing
  const QByteArray before = read("b.kest");

  auto second = store();
  // The refusal names the box, so that the user can tell what is held.
  for (auto attempt : std::vector<std::function<void()>>{[&] { second->openBoxNow<Value>("b"); },
                                                         [&] { second->deleteBoxFromDiskNow("b"); }}) {
    try {
      attempt();
      ADD_FAILURE() << "the second holder got the lock";
    } catch (const KestError& e) {
      EXPECT_TRUE(e.message().contains(QStringLiteral("\"b\""))) << e.what();
      EXPECT_TRUE(e.message().contains(QStringLiteral("b.lock"))) << e.what();
    }
  }
  EXPECT_FALSE(second->isBoxOpen("b"));
  EXPECT_TRUE(exists("b.lock"));
  EXPECT_TRUE(exists("b.kestc"));
  EXPECT_EQ(read("b.kest"), before);

  box->putNow(2, "still writing");
  box->closeNow();
  EXPECT_FALSE(exists("b.lock"));
  EXPECT_EQ(second->openBoxNow<Value>("b")->keys(), (std::vector<Key>{1, 2}));
}

TEST_F(Recovery, AStaleLockFileFromACrashDoesNotBlock) {
  write("b.lock", "");
  auto k = store();
  auto box = k->openBoxNow<Value>("b");
  box->putNow(1, 1);
  box->closeNow();
  EXPECT_FALSE(exists("b.lock"));
}

}  // namespace

// Boxes of thousands of frames are read by several threads at once: what they hold,
// and where a damaged frame cuts them, must be what reading frame by frame gives.
struct LargeBox : Recovery, ::testing::WithParamInterface<bool> {
  struct Op {
    Key key;
    std::optional<QString> value;  // none: deleted
  };
  std::vector<Op> ops;  // every frame, in file order

  std::shared_ptr<KestCipher> cipher() {
    return GetParam() ? std::make_shared<KestAesCipher>(QByteArray(32, 'k')) : nullptr;
  }
  // Overlapping batches, so that later runs of frames replace and delete keys of earlier
  // ones; too few replaced to start a compaction.
  void fill() {
    auto k = store();
    auto box = k->openBoxNow<Value>("big", cipher());
    for (int b = 0; b < 6; ++b) {
      std::vector<std::pair<Key, Value>> batch;
      for (int i = b * 900; i < b * 900 + 1000; ++i) {
        const QString v = QStringLiteral("v%1_%2").arg(b).arg(i);
        batch.emplace_back(QStringLiteral("k%1").arg(i), v);
        ops.push_back({QStringLiteral("k%1").arg(i), v});
      }
      box->putAllNow(std::move(batch));
    }
    std::vector<Key> gone;
    for (int i : {3, 150, 151, 2500, 5499, 5300}) gone.push_back(QStringLiteral("k%1").arg(i));
    box->deleteAllNow(gone);
    for (const Key& key : gone) ops.push_back({key, std::nullopt});
    box->putNow("k150", "back");
    ops.push_back({Key("k150"), QStringLiteral("back")});
  }
  // What the first `frames` frames give, without the frames listed.
  std::map<Key, QString> replay(size_t frames, const std::vector<size_t>& without = {}) const {
    std::map<Key, QString> m;
    for (size_t i = 0; i < frames; ++i) {
      if (std::find(without.begin(), without.end(), i) != without.end()) continue;
      if (ops[i].value) m[ops[i].key] = *ops[i].value;
      else m.erase(ops[i].key);
    }
    return m;
  }
  std::map<Key, QString> contents(Box<Value>& box) const {
    std::map<Key, QString> m;
    for (const Key& key : box.keys()) m[key] = box.get(key)->toText();
    return m;
  }
  static std::vector<int> frameStarts(const QByteArray& bytes) {
    std::vector<int> starts;
    for (int p = 0; p + 4 <= bytes.size(); p += qFromLittleEndian<quint32>(bytes.constData() + p)) starts.push_back(p);
    return starts;
  }
};

TEST_P(LargeBox, OpensAsReadFrameByFrame) {
  fill();
  auto k = store();
  auto box = k->openBoxNow<Value>("big", cipher());
  EXPECT_EQ(contents(*box), replay(ops.size()));
}

TEST_P(LargeBox, EveryFrameThatVerifiesIsKeptWhateverRunTheDamageFallsIn) {
  fill();
  const QByteArray intact = read("big.kest");
  const std::vector<int> starts = frameStarts(intact);
  ASSERT_EQ(starts.size(), ops.size());
  const struct {
    const char* name;
    std::vector<size_t> damaged;  // frame indexes
  } cases[] = {
      {"first frame", {0}},
      {"first run", {5}},
      {"middle", {3100}},
      {"last frame", {ops.size() - 1}},
      {"two runs", {5200, 1200}},
      {"end of one run and start of the next", {ops.size() / 2, ops.size() / 2 + 1}},
      {"end of one chunk and start of the next", {1023, 1024}},
      {"every chunk after the first", {1024, 2048, 3072, 4096, 5120}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bytes = intact;
    for (size_t i : c.damaged) bytes[starts[i] + 6] = char(bytes[starts[i] + 6] ^ 0x20);
    write("big.kest", bytes);
    const std::map<Key, QString> expected = replay(ops.size(), c.damaged);
    {
      auto k = store();
      auto box = k->openBoxNow<Value>("big", cipher());
      EXPECT_EQ(contents(*box), expected);
      ASSERT_TRUE(box->recoveredFromDamage());
      QFile copy(box->backend().damagedCopy());
      ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
      EXPECT_EQ(copy.readAll(), bytes);
      copy.remove();
    }
    auto k = store();
    auto box = k->openBoxNow<Value>("big", cipher());
    EXPECT_FALSE(box->recoveredFromDamage());
    EXPECT_EQ(contents(*box), expected);
  }
}

TEST_P(LargeBox, AnUnreadableValueFailsTheOpeningAndTouchesNothingEvenAfterDamage) {
  fill();
  {
    auto k = store();
    k->registerAdapter(testing_records::StationAdapter());
    k->openBoxNow<Value>("big", cipher())->putNow("late", Value::of(testing_records::station("late")));
  }
  const QByteArray withStation = read("big.kest");
  const std::vector<int> starts = frameStarts(withStation);
  {
    auto k = store();  // no adapter: the last frame cannot be read
    EXPECT_THROW(k->openBoxNow<Value>("big", cipher()), KestError);
    EXPECT_EQ(read("big.kest"), withStation);
  }
  QByteArray bytes = withStation;
  bytes[starts[10] + 6] = char(bytes[starts[10] + 6] ^ 0x20);
  write("big.kest", bytes);
  auto k = store();
  EXPECT_THROW(k->openBoxNow<Value>("big", cipher()), KestError);
  EXPECT_EQ(read("big.kest"), bytes);
  EXPECT_FALSE(exists("big.kest.damaged"));
  EXPECT_FALSE(exists("big.lock"));
}

INSTANTIATE_TEST_SUITE_P(Boxes, LargeBox, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "Encrypted" : "Plain");
});
