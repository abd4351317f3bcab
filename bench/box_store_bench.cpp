// Box store against SQLite on the same 100,000 keys and ~300-byte values, with the
// same durability: every batch is on disk before it counts as done. The records are
// the program's channels, read back through its own channel adapter; a box of simple
// test records (one field map per record) is reopened beside them for comparison.
//
// Ours: one encrypted batch put (encode, encrypt, one write, fdatasync, length
// fill-in, fdatasync), single-record batches one after another (what a batch costs
// beyond its records), reopen (reads and decrypts everything), compaction; for the
// put and the reopen also how long the calling thread is held (for the reopen with
// how much of that it ran: on a busy machine the rest is waiting for a core), and the
// reopen's page faults (first touches of fresh memory, which cost it most).
// SQLite: the same keys with the same encoded and encrypted frame bytes as blobs, in
// one transaction, in WAL mode with synchronous=FULL (one sync per commit) and in
// rollback-journal mode with synchronous=FULL (journal and database synced); then
// every row read back. Its figures are shown alone and with our encode-and-encrypt
// time added, since it gets those bytes ready-made.
//
//   box_store_bench [folder]   (default: a temporary folder under the current one)
#include <sqlite3.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <vector>

#include "core/models/channel.h"
#include "core/models/record_adapters.h"
#include "store/binary_writer.h"
#include "store/kest.h"
#include "store/kest_aes_cipher.h"
#include "store/store_test_support.h"
#include "testing/run_task.h"

using namespace oskelu::store;
using oskelu::core::Channel;
using testing_records::Station;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRecords = 100000;

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

QString recordId(int i) { return QStringLiteral("3f2a9c1e-playlist_m3u_%1").arg(i, 8, 16, QLatin1Char('0')); }
QString recordTitle(int i) { return QStringLiteral("Channel %1 HD | Regional News").arg(i); }
QString recordUrl(int i) {
  return QStringLiteral("http://iptv.example.test:8080/live/subscriber/secretpassword/%1.m3u8?token=abcdef0123456789&q=hd")
      .arg(i);
}
QString recordGroup(int i) { return QStringLiteral("News & Information | Group %1").arg(i % 40); }

std::shared_ptr<Channel> record(int i) {
  return std::make_shared<Channel>(recordId(i), recordTitle(i), recordUrl(i), QStringLiteral("3f2a9c1e-playlist"),
                                   std::nullopt, recordGroup(i), std::nullopt, i % 17 == 0, i);
}

std::shared_ptr<Station> testRecord(int i) {
  auto s = std::make_shared<Station>();
  s->id = recordId(i);
  s->title = recordTitle(i);
  s->url = recordUrl(i);
  s->group = recordGroup(i);
  s->favourite = i % 17 == 0;
  s->number = i;
  return s;
}

void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

struct SqliteFigures {
  double insert = 0, read = 0;
};

SqliteFigures sqliteRun(const QString& path, const char* pragmas, const std::vector<QByteArray>& keys,
                        const std::vector<QByteArray>& frames) {
  sqlite3* db = nullptr;
  const QByteArray p = path.toUtf8();
  check(sqlite3_open(p.constData(), &db), db, "open");
  check(sqlite3_exec(db, pragmas, nullptr, nullptr, nullptr), db, "pragmas");
  check(sqlite3_exec(db, "CREATE TABLE kv (k TEXT PRIMARY KEY, v BLOB) WITHOUT ROWID;", nullptr, nullptr, nullptr),
        db, "create");
  SqliteFigures f;
  auto t = Clock::now();
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* ins = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO kv VALUES (?, ?)", -1, &ins, nullptr), db, "prepare");
  for (size_t i = 0; i < keys.size(); ++i) {
    sqlite3_bind_text(ins, 1, keys[i].constData(), int(keys[i].size()), SQLITE_STATIC);
    sqlite3_bind_blob(ins, 2, frames[i].constData(), int(frames[i].size()), SQLITE_STATIC);
    check(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  f.insert = msSince(t);

  t = Clock::now();
  sqlite3_stmt* sel = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT k, v FROM kv", -1, &sel, nullptr), db, "prepare");
  std::vector<std::pair<QByteArray, QByteArray>> rows;
  rows.reserve(keys.size());
  while (sqlite3_step(sel) == SQLITE_ROW) {
    rows.emplace_back(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(sel, 0)), sqlite3_column_bytes(sel, 0)),
                      QByteArray(static_cast<const char*>(sqlite3_column_blob(sel, 1)), sqlite3_column_bytes(sel, 1)));
  }
  sqlite3_finalize(sel);
  f.read = msSince(t);
  sqlite3_close(db);
  if (rows.size() != keys.size()) std::exit(1);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  QTemporaryDir dir(base + QStringLiteral("/box_store_bench-XXXXXX"));
  if (!dir.isValid()) return 1;
  KestImpl kest;
  kest.init(dir.path());
  oskelu::core::registerRecordAdapters(kest);
  kest.registerAdapter(testing_records::StationAdapter(3));
  const QByteArray key = kest.generateSecureKey();
  auto cipher = std::make_shared<KestAesCipher>(key);

  std::vector<std::pair<Key, std::shared_ptr<Channel>>> entries;
  entries.reserve(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    auto r = record(i);
    entries.emplace_back(r->id(), r);
  }

  // The bytes SQLite stores: each record's frame, encoded and encrypted as ours are.
  std::vector<QByteArray> frames, keys;
  frames.reserve(kRecords);
  keys.reserve(kRecords);
  size_t valueBytes = 0;
  auto t = Clock::now();
  {
    BinaryWriter w(&kest, 1 << 20);
    for (auto& [k, v] : entries) {
      w.clear();
      Frame f;
      f.key = k;
      f.value = Value::of(v);
      w.writeFrame(f, cipher.get());
      frames.push_back(w.toBytes());
      keys.push_back(k.textKey().toUtf8());
    }
  }
  const double encodeEncrypt = msSince(t);
  for (auto& [k, v] : entries) {
    BinaryWriter w(&kest, 512);
    w.write(Value::of(v));
    valueBytes += w.size();
  }

  // What a put does on the calling thread, step by step, on copies of the batch.
  double makeMs, encodeMs, indexMs;
  {
    std::vector<FramePtr> copies;
    copies.reserve(kRecords);
    t = Clock::now();
    for (auto& [k, v] : entries) {
      checkKey(k);
      copies.push_back(Frame::make(k, Value::of(v)));
    }
    makeMs = msSince(t);
    t = Clock::now();
    const EncodedBatch batch = encodeBatch(copies, &kest, cipher.get());
    encodeMs = msSince(t);
    Keystore index;
    t = Clock::now();
    index.beginTransaction(copies);
    indexMs = msSince(t);
  }

  auto box = testing_support::runTask(kest.openBox<Channel>("channels", cipher));
  t = Clock::now();
  auto putTask = box->putAll(std::move(entries));
  const double putHeld = msSince(t);
  testing_support::runTask(std::move(putTask));
  const double put = msSince(t);
  box->closeNow();
  box.reset();

  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  t = Clock::now();
  const double heldCpuFrom = threadCpuMs();
  auto openTask = kest.openBox<Channel>("channels", cipher);
  const double reopenHeld = msSince(t);
  // Beside the time held: what of it the calling thread ran, not waited for a core.
  const double reopenHeldCpu = threadCpuMs() - heldCpuFrom;
  box = testing_support::runTask(std::move(openTask));
  const double reopen = msSince(t);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  // First touches of fresh memory: what the reopen costs beyond the decoding.
  const long reopenFaults = after.ru_minflt - before.ru_minflt;
  if (box->length() != kRecords) return 1;

  // What a batch costs beyond its records: single-record batches, each durable before the
  // next starts, as favourite marks and edits are saved.
  constexpr int kSmallBatches = 200;
  t = Clock::now();
  for (int i = 0; i < kSmallBatches; ++i) {
    auto r = record(kRecords + i);
    box->putNow(r->id(), r);
  }
  const double smallBatches = msSince(t);
  std::vector<Key> added;
  for (int i = 0; i < kSmallBatches; ++i) added.emplace_back(record(kRecords + i)->id());
  box->deleteAllNow(std::move(added));

  // Every record replaced once, so that compaction has half the file to drop.
  std::vector<std::pair<Key, std::shared_ptr<Channel>>> again;
  for (int i = 0; i < kRecords; ++i) {
    auto r = record(i);
    again.emplace_back(r->id(), r);
  }
  box->putAllNow(std::move(again));
  const QString file = dir.path() + QStringLiteral("/channels.kest");
  const qint64 sizeAfterPut = QFileInfo(file).size();
  // The second batch displaced every record: the put compacted the box right after it.
  const double compact = [&] {
    std::vector<std::pair<Key, std::shared_ptr<Channel>>> third;
    for (int i = 0; i < kRecords; ++i) {
      auto r = record(i);
      third.emplace_back(r->id(), r);
    }
    t = Clock::now();
    box->putAllNow(std::move(third));
    return msSince(t);
  }();
  box->closeNow();
  box.reset();

  // Refusing a foreign key looks at the start of the file only, whatever its size.
  const qint64 boxBytes = QFileInfo(file).size();
  t = Clock::now();
  try {
    kest.openBoxNow<Channel>("channels", std::make_shared<KestAesCipher>(QByteArray(32, 'F')));
    return 1;
  } catch (const KestError&) {
  }
  const double refuse = msSince(t);
  // One flipped byte in the middle frame: the opening keeps every other record.
  {
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite)) return 1;
    QByteArray bytes = f.readAll();
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
    f.seek(0);
    f.write(bytes);
  }
  t = Clock::now();
  box = kest.openBoxNow<Channel>("channels", cipher, true);
  const double salvage = msSince(t);
  const int kept = box->length();
  box->closeNow();

  // The same records as simple test records, each read through a field map.
  double testReopen = 0;
  {
    auto stations = kest.openBoxNow<Station>("stations", cipher);
    std::vector<std::pair<Key, std::shared_ptr<Station>>> all;
    all.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) all.emplace_back(recordId(i), testRecord(i));
    stations->putAllNow(std::move(all));
    stations->closeNow();
    stations.reset();
    t = Clock::now();
    stations = testing_support::runTask(kest.openBox<Station>("stations", cipher));
    testReopen = msSince(t);
    if (stations->length() != kRecords) return 1;
    stations->closeNow();
  }

  const SqliteFigures wal =
      sqliteRun(dir.path() + "/wal.sqlite", "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", keys, frames);
  const SqliteFigures journal =
      sqliteRun(dir.path() + "/journal.sqlite", "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", keys, frames);

  std::printf("records: %d, mean encoded value: %.0f bytes, mean encrypted frame: %.0f bytes\n", kRecords,
              double(valueBytes) / kRecords, double([&] {
                size_t n = 0;
                for (auto& f : frames) n += size_t(f.size());
                return n;
              }()) / kRecords);
  std::printf("encode + encrypt alone (one thread):            %8.1f ms\n", encodeEncrypt);
  std::printf("box store put, durable (one encrypted batch):   %8.1f ms  (caller held %.1f ms)\n", put, putHeld);
  std::printf("box store reopen (read + decrypt):              %8.1f ms  (caller held %.1f ms, of it running %.1f ms)\n",
              reopen, reopenHeld, reopenHeldCpu);
  std::printf("  page faults during the reopen: %ld\n", reopenFaults);
  std::printf("  its parts: frames %.1f ms and index %.1f ms on the calling thread, encode %.1f ms on a worker\n",
              makeMs, indexMs, encodeMs);
  std::printf("box store, %d single-record batches, each durable: %8.1f ms (%.2f ms a batch)\n", kSmallBatches,
              smallBatches, smallBatches / kSmallBatches);
  std::printf("box store reopen of the same as test records:   %8.1f ms\n", testReopen);
  std::printf("box store put of a second full batch + its compaction: %.1f ms (file %lld bytes)\n", compact,
              static_cast<long long>(sizeAfterPut));
  std::printf("a foreign key refused, %.1f MB box:               %8.1f ms\n", double(boxBytes) / 1e6, refuse);
  std::printf("a damaged middle frame, opening keeps %d of %d:  %8.1f ms\n", kept, kRecords, salvage);
  std::printf("sqlite WAL, synchronous=FULL: insert %8.1f ms, read all %6.1f ms\n", wal.insert, wal.read);
  std::printf("sqlite rollback journal, synchronous=FULL: insert %8.1f ms, read all %6.1f ms\n", journal.insert,
              journal.read);
  std::printf("put / (encode+encrypt + sqlite WAL insert):     %.2f\n", put / (encodeEncrypt + wal.insert));
  std::printf("put / (encode+encrypt + sqlite journal insert): %.2f\n", put / (encodeEncrypt + journal.insert));
  std::printf("put / sqlite WAL insert of ready bytes:         %.2f\n", put / wal.insert);
  std::printf("reopen / sqlite WAL read all:                   %.2f\n", reopen / wal.read);
  return 0;
}
