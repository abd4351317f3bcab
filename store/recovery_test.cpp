// Opening box files left in every state a crash or a second holder can leave them:
// torn tails, damaged frames, stale compaction files, a held lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include <QDir>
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
// it is durable; a crash in between (which leaves the lock file behind) leaves a batch
// that must vanish whole. Only the last batch can be unfinished, and only after a
// crash: the mark in a box let go in good order, or a zeroed length anywhere, is
// damage, and costs nothing where the frame verifies given its length back.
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
    bool crashed = false;
  } cases[] = {
      {"last batch unfinished", unfinished(firstBatchEnd), {1, 2}, false, false, true},
      {"last batch unfinished, cut short", unfinished(firstBatchEnd).left(intact.size() - 5), {1, 2}, false, false,
       true},
      {"only batch unfinished", unfinished(0).left(int(firstBatchEnd)), {}, false, false, true},
      {"last batch marked, box let go in good order", unfinished(firstBatchEnd), all, true, false},
      {"a batch marked after a crash, with frames after its own", unfinished(firstBatchEnd).insert(int(starts[4]), "xyz"),
       all, true, true, true},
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
    if (c.crashed) write("b.lock", "");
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

// Runs of erased (0xFF) or zeroed bytes, as failing flash and disks leave them, over a
// box of 5,000 entries written in batches of 50. The lock file left behind here is an
// older version's, empty, which says nothing of where a batch started (this version's
// are in torn_batch_test.cpp). The unfinished-batch mark is 0xFF bytes too: only where
// such a lock file was left behind and the marked frame verifies given its length is
// it taken for a torn write, cut without a word. Everything else keeps every frame
// that verifies, keeps the file aside and says so.
struct ErasedRuns : ::testing::TestWithParam<bool> {
  static constexpr int kEntries = 5000, kBatch = 50;
  testing_support::TempDir dir{testing_support::TempDir::inMemoryBase()};
  QByteArray intact;
  std::vector<int> starts;  // of every frame; frame i holds key i

  std::shared_ptr<KestCipher> cipher() const {
    return GetParam() ? std::make_shared<KestAesCipher>(QByteArray(32, 'k')) : nullptr;
  }
  static QString valueOf(int i) { return QStringLiteral("channel %1 of the list").arg(i); }
  void SetUp() override {
    {
      KestImpl k;
      k.init(dir.path());
      auto box = k.openBoxNow<Value>("b", cipher(), true);
      for (int from = 0; from < kEntries; from += kBatch) {
        std::vector<std::pair<Key, Value>> batch;
        for (int i = from; i < from + kBatch; ++i) batch.emplace_back(i, valueOf(i));
        box->putAllNow(std::move(batch));
      }
    }
    intact = read();
    for (int p = 0; p + 4 <= intact.size(); p += qFromLittleEndian<quint32>(intact.constData() + p)) starts.push_back(p);
    ASSERT_EQ(starts.size(), size_t(kEntries));
  }
  QByteArray read() const {
    QFile f(dir.file("b.kest"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }
  void write(const QByteArray& bytes, bool lockLeftBehind) const {
    QFile f(dir.file("b.kest"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    QFile lock(dir.file("b.lock"));
    if (lockLeftBehind) ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    else QFile::remove(lock.fileName());
  }
  int frameEnd(int i) const { return i + 1 < kEntries ? starts[size_t(i) + 1] : int(intact.size()); }
  // The file after one more batch, with that batch's first length marked unfinished, as
  // the writer leaves it until the batch is durable; `firstFrame` gets that frame's length.
  QByteArray withAMarkedLastBatch(int* firstFrame = nullptr) const {
    {
      KestImpl k;
      k.init(dir.path());
      auto box = k.openBoxNow<Value>("b", cipher(), true);
      std::vector<std::pair<Key, Value>> batch;
      for (int i = kEntries; i < kEntries + kBatch; ++i) batch.emplace_back(i, valueOf(i));
      box->putAllNow(std::move(batch));
    }
    QByteArray written = read();
    if (firstFrame) *firstFrame = int(qFromLittleEndian<quint32>(written.constData() + intact.size()));
    return written.replace(intact.size(), 4, QByteArray(4, char(0xFF)));
  }

  struct Outcome {
    int kept = 0;
    bool flagged = false, copyKept = false;
  };
  // Opens the damaged file as the program does, checks that every entry held is the one
  // written and that what was kept is whole on disk, and tells what became of it.
  Outcome open(const QByteArray& bytes) const {
    Outcome out;
    {
      KestImpl k;
      k.init(dir.path());
      auto box = k.openBoxNow<Value>("b", cipher(), true);
      out.kept = box->length();
      for (const Key& key : box->keys()) EXPECT_EQ(box->get(key), Value(valueOf(int(key.intKey()))));
      out.flagged = box->recoveredFromDamage();
      if (out.flagged) {
        EXPECT_EQ(box->damageLostEntries(), out.kept < kEntries);
        QFile copy(box->backend().damagedCopy());
        out.copyKept = copy.open(QIODevice::ReadOnly) && copy.readAll() == bytes;
        copy.remove();
      }
    }
    KestImpl k;
    k.init(dir.path());
    auto again = k.openBoxNow<Value>("b", cipher(), true);
    EXPECT_FALSE(again->recoveredFromDamage());
    EXPECT_EQ(again->length(), out.kept);
    return out;
  }
};

// Every damage a table tries: each place with runs of each fill and size, with and without
// the lock file a killed writer leaves behind.
template <class Place, std::size_t N, class Try>
void forEachDamage(const Place (&places)[N], Try tryOne) {
  for (const bool lockLeftBehind : {false, true})
    for (const auto& place : places)
      for (const char fill : {char(0xFF), char(0x00)})
        for (const int run : {4, 512, 4096}) tryOne(lockLeftBehind, place, fill, run);
}

TEST_P(ErasedRuns, EveryFrameThatVerifiesIsKeptAndTheDamageTold) {
  const int middle = kEntries / 2;  // the first frame of a batch
  const struct {
    const char* name;
    int at;
  } places[] = {{"offset 0", 0}, {"middle frame start", starts[middle]}, {"inside a frame", starts[middle] + 7}};
  QString table;
  LogCapture quiet;
  forEachDamage(places, [&](const bool lockLeftBehind, const auto& place, const char fill, const int run) {
    const bool onAFrameStart = place.at == starts[0] || place.at == starts[middle];
    SCOPED_TRACE(QStringLiteral("%1 bytes of 0x%2 at %3%4")
                     .arg(run)
                     .arg(uchar(fill), 2, 16, QLatin1Char('0'))
                     .arg(QString::fromLatin1(place.name), lockLeftBehind ? ", lock left behind" : "")
                     .toStdString());
    QByteArray bytes = intact;
    bytes.replace(place.at, run, QByteArray(run, fill));
    write(bytes, lockLeftBehind);
    const Outcome got = open(bytes);
    if (!lockLeftBehind)
      table += QStringLiteral("| %1 bytes of 0x%2 at %3 | %4 | %5 | %6 |\n")
                   .arg(run)
                   .arg(uchar(fill), 2, 16, QLatin1Char('0'))
                   .arg(QString::fromLatin1(place.name))
                   .arg(got.kept)
                   .arg(got.flagged ? "set" : "none", got.copyKept ? "kept" : "none");
    // A batch's mark on a frame that verifies given its length, followed by frames
    // that verify to the end: after a crash that is the torn last batch.
    if (lockLeftBehind && fill == char(0xFF) && run == 4 && onAFrameStart) {
      EXPECT_EQ(got.kept, place.at == 0 ? 0 : middle);
      EXPECT_FALSE(got.flagged);
      EXPECT_EQ(read().size(), place.at);
      return;
    }
    // Frames the run touched are lost, but for one whose length field alone it hit.
    int untouched = 0;
    for (int i = 0; i < kEntries; ++i)
      untouched += frameEnd(i) <= place.at || starts[size_t(i)] >= place.at + run ||
                   (run == 4 && starts[size_t(i)] == place.at);
    EXPECT_EQ(got.kept, untouched);
    EXPECT_TRUE(got.flagged);
    EXPECT_TRUE(got.copyKept);
  });
  std::printf("%s box, damage table (no lock file left behind):\n| damage | entries kept | flag | copy |\n%s",
              GetParam() ? "Encrypted" : "Plain", qPrintable(table));
}

// What the writer leaves when it is killed inside a batch: the batch's first length
// marked, then the batch whole or cut short anywhere. It vanishes without a word; the
// same bytes in a box let go in good order cannot be a torn batch and are damage.
TEST_P(ErasedRuns, ATornLastBatchIsCutSilentlyOnlyAfterACrash) {
  const QByteArray written = withAMarkedLastBatch();
  const int batchBytes = int(written.size() - intact.size());
  for (const int cutShort : {0, 1, 5, batchBytes / 2, batchBytes - 4}) {
    SCOPED_TRACE(cutShort);
    const QByteArray bytes = written.left(written.size() - cutShort);
    write(bytes, true);
    LogCapture log;
    const Outcome got = open(bytes);
    EXPECT_EQ(got.kept, kEntries);
    EXPECT_FALSE(got.flagged);
    EXPECT_EQ(log.count(msg::kRecovering), 1);
    EXPECT_EQ(read(), intact);
  }
  write(written, false);
  const Outcome got = open(written);
  EXPECT_EQ(got.kept, kEntries + kBatch);  // only the length was lost, and is given back
  EXPECT_TRUE(got.flagged);
  EXPECT_TRUE(got.copyKept);
}

INSTANTIATE_TEST_SUITE_P(Boxes, ErasedRuns, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "Encrypted" : "Plain");
});

using testing_records::Notice;
using testing_records::noticeName;

// No cut that could take a frame is made before the file as it was is kept, whatever
// the bytes, the cipher and whether an older version's lock file was left behind. Only
// the shape of a crash's torn last batch is cut without a word, and not where it would
// leave the box empty; a run over the end of the file, where nothing can be kept, is
// told. Every copy is a numbered one, never replaced by a later cut.
TEST_P(ErasedRuns, NoCutWithoutTheFileAsItWasAndAnEmptiedBoxIsTold) {
  const int middle = kEntries / 2;  // the first frame of a batch
  const struct {
    const char* name;
    int at;
    bool toTheEnd;  // the run replaces everything from `at` on
  } places[] = {{"offset 0", 0, false},
                {"middle frame start", starts[middle], false},
                {"inside a frame", starts[middle] + 7, false},
                {"to the end", starts[middle], true},
                {"whole file", 0, true}};
  QString table;
  LogCapture quiet;
  forEachDamage(places, [&](const bool lockLeftBehind, const auto& place, const char fill, const int run) {
    const QString row = QStringLiteral("%1 | %2 | %3 | %4 | %5")
                            .arg(fill ? "0xFF" : "0x00")
                            .arg(run)
                            .arg(QString::fromLatin1(place.name), GetParam() ? "encrypted" : "plain",
                                 lockLeftBehind ? "left" : "none");
    SCOPED_TRACE(row.toStdString());
    const QByteArray bytes = place.toTheEnd ? intact.left(place.at) + QByteArray(run, fill)
                                            : QByteArray(intact).replace(place.at, run, QByteArray(run, fill));
    // Frames that still verify as they are, all of them whole in the copy.
    int frames = 0, before = 0;
    for (int i = 0; i < kEntries; ++i) {
      const int length = frameEnd(i) - starts[size_t(i)];
      frames += bytes.mid(starts[size_t(i)], length) == intact.mid(starts[size_t(i)], length);
      before += frameEnd(i) <= place.at;
    }
    for (const QString& old : QDir(dir.path()).entryList({QStringLiteral("b.kest.*")}, QDir::Files))
      QFile::remove(dir.file(old));
    write(bytes, lockLeftBehind);

    const bool onAFrameStart = place.at == starts[0] || place.at == starts[middle];
    const bool tornShape = lockLeftBehind && fill == char(0xFF) && run == 4 && onAFrameStart && !place.toTheEnd;
    const bool lengthOnly = run == 4 && onAFrameStart && !place.toTheEnd && !tornShape;
    int kept = frames;
    Notice notice = Notice::EntriesLost;
    bool copy = true;
    if (place.toTheEnd) {
      kept = before;
      notice = run > format::kFrameHeaderSize ? Notice::EntriesLost : Notice::None;
      copy = run > format::kFrameHeaderSize;
    } else if (tornShape) {
      kept = before;
      notice = kept == 0 ? Notice::EntriesLost : Notice::None;
    } else if (lengthOnly) {
      kept = kEntries;
      notice = Notice::NothingLost;
    }

    Notice got = Notice::None;
    QString copyPath;
    int held = 0;
    {
      KestImpl k;
      k.init(dir.path());
      auto box = k.openBoxNow<Value>("b", cipher(), true);
      held = box->length();
      for (const Key& key : box->keys()) EXPECT_EQ(box->get(key), Value(valueOf(int(key.intKey()))));
      got = testing_records::noticeOf(*box);
      copyPath = box->backend().damagedCopy();
    }
    QByteArray copied;
    if (!copyPath.isEmpty()) {
      QFile f(copyPath);
      EXPECT_TRUE(f.open(QIODevice::ReadOnly));
      copied = f.readAll();
      EXPECT_EQ(QFileInfo(copyPath).fileName(), QStringLiteral("b.kest.damaged"));
    }
    table += QStringLiteral("| %1 | %2 | %3 | %4 |\n")
                 .arg(row)
                 .arg(held)
                 .arg(QString::fromLatin1(noticeName(got)), copyPath.isEmpty() ? "none" : "kept");
    EXPECT_EQ(held, kept);
    EXPECT_EQ(got, notice) << noticeName(got);
    EXPECT_EQ(!copyPath.isEmpty(), copy);
    // Every frame that verified is in the box or in the copy, which is the file as
    // it was.
    if (held < frames || !copyPath.isEmpty()) {
      EXPECT_EQ(copied, bytes);
    }
    // What was kept is whole on disk: the next opening is a normal one.
    KestImpl k;
    k.init(dir.path());
    auto again = k.openBoxNow<Value>("b", cipher(), true);
    EXPECT_FALSE(again->recoveredFromDamage());
    EXPECT_FALSE(again->lossToTell());
    EXPECT_TRUE(again->backend().damagedCopy().isEmpty());
    EXPECT_EQ(again->length(), held);
  });
  std::printf("| fill | bytes | place | box | lock file | entries kept | notice | copy |\n%s", qPrintable(table));
}

// What an older version's writer leaves when it is killed inside a batch vanishes
// without a notice, as that version had it. Known by its shape alone it may be erased
// bytes, so the file as it was is kept among the numbered copies, which no later cut
// replaces.
TEST_P(ErasedRuns, AnOlderVersionsTornLastBatchIsCutWithoutANoticeButKeptAside) {
  int firstFrame = 0;
  const QByteArray written = withAMarkedLastBatch(&firstFrame);
  const int batchBytes = int(written.size() - intact.size());
  // Down to the marked frame whole and one byte of the next.
  int round = 0;
  for (const int cutShort : {0, batchBytes / 2, batchBytes - firstFrame - 1}) {
    SCOPED_TRACE(cutShort);
    const QString copyName = ++round == 1 ? QStringLiteral("b.kest.damaged") : QStringLiteral("b.kest.damaged-%1").arg(round);
    const QByteArray bytes = written.left(written.size() - cutShort);
    write(bytes, true);
    KestImpl k;
    k.init(dir.path());
    auto box = k.openBoxNow<Value>("b", cipher(), true);
    EXPECT_EQ(box->length(), kEntries);
    EXPECT_FALSE(box->lossToTell());
    EXPECT_FALSE(box->recoveredFromDamage());
    EXPECT_EQ(box->backend().damagedCopy(), dir.file(copyName));
    QFile copy(dir.file(copyName));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);
    EXPECT_EQ(read(), intact);
  }
  EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("b.kest.*")}, QDir::Files),
            (QStringList{"b.kest.damaged", "b.kest.damaged-2", "b.kest.damaged-3"}));
  // A tail too short to hold a frame is cut without a copy; a marked frame cut short is
  // no batch whose shape can be checked, and is told.
  const struct {
    const char* what;
    int tail;
    bool told;
  } shortTails[] = {{"a frame header's worth", format::kFrameHeaderSize, false}, {"one byte more", format::kFrameHeaderSize + 1, true}};
  for (const auto& c : shortTails) {
    SCOPED_TRACE(c.what);
    for (const QString& old : QDir(dir.path()).entryList({QStringLiteral("b.kest.*")}, QDir::Files))
      QFile::remove(dir.file(old));
    const QByteArray bytes = written.left(intact.size() + c.tail);
    write(bytes, true);
    KestImpl k;
    k.init(dir.path());
    auto box = k.openBoxNow<Value>("b", cipher(), true);
    EXPECT_EQ(box->length(), kEntries);
    EXPECT_EQ(box->lossToTell(), c.told);
    EXPECT_EQ(box->backend().damagedCopy().isEmpty(), !c.told);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("b.kest.*")}, QDir::Files).size(), c.told ? 1 : 0);
    EXPECT_EQ(read(), intact);
  }
}
