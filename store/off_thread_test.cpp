// File work runs on the store's worker threads, never on the caller's, and the
// operations of one box still reach its file in request order.
#include <gtest/gtest.h>

#include <QFile>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

#include "store/kest.h"
#include "store/store_test_support.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

using namespace oskelu::store;
using testing_support::runTask;

namespace {

// The real file system; box file writes and reads note their thread, and writes
// can be held until released.
class HeldFileSystem : public testing_records::ForwardingFileSystem {
 public:
  std::mutex m;
  std::condition_variable cv;
  bool hold = false;
  int heldWrites = 0;
  std::vector<QThread*> writers, readers;

  void release() {
    std::lock_guard l(m);
    hold = false;
    cv.notify_all();
  }
  bool waitUntilHeld(int n) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::seconds(10), [&] { return heldWrites >= n; });
  }

  class File : public testing_records::ForwardingFile {
   public:
    File(std::unique_ptr<RandomAccessFile> f, HeldFileSystem* fs) : ForwardingFile(std::move(f)), fs_(fs) {}
    size_t read(void* b, size_t n) override {
      {
        std::lock_guard l(fs_->m);
        fs_->readers.push_back(QThread::currentThread());
      }
      return inner_->read(b, n);
    }
    void write(const void* d, size_t n) override {
      {
        std::unique_lock l(fs_->m);
        fs_->writers.push_back(QThread::currentThread());
        ++fs_->heldWrites;
        fs_->cv.notify_all();
        // Bounded: a store that wrote on the caller's thread would wait here for ever.
        fs_->cv.wait_for(l, std::chrono::seconds(3), [&] { return !fs_->hold; });
      }
      inner_->write(d, n);
    }

   private:
    HeldFileSystem* fs_;
  };

  std::unique_ptr<RandomAccessFile> open(const QString& path, OpenMode mode) override {
    auto f = real->open(path, mode);
    if (!path.endsWith(".kest")) return f;
    return std::make_unique<File>(std::move(f), this);
  }
};

struct OffThread : ::testing::Test {
  testing_support::TempDir dir;
  std::shared_ptr<HeldFileSystem> fs = std::make_shared<HeldFileSystem>();
  std::unique_ptr<KestImpl> kest = [&] {
    auto k = std::make_unique<KestImpl>(fs);
    k->init(dir.path());
    return k;
  }();
};

TEST_F(OffThread, APutReturnsAtOnceAndIsWrittenOnAWorkerInRequestOrder) {
  auto box = runTask(kest->openBox<Value>("b"));
  fs->hold = true;
  auto first = box->put("a", 1);
  auto second = box->putAll({{"a", 2}, {"b", 3}});
  auto gone = box->deleteKey("b");
  // The caller goes on while the first write is held on the worker; memory has all three.
  ASSERT_TRUE(fs->waitUntilHeld(1));
  EXPECT_FALSE(first.isReady());
  EXPECT_FALSE(second.isReady());
  EXPECT_EQ(box->get("a"), Value(2));
  EXPECT_FALSE(box->containsKey("b"));
  fs->release();
  runTask(std::move(gone));
  EXPECT_TRUE(first.isReady());
  EXPECT_TRUE(second.isReady());
  for (QThread* t : fs->writers) EXPECT_NE(t, QThread::currentThread());
  runTask(box->close());

  // The file holds the batches in request order: the last word on "a" is 2, "b" is gone.
  auto again = kest->openBoxNow<Value>("b");
  EXPECT_EQ(again->keys(), std::vector<Key>{"a"});
  EXPECT_EQ(again->get("a"), Value(2));
}

TEST_F(OffThread, OpeningReadsOnAWorkerAndAReopenWaitsForThePendingClose) {
  {
    auto box = kest->openBoxNow<Value>("b");
    std::vector<std::pair<Key, Value>> many;
    for (int i = 0; i < 1000; ++i) many.emplace_back(i, QStringLiteral("value %1").arg(i));
    box->putAllNow(std::move(many));
    box->closeNow();
  }
  fs->readers.clear();
  auto box = runTask(kest->openBox<Value>("b"));
  EXPECT_EQ(box->length(), 1000);
  ASSERT_FALSE(fs->readers.empty());
  for (QThread* t : fs->readers) EXPECT_NE(t, QThread::currentThread());

  // A close still writing when the box is opened again: the opening waits for it
  // rather than failing on the lock.
  fs->hold = true;
  auto put = box->put(5000, "last");
  auto closing = box->close();
  auto reopening = kest->openBox<Value>("b");
  ASSERT_TRUE(fs->waitUntilHeld(1));
  EXPECT_FALSE(reopening.isReady());
  fs->release();
  auto reopened = runTask(std::move(reopening));
  EXPECT_NE(reopened, box);
  EXPECT_EQ(reopened->get(5000), Value("last"));
  EXPECT_TRUE(put.isReady());
  EXPECT_TRUE(closing.isReady());
}

// Notes the threads that encode its records.
struct EncodingThreads {
  std::mutex m;
  std::set<QThread*> threads;
};
class NotingAdapter : public testing_records::StationAdapter {
 public:
  std::shared_ptr<EncodingThreads> noted = std::make_shared<EncodingThreads>();
  void write(BinaryWriter& w, const testing_records::Station& s) const override {
    {
      std::lock_guard l(noted->m);
      noted->threads.insert(QThread::currentThread());
    }
    StationAdapter::write(w, s);
  }
};

// A batch of a playlist's size is encoded by the store's workers: the caller's event loop
// never waits for it. A refusal found there takes the batch out of memory again.
TEST_F(OffThread, ALargeBatchIsEncodedOffTheCallersThreadAndARefusalUndoesIt) {
  NotingAdapter adapter;
  kest->registerAdapter(adapter);
  auto box = runTask(kest->openBox<testing_records::Station>("s"));
  std::vector<std::pair<Key, std::shared_ptr<testing_records::Station>>> many;
  for (int i = 0; i < 50000; ++i) {
    auto st = testing_records::station(QString::number(i));
    many.emplace_back(st->id, st);
  }
  runTask(box->putAll(std::move(many)));
  {
    std::lock_guard l(adapter.noted->m);
    EXPECT_FALSE(adapter.noted->threads.empty());
    EXPECT_FALSE(adapter.noted->threads.count(QThread::currentThread()))
        << "a large batch was encoded on the caller's thread";
  }
  runTask(box->close());
  EXPECT_EQ(kest->openBoxNow<testing_records::Station>("s")->length(), 50000);

  struct NoAdapter {};
  auto values = runTask(kest->openBox<Value>("v"));
  runTask(values->put("kept", 1));
  const QByteArray before = [&] {
    QFile f(dir.file("v.kest"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  std::vector<std::pair<Key, Value>> refused;
  for (int i = 0; i < 50000; ++i)
    refused.emplace_back(i, i == 40000 ? Value(Value::List{Value(1), Value::custom(NoAdapter{})}) : Value(i));
  auto task = values->putAllValues(std::move(refused));
  EXPECT_EQ(values->length(), 50001) << "a write shows in memory when it is requested";
  EXPECT_THROW(runTask(std::move(task)), KestError);
  EXPECT_EQ(values->keys(), std::vector<Key>{"kept"});
  QFile f(dir.file("v.kest"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
}

}  // namespace

namespace {

// A batch of a playlist's size is applied to the key store by a worker, and still
// behaves as one applied at the call: what the caller reads or writes next waits for it
// and sees it, and the objects it displaces are let go on the caller's thread.
TEST_F(OffThread, ALargeBatchAppliedByAWorkerIsSeenAtOnceAndKeepsItsOrder) {
  using testing_records::Station;
  constexpr int kFrames = 40000;
  testing_records::StationAdapter adapter;
  kest->registerAdapter(adapter);
  auto box = runTask(kest->openBox<Station>("s"));
  auto kept = testing_records::station(QStringLiteral("kept"));
  auto old = testing_records::station(QStringLiteral("0"));
  runTask(box->putAll({{"kept", kept}, {"0", old}}));

  std::vector<std::pair<Key, std::shared_ptr<Station>>> many;
  for (int i = 0; i < kFrames; ++i) many.emplace_back(QString::number(i), testing_records::station(QString::number(i)));
  auto passing = many[1].second;
  // Displaced within the batch and stored again at the end: it stays in the box.
  many.emplace_back(QStringLiteral("kept"), testing_records::station(QStringLiteral("kept")));
  auto displacedInBatch = many.back().second;
  many.emplace_back(QStringLiteral("kept"), kept);
  auto large = box->putAll(std::move(many));
  auto later = box->put(QStringLiteral("1"), testing_records::station(QStringLiteral("1b")));

  EXPECT_EQ(box->length(), kFrames + 1) << "a write shows in memory when it is requested";
  EXPECT_FALSE(old->isInBox()) << "the object the batch displaced is let go";
  EXPECT_TRUE(kept->isInBox());
  EXPECT_EQ(kept->key(), std::optional<Key>(QStringLiteral("kept")));
  EXPECT_FALSE(displacedInBatch->isInBox());
  EXPECT_FALSE(passing->isInBox()) << "the later put replaced it";
  EXPECT_EQ((*box->get(QStringLiteral("1")))->id, QStringLiteral("1b"));
  runTask(std::move(large));
  runTask(std::move(later));
  runTask(box->close());

  auto again = kest->openBoxNow<Station>("s");
  EXPECT_EQ(again->length(), kFrames + 1);
  EXPECT_EQ((*again->get(QStringLiteral("1")))->id, QStringLiteral("1b")) << "the file holds them in request order";
}

// The records a large batch replaced are freed by a store worker once the batch is in the
// file: a playlist's worth of them freed one by one would hold the caller's thread.
TEST_F(OffThread, TheRecordsALargeBatchReplacedAreFreedOffTheCallersThread) {
  using testing_records::Station;
  static std::atomic<int> freedHere, freedElsewhere;
  freedHere = freedElsewhere = 0;
  struct Noted : Station {
    QThread* caller = QThread::currentThread();
    ~Noted() override { ++(QThread::currentThread() == caller ? freedHere : freedElsewhere); }
  };
  constexpr int kFrames = 20000;
  testing_records::StationAdapter adapter;
  kest->registerAdapter(adapter);
  auto box = runTask(kest->openBox<Station>("s"));
  auto batch = [](bool noted) {
    std::vector<std::pair<Key, std::shared_ptr<Station>>> many;
    for (int i = 0; i < kFrames; ++i) {
      auto s = noted ? std::make_shared<Noted>() : std::make_shared<Station>();
      s->id = s->url = QString::number(i);
      s->title = (noted ? QStringLiteral("a") : QStringLiteral("b")) + s->id;
      many.emplace_back(QString::number(i), std::move(s));
    }
    return many;
  };
  runTask(box->putAll(batch(true)));
  runTask(box->putAll(batch(false)));
  waitForWorkers();
  EXPECT_EQ(freedHere, 0);
  EXPECT_EQ(freedElsewhere, kFrames);
  ASSERT_EQ(box->length(), kFrames);
  // What replaced them is untouched, in memory and in the file.
  for (int i = 0; i < kFrames; i += 997) {
    auto s = box->get(QString::number(i));
    ASSERT_TRUE(s && *s);
    EXPECT_TRUE((*s)->isInBox());
    EXPECT_EQ((*s)->title, QStringLiteral("b%1").arg(i));
  }
  runTask(box->close());
  auto again = kest->openBoxNow<Station>("s");
  ASSERT_EQ(again->length(), kFrames);
  for (int i = 0; i < kFrames; ++i) {
    auto s = again->get(QString::number(i));
    ASSERT_TRUE(s && *s) << i;
    ASSERT_EQ((*s)->title, QStringLiteral("b%1").arg(i));
  }
}

// A large batch that would store an object of another box is refused whole by the worker.
TEST_F(OffThread, ALargeBatchRefusedByTheWorkerChangesNothing) {
  using testing_records::Station;
  testing_records::StationAdapter adapter;
  kest->registerAdapter(adapter);
  auto box = runTask(kest->openBox<Station>("s"));
  auto other = runTask(kest->openBox<Station>("o"));
  auto elsewhere = testing_records::station(QStringLiteral("x"));
  runTask(other->put(QStringLiteral("x"), elsewhere));
  auto kept = testing_records::station(QStringLiteral("0"));
  runTask(box->put(QStringLiteral("0"), kept));
  std::vector<std::pair<Key, std::shared_ptr<Station>>> many;
  for (int i = 0; i < 30000; ++i) many.emplace_back(QString::number(i), testing_records::station(QString::number(i)));
  many.emplace_back(QStringLiteral("x"), elsewhere);
  EXPECT_THROW(runTask(box->putAll(std::move(many))), KestError);
  EXPECT_EQ(box->keys(), std::vector<Key>{QStringLiteral("0")});
  EXPECT_TRUE(kept->isInBox());
  EXPECT_EQ(elsewhere->box(), other);
  runTask(box->put(QStringLiteral("1"), testing_records::station(QStringLiteral("1"))));
  EXPECT_EQ(box->length(), 2) << "the box takes writes after the refusal";
}

// The values of a large box are collected by a worker as they stand at the call: a write
// requested meanwhile waits for the collection.
TEST_F(OffThread, TheValuesOfALargeBoxAreCollectedOffTheThreadAsTheyStandAtTheCall) {
  using testing_records::Station;
  testing_records::StationAdapter adapter;
  kest->registerAdapter(adapter);
  auto box = runTask(kest->openBox<Station>("s"));
  std::vector<std::pair<Key, std::shared_ptr<Station>>> many;
  for (int i = 0; i < 20000; ++i) many.emplace_back(i, testing_records::station(QString::number(i)));
  const auto first = many.front().second;
  runTask(box->putAll(std::move(many)));
  auto collecting = box->valuesOffThread();
  auto replacing = box->put(0, testing_records::station(QStringLiteral("replaced")));
  const auto values = runTask(std::move(collecting));
  ASSERT_EQ(values.size(), 20000u);
  EXPECT_EQ(values.front(), first);
  EXPECT_EQ(values.back()->id, QStringLiteral("19999")) << "in key order";
  runTask(std::move(replacing));
  EXPECT_EQ((*box->get(0))->id, QStringLiteral("replaced"));
  EXPECT_FALSE(first->isInBox());
}

}  // namespace
