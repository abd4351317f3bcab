// Box store against SQLite on the same 100,000 keys and ~300-byte values.
// Ours: one encrypted batch put, close, reopen (reads and decrypts everything),
// compaction. SQLite: WAL, one insert transaction, then reading every row back.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <vector>

#include "store/binary_writer.h"
#include "store/kest.h"
#include "store/kest_aes_cipher.h"
#include "store/store_test_support.h"

using namespace oskelu::store;
using testing_records::Station;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRecords = 100000;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

std::shared_ptr<Station> record(int i) {
  auto s = std::make_shared<Station>();
  s->id = QStringLiteral("3f2a9c1e-playlist_m3u_%1").arg(i, 8, 16, QLatin1Char('0'));
  s->title = QStringLiteral("Channel %1 HD | Regional News").arg(i);
  s->url = QStringLiteral("http://iptv.example.test:8080/live/subscriber/secretpassword/%1.m3u8?token=abcdef0123456789&q=hd")
               .arg(i);
  s->group = QStringLiteral("News & Information | Group %1").arg(i % 40);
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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  KestImpl kest;
  kest.init(dir.path());
  kest.registerAdapter(testing_records::StationAdapter());
  const QByteArray key = kest.generateSecureKey();

  std::vector<std::pair<Key, std::shared_ptr<Station>>> entries;
  entries.reserve(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    auto r = record(i);
    entries.emplace_back(r->id, r);
  }
  // The same values as bytes for SQLite: each record's encoded form.
  std::vector<QByteArray> encoded, keys;
  encoded.reserve(kRecords);
  keys.reserve(kRecords);
  size_t totalBytes = 0;
  for (auto& [k, v] : entries) {
    BinaryWriter w(&kest, 512);
    w.write(Value::of(v));
    encoded.push_back(w.toBytes());
    keys.push_back(k.textKey().toUtf8());
    totalBytes += size_t(encoded.back().size());
  }

  auto t = Clock::now();
  auto box = kest.openBoxNow<Station>("channels", std::make_shared<KestAesCipher>(key));
  box->putAllNow(std::move(entries));
  const double put = msSince(t);
  box->closeNow();
  box.reset();

  t = Clock::now();
  box = kest.openBoxNow<Station>("channels", std::make_shared<KestAesCipher>(key));
  const double reopen = msSince(t);
  if (box->length() != kRecords) return 1;

  t = Clock::now();
  box->backend().compact(box->keystore().committedFrames());
  const double compact = msSince(t);
  box->closeNow();

  sqlite3* db = nullptr;
  const QByteArray dbPath = (dir.path() + "/bench.sqlite").toUtf8();
  check(sqlite3_open(dbPath.constData(), &db), db, "open");
  check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE kv (k TEXT PRIMARY KEY, v BLOB) WITHOUT ROWID;",
                     nullptr, nullptr, nullptr),
        db, "create");
  t = Clock::now();
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* ins = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO kv VALUES (?, ?)", -1, &ins, nullptr), db, "prepare");
  for (int i = 0; i < kRecords; ++i) {
    const QByteArray& k = keys[size_t(i)];
    sqlite3_bind_text(ins, 1, k.constData(), int(k.size()), SQLITE_STATIC);
    sqlite3_bind_blob(ins, 2, encoded[size_t(i)].constData(), int(encoded[size_t(i)].size()), SQLITE_STATIC);
    check(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  const double sqlInsert = msSince(t);

  t = Clock::now();
  sqlite3_stmt* sel = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT k, v FROM kv", -1, &sel, nullptr), db, "prepare");
  std::vector<std::pair<QByteArray, QByteArray>> rows;
  rows.reserve(kRecords);
  while (sqlite3_step(sel) == SQLITE_ROW) {
    rows.emplace_back(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(sel, 0)), sqlite3_column_bytes(sel, 0)),
                      QByteArray(static_cast<const char*>(sqlite3_column_blob(sel, 1)), sqlite3_column_bytes(sel, 1)));
  }
  sqlite3_finalize(sel);
  const double sqlRead = msSince(t);
  sqlite3_close(db);
  if (rows.size() != size_t(kRecords)) return 1;

  std::printf("records: %d, mean encoded value: %.0f bytes\n", kRecords, double(totalBytes) / kRecords);
  std::printf("box store put (one encrypted batch): %8.1f ms\n", put);
  std::printf("box store reopen (read + decrypt):   %8.1f ms\n", reopen);
  std::printf("box store compaction:                %8.1f ms\n", compact);
  std::printf("sqlite insert (WAL, one txn):        %8.1f ms\n", sqlInsert);
  std::printf("sqlite read all:                     %8.1f ms\n", sqlRead);
  std::printf("put / sqlite insert:    %.2f (target <= 0.5)\n", put / sqlInsert);
  std::printf("reopen / sqlite read:   %.2f (target <= 10)\n", reopen / sqlRead);
  return 0;
}
