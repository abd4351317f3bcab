// Failures injected into the file layer: nothing committed is lost, nothing that
// failed comes back, and the box stays usable.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include "store/frame_format.h"
#include "store/kest.h"
#include "store/store_log.h"
#include "store/store_test_support.h"
#include "testing/temp_dir.h"

using namespace oskelu::store;

namespace {

std::filesystem::filesystem_error injected(const char* what) {
  return std::filesystem::filesystem_error(what, std::error_code(ENOSPC, std::generic_category()));
}

class FaultyFileSystem;

class FaultyFile : public testing_records::ForwardingFile {
 public:
  FaultyFile(std::unique_ptr<RandomAccessFile> inner, FaultyFileSystem* fs, QString path)
      : ForwardingFile(std::move(inner)), fs_(fs), path_(std::move(path)) {}
  void write(const void* d, size_t n) override;
  void sync() override;
  void syncData() override;
  void close() override;

 private:
  FaultyFileSystem* fs_;
  QString path_;
};

class FaultyFileSystem : public testing_records::ForwardingFileSystem {
 public:
  int failBoxWriteIn = 0;  // fail the nth write to a box file from now on (0: never)
  bool failCompactionWrite = false;
  bool failRename = false;
  bool failClose = false;  // closing a box file's handle fails (the handle is gone all the same)
  bool failCopyWrite = false;  // writing a copy kept of a damaged box fails
  QStringList ops;         // what reached the box files, the lock file and the folder, in order

  std::unique_ptr<RandomAccessFile> open(const QString& path, OpenMode mode) override {
    return std::make_unique<FaultyFile>(real->open(path, mode), this, path);
  }
  void rename(const QString& from, const QString& to) override {
    if (failRename) throw injected("rename");
    real->rename(from, to);
    ops << "rename " + QFileInfo(from).fileName() + " " + QFileInfo(to).fileName();
  }
  void syncDirectory(const QString& p) override {
    real->syncDirectory(p);
    ops << "sync folder";
  }
  void remove(const QString& p) override {
    real->remove(p);
    ops << "remove " + QFileInfo(p).fileName();
  }
};

void FaultyFile::sync() {
  inner_->sync();
  fs_->ops << "sync " + QFileInfo(path_).fileName();
}
void FaultyFile::syncData() {
  inner_->syncData();
  fs_->ops << "sync " + QFileInfo(path_).fileName();
}
void FaultyFile::close() {
  inner_->close();
  if (path_.endsWith(".kest") && fs_->failClose) throw injected("close");
}

void FaultyFile::write(const void* d, size_t n) {
  if (path_.endsWith(".kest") && fs_->failBoxWriteIn > 0 && --fs_->failBoxWriteIn == 0) {
    inner_->write(d, n / 2);  // half of it reaches the disk
    throw injected("write");
  }
  if (path_.endsWith(".kestc") && fs_->failCompactionWrite) throw injected("write");
  if (path_.endsWith(".part") && fs_->failCopyWrite) {
    inner_->write(d, n / 2);
    throw injected("write");
  }
  const int64_t at = inner_->position();
  inner_->write(d, n);
  if (path_.endsWith(".lock") && n == size_t(format::kLockRecordSize)) {
    const quint64 start = qFromLittleEndian<quint64>(static_cast<const uchar*>(d) + format::kLockMagicSize);
    fs_->ops << (start == format::kNoBatchUnderWay ? QStringLiteral("lock: no batch")
                                                   : QStringLiteral("lock: batch at %1").arg(start));
  }
  if (path_.endsWith(".kest")) {
    const auto* b = static_cast<const uint8_t*>(d);
    const bool unfinished = n >= 4 && b[0] == 0xFF && b[1] == 0xFF && b[2] == 0xFF && b[3] == 0xFF;
    fs_->ops << QStringLiteral("write %1 at %2%3").arg(n).arg(at).arg(unfinished ? " marked unfinished" : "");
  }
}

struct Faults : ::testing::Test {
  testing_support::TempDir dir;
  std::shared_ptr<FaultyFileSystem> fs = std::make_shared<FaultyFileSystem>();

  std::unique_ptr<KestImpl> store(std::shared_ptr<FileSystem> f = nullptr) {
    auto k = std::make_unique<KestImpl>(f ? f : fs);
    k->init(dir.path());
    return k;
  }
  std::map<QString, Value> contents(const QString& name) {
    auto k = store(posixFileSystem());
    auto box = k->openBoxNow<Value>(name);
    std::map<QString, Value> out;
    for (const Key& key : box->keys()) out[key.toString()] = *box->getValue(key);
    return out;
  }
};

TEST_F(Faults, AWriteFailingHalfWayIsUndoneInMemoryAndOnDisk) {
  auto k = store();
  auto box = k->openBoxNow<Value>("b");
  box->putAllNow({{"a", 1}, {"b", 2}});
  const qint64 size = QFileInfo(dir.file("b.kest")).size();

  fs->failBoxWriteIn = 1;
  auto task = box->putAllValues({{"a", 100}, {"c", 3}, {"d", 4}});
  EXPECT_THROW(testing_records::awaitReady(std::move(task)), std::filesystem::filesystem_error);
  EXPECT_EQ(box->get("a"), Value(1));
  EXPECT_FALSE(box->containsKey("c"));
  EXPECT_EQ(QFileInfo(dir.file("b.kest")).size(), size);

  // A later, shorter batch must not leave the failed batch's frames behind it.
  box->putNow("e", 5);
  box->closeNow();
  const std::map<QString, Value> expected = {{"a", 1}, {"b", 2}, {"e", 5}};
  EXPECT_EQ(contents("b"), expected);
}

TEST_F(Faults, ACompactionFailingBeforeItsRenameKeepsEverything) {
  LogSink old = setStoreLogSink([](const QString&) {});
  auto k = store();
  auto box = k->openBoxNow<Value>("b");
  for (int i = 0; i < 10; ++i) box->putNow(i, i);
  for (int i = 0; i < 5; ++i) box->putNow(i, -i);
  fs->failCompactionWrite = true;
  EXPECT_THROW(box->compactNow(), std::filesystem::filesystem_error);
  EXPECT_FALSE(QFileInfo::exists(dir.file("b.kestc")));
  EXPECT_EQ(box->keystore().deletedEntries(), 5);
  fs->failCompactionWrite = false;
  box->putNow(42, "after");
  // The failure left the box free to compact again.
  const qint64 before = QFileInfo(dir.file("b.kest")).size();
  box->compactNow();
  EXPECT_LT(QFileInfo(dir.file("b.kest")).size(), before);
  EXPECT_EQ(box->keystore().deletedEntries(), 0);
  box->closeNow();
  setStoreLogSink(old);
  auto c = contents("b");
  EXPECT_EQ(c.size(), 11u);
  EXPECT_EQ(c["0"], Value(0));
  EXPECT_EQ(c["4"], Value(-4));
  EXPECT_EQ(c["42"], Value("after"));
}

TEST_F(Faults, AFailedRenameLeavesTheBoxUsableAndItsCompactionRetryable) {
  auto k = store();
  auto box = k->openBoxNow<Value>("b");
  for (int i = 0; i < 10; ++i) box->putNow(i, i);
  for (int i = 0; i < 5; ++i) box->putNow(i, -i);
  const QByteArray before = [&] {
    QFile f(dir.file("b.kest"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  fs->failRename = true;
  EXPECT_THROW(box->compactNow(), std::filesystem::filesystem_error);
  QFile f(dir.file("b.kest"));
  f.open(QIODevice::ReadOnly);
  EXPECT_EQ(f.readAll(), before);
  box->putNow(99, "written after the failed rename");
  fs->failRename = false;
  box->compactNow();
  EXPECT_EQ(box->keystore().deletedEntries(), 0);
  box->closeNow();
  auto c = contents("b");
  EXPECT_EQ(c.size(), 11u);
  EXPECT_EQ(c["99"], Value("written after the failed rename"));
}

TEST_F(Faults, ACompactionFailureAfterASuccessfulWriteIsOnlyLogged) {
  QStringList lines;
  LogSink old = setStoreLogSink([&](const QString& l) { lines << l; });
  auto k = store();
  auto box = k->openBoxNow<Value>("b");
  for (int i = 0; i < 100; ++i) box->putNow(i, i);
  fs->failRename = true;
  for (int i = 0; i < 61; ++i) EXPECT_NO_THROW(box->putNow(i, -i));
  setStoreLogSink(old);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.last().startsWith("Could not compact box \"b\""));
  fs->failRename = false;
  box->closeNow();
  auto c = contents("b");
  EXPECT_EQ(c.size(), 100u);
  EXPECT_EQ(c["60"], Value(-60));
}

TEST_F(Faults, ACrashAfterTheRenameLeavesTheCompactedBox) {
  auto k = store(posixFileSystem());
  auto box = k->openBoxNow<Value>("b");
  box->putAllNow({{"x", 1}, {"y", 2}});
  box->putNow("x", 10);
  box->compactNow();
  // The process dies here: the lock file stays behind, nothing else happens.
  QFile::copy(dir.file("b.kest"), dir.file("saved.kest"));
  box->closeNow();
  QFile::remove(dir.file("b.kest"));
  QFile::rename(dir.file("saved.kest"), dir.file("b.kest"));
  QFile(dir.file("b.lock")).open(QIODevice::WriteOnly);
  const std::map<QString, Value> expected = {{"x", 10}, {"y", 2}};
  EXPECT_EQ(contents("b"), expected);
}

// Compactions that follow writes: one that fails is only logged, keeps what it did not
// get rid of counted, and the next one runs and shrinks the file.
TEST_F(Faults, AfterAFailedCompactionTheNextOneRuns) {
  for (const bool atRename : {false, true}) {
    SCOPED_TRACE(atRename ? "rename fails" : "compaction write fails");
    QStringList lines;
    LogSink old = setStoreLogSink([&](const QString& l) { lines << l; });
    QFile::remove(dir.file("b.kest"));
    auto k = store();
    auto box = k->openBoxNow<Value>("b");
    for (int i = 0; i < 100; ++i) box->putNow(i, i);
    const qint64 live = QFileInfo(dir.file("b.kest")).size();  // all frames of one size
    (atRename ? fs->failRename : fs->failCompactionWrite) = true;
    for (int i = 0; i < 61; ++i) box->putNow(i, -i);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("Could not compact box \"b\""));
    EXPECT_EQ(box->keystore().deletedEntries(), 61);
    fs->failRename = fs->failCompactionWrite = false;
    box->putNow(61, -61);  // due again: this one runs
    setStoreLogSink(old);
    EXPECT_EQ(lines.size(), 1);
    EXPECT_EQ(box->keystore().deletedEntries(), 0);
    EXPECT_EQ(QFileInfo(dir.file("b.kest")).size(), live);
    box->closeNow();
    auto c = contents("b");
    EXPECT_EQ(c.size(), 100u);
    EXPECT_EQ(c["61"], Value(-61));
    EXPECT_EQ(c["62"], Value(62));
  }
}

// A batch reaches the disk whole before it counts as written: where it starts in the
// lock file, made durable, then its data with the first length marked unfinished, made
// durable, then the length, made durable again; then the lock file says no batch is
// under way. Before the first batch the folder is synced, so that a crash that can
// leave a batch in part also leaves the lock file that says so. A compaction first
// makes durable that no batch is under way, so that no start kept for the old file is
// read against the new one, and its rename is made durable by syncing the folder.
TEST_F(Faults, ABatchIsDurableBeforeItIsAcknowledgedAndARenameIsSynced) {
  auto k = store();
  auto box = k->openBoxNow<Value>("b");
  fs->ops.clear();
  box->putAllNow({{"a", 1}, {"b", 2}});
  const int64_t size = QFileInfo(dir.file("b.kest")).size();
  EXPECT_EQ(fs->ops, (QStringList{"sync folder", "lock: batch at 0", "sync b.lock",
                                  QStringLiteral("write %1 at 0 marked unfinished").arg(size), "sync b.kest",
                                  "write 4 at 0", "sync b.kest", "lock: no batch"}));
  fs->ops.clear();
  box->putNow("c", 3);
  EXPECT_EQ(fs->ops.mid(0, 3), (QStringList{QStringLiteral("lock: batch at %1").arg(size), "sync b.lock",
                                           QStringLiteral("write %1 at %2 marked unfinished")
                                               .arg(QFileInfo(dir.file("b.kest")).size() - size)
                                               .arg(size)}));

  for (int i = 0; i < 3; ++i) box->putNow("a", i);
  fs->ops.clear();
  box->compactNow();
  const qsizetype rename = fs->ops.indexOf("rename b.kestc b.kest");
  ASSERT_GE(rename, 3) << fs->ops.join(", ").toStdString();
  EXPECT_EQ(fs->ops.mid(rename - 3, 3), (QStringList{"sync b.kestc", "lock: no batch", "sync b.lock"}));
  ASSERT_GT(fs->ops.size(), rename + 1);
  EXPECT_EQ(fs->ops[rename + 1], "sync folder");
  box->closeNow();
}

// A copy kept of a damaged box is whole under its name before the oldest copy goes; one
// that cannot be written leaves the box file and every earlier copy as they were, and
// nothing of itself.
TEST_F(Faults, AnOlderCopyGoesOnlyOnceANewerOneIsWhole) {
  LogSink old = setStoreLogSink([](const QString&) {});
  {
    auto k = store();
    auto box = k->openBoxNow<Value>("b");
    box->putNow(1, "a");
    box->putNow(2, "b");
    box->putNow(3, "c");
  }
  const QStringList earlier{"b.kest.damaged", "b.kest.damaged-2", "b.kest.damaged-3"};
  for (const QString& name : earlier) {
    QFile f(dir.file(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(name.toUtf8());
  }
  QByteArray bytes = [&] {
    QFile f(dir.file("b.kest"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  bytes[bytes.size() / 3 + 10] = char(bytes[bytes.size() / 3 + 10] ^ 0x40);  // the second frame's value
  {
    QFile f(dir.file("b.kest"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  auto copies = [&] { return QDir(dir.path()).entryList({"b.kest.damaged*"}, QDir::Files, QDir::Name); };

  fs->failCopyWrite = true;
  EXPECT_THROW(store()->openBoxNow<Value>("b"), std::filesystem::filesystem_error);
  EXPECT_EQ(copies(), earlier);
  QFile file(dir.file("b.kest"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), bytes);

  fs->failCopyWrite = false;
  fs->ops.clear();
  auto k = store();
  auto box = k->openBoxNow<Value>("b");
  EXPECT_EQ(box->keys(), (std::vector<Key>{1, 3}));
  EXPECT_EQ(copies(), (QStringList{"b.kest.damaged-2", "b.kest.damaged-3", "b.kest.damaged-4"}));
  const qsizetype renamed = fs->ops.indexOf("rename b.kest.damaged.part b.kest.damaged-4");
  ASSERT_GE(renamed, 1) << fs->ops.join(", ").toStdString();
  EXPECT_EQ(fs->ops[renamed - 1], "sync b.kest.damaged.part");
  EXPECT_EQ(fs->ops.mid(renamed + 1, 2), (QStringList{"sync folder", "remove b.kest.damaged"}));
  setStoreLogSink(old);
}

// A handle that fails to close still lets go of the lock: the box opens again.
TEST_F(Faults, AFailingCloseStillReleasesTheLock) {
  auto k = store();
  auto box = k->openBoxNow<Value>("b");
  box->putNow(1, "kept");
  fs->failClose = true;
  EXPECT_THROW(box->closeNow(), std::filesystem::filesystem_error);
  fs->failClose = false;
  EXPECT_FALSE(QFileInfo::exists(dir.file("b.lock")));
  EXPECT_EQ(k->openBoxNow<Value>("b")->get(1), Value("kept"));
}

}  // namespace
