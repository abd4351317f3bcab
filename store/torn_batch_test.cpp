// After a crash only the batch that was under way is cut without a word: its writer
// keeps where it starts in the lock file, which a crash leaves behind and a clean
// let-go removes. Anything else that would drop frames that verify is damage: the user
// is told and the file as it was is kept. Copies kept of one box are bounded.
//
// The crashes are kills of the writer inside this process: from the kill on, nothing
// more reaches any file (CrashingFileSystem), as when the process is gone.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <cstdio>

#include "store/frame_format.h"
#include "store/kest.h"
#include "store/kest_aes_cipher.h"
#include "store/store_log.h"
#include "store/store_test_support.h"
#include "testing/temp_dir.h"

using namespace oskelu::store;

// Named: the store's tests are compiled together, and others have helpers of these names.
namespace torn_batch {

using testing_records::CrashingFileSystem;

QString valueOf(int i) { return QStringLiteral("channel %1 of the list").arg(i); }

std::vector<std::pair<Key, Value>> entries(int from, int n) {
  std::vector<std::pair<Key, Value>> out;
  for (int i = from; i < from + n; ++i) out.emplace_back(i, valueOf(i));
  return out;
}

// The lock file's record, made here from the format as documented.
QByteArray lockRecord(quint64 start) {
  QByteArray r(format::kLockRecordSize, '\0');
  auto* p = reinterpret_cast<uchar*>(r.data());
  qToLittleEndian<quint32>(format::kLockMagic, p);
  qToLittleEndian<quint64>(start, p + format::kLockMagicSize);
  const int checked = format::kLockMagicSize + format::kLockStartSize;
  qToLittleEndian<quint32>(quint32(crc32(0, p, uInt(checked))), p + checked);
  return r;
}

std::vector<int> frameStarts(const QByteArray& bytes, int end) {
  std::vector<int> starts;
  for (int p = 0; p + 4 <= end; p += int(qFromLittleEndian<quint32>(bytes.constData() + p))) starts.push_back(p);
  return starts;
}

using testing_records::Notice;
using testing_records::noticeName;

struct AfterACrash : ::testing::TestWithParam<bool> {
  static constexpr int kEntries = 5000, kBatches = 10, kBatch = kEntries / kBatches;
  testing_support::TempDir dir{testing_support::TempDir::inMemoryBase()};
  LogSink quietLog = setStoreLogSink([](const QString&) {});
  ~AfterACrash() override { setStoreLogSink(quietLog); }

  std::shared_ptr<KestCipher> cipher() const {
    return GetParam() ? std::make_shared<KestAesCipher>(QByteArray(32, 'k')) : nullptr;
  }
  const char* boxKind() const { return GetParam() ? "encrypted" : "plain"; }
  QByteArray read(const QString& name) const {
    QFile f(dir.file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void write(const QString& name, const QByteArray& bytes) const {
    QFile f(dir.file(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  QStringList copies(const QString& box = QStringLiteral("b")) const {
    return QDir(dir.path()).entryList({box + QStringLiteral(".kest.*")}, QDir::Files, QDir::Name);
  }
  void clear() const {
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) QFile::remove(dir.file(name));
  }

  struct Opened {
    int acknowledged = 0, unacknowledged = 0;
    Notice notice = Notice::None;
    QString copy;  // file name, or empty
  };
  // Opens the box as the program does (its key vouched for), checks every entry, and
  // that what was kept is whole on disk: the next opening is a normal one.
  Opened open(const QString& name = QStringLiteral("b")) const {
    Opened out;
    {
      KestImpl k;
      k.init(dir.path());
      auto box = k.openBoxNow<Value>(name, cipher(), true);
      for (const Key& key : box->keys()) {
        EXPECT_EQ(box->get(key), Value(valueOf(int(key.intKey()))));
        ++(key.intKey() < kEntries ? out.acknowledged : out.unacknowledged);
      }
      out.notice = testing_records::noticeOf(*box);
      out.copy = QFileInfo(box->backend().damagedCopy()).fileName();
    }
    KestImpl k;
    k.init(dir.path());
    auto again = k.openBoxNow<Value>(name, cipher(), true);
    EXPECT_FALSE(again->recoveredFromDamage());
    EXPECT_FALSE(again->lossToTell());
    EXPECT_TRUE(again->backend().damagedCopy().isEmpty());
    EXPECT_EQ(again->length(), out.acknowledged + out.unacknowledged);
    return out;
  }
};

// How the writer of the acknowledged batches was stopped.
enum class Stop {
  InsideABatch,    // killed while an eleventh batch was being written
  BetweenBatches,  // killed after the tenth was acknowledged
  OlderVersion,    // let go, then an empty lock file as an older version's crash leaves it
};

TEST_P(AfterACrash, OnlyTheBatchUnderWayIsCutWithoutANotice) {
  // 0xFF over the length of these frames; each is the first of its batch.
  const int first = 0, middle = kEntries / 2, lastBatch = kEntries - kBatch, none = -1;
  struct Case {
    QString name;
    Stop stop;
    int64_t reaching;  // InsideABatch: bytes of the eleventh batch in the file (-1: all)
    int erased;        // frame whose length is erased, or none
    int startMovedBy;  // bytes added to the batch start kept in the lock file
    int acknowledged, unacknowledged;
    Notice notice;
    QString copy;
  };
  std::vector<Case> cases = {
      {"the batch under way, whole but for its length", Stop::InsideABatch, -1, none, 0, kEntries, 0, Notice::None,
       "b.kest.cut"},
      {"the batch under way, a part of it", Stop::InsideABatch, 15000, none, 0, kEntries, 0, Notice::None, "b.kest.cut"},
      {"the batch under way, its first frame and one byte", Stop::InsideABatch, 0, none, 0, kEntries, 0, Notice::None,
       "b.kest.cut"},
      {"the batch under way, its first length alone", Stop::InsideABatch, format::kLengthFieldSize, none, 0, kEntries, 0,
       Notice::None, ""},
  };
  // Anywhere else, with or without a batch under way, erased bytes are damage; where
  // only a length was hit, nothing is lost.
  for (const Stop stop : {Stop::InsideABatch, Stop::BetweenBatches})
    for (const auto& [where, frame] : {std::pair{"at offset 0", first}, std::pair{"in the middle", middle},
                                       std::pair{"at the last acknowledged batch", lastBatch}})
      cases.push_back({QStringLiteral("0xFF %1, %2").arg(QString::fromLatin1(where),
                                                         stop == Stop::InsideABatch ? "a batch under way"
                                                                                    : "no batch under way"),
                       stop, -1, frame, 0, kEntries, 0, Notice::NothingLost, "b.kest.damaged"});
  // Not where the batch started: damage, which keeps every frame that verifies.
  cases.push_back({"the kept start inside the batch's first frame", Stop::InsideABatch, -1, none, 7, kEntries, kBatch,
                   Notice::NothingLost, "b.kest.damaged"});
  // An older version's lock file says nothing of where a batch started: the shape of a
  // torn batch is cut without a notice, as that version did, but its copy is kept among
  // the numbered ones, never replaced by a later cut.
  cases.push_back({"0xFF in the middle, an older version's empty lock file", Stop::OlderVersion, -1, middle, 0, middle,
                   0, Notice::None, "b.kest.damaged"});
  QString table;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    clear();
    int64_t ackEnd = 0;
    {
      auto fs = std::make_shared<CrashingFileSystem>();
      KestImpl k(fs);
      k.init(dir.path());
      auto box = k.openBoxNow<Value>("b", cipher(), true);
      for (int b = 0; b < kBatches; ++b) box->putAllNow(entries(b * kBatch, kBatch));
      ackEnd = QFileInfo(dir.file("b.kest")).size();
      if (c.stop == Stop::InsideABatch) {
        // The batch's first frame is as long as the last one written: values of as many
        // digits.
        const QByteArray written = read("b.kest");
        const int firstFrame = int(qFromLittleEndian<quint32>(written.constData() + frameStarts(written, int(ackEnd)).back()));
        fs->killAtWrite(".kest", 1, c.reaching == 0 ? firstFrame + 1 : c.reaching);
        EXPECT_THROW(box->putAllNow(entries(kEntries, kBatch)), std::filesystem::filesystem_error);
        EXPECT_EQ(read("b.lock"), lockRecord(quint64(ackEnd))) << "where the batch under way starts";
      } else {
        fs->killNow();
      }
    }
    if (c.stop == Stop::BetweenBatches) {
      EXPECT_EQ(read("b.lock"), lockRecord(format::kNoBatchUnderWay)) << "no batch under way";
    }
    if (c.stop == Stop::OlderVersion) write("b.lock", QByteArray());
    if (c.startMovedBy != 0) write("b.lock", lockRecord(quint64(ackEnd + c.startMovedBy)));
    QByteArray bytes = read("b.kest");
    if (c.erased != none) bytes.replace(frameStarts(bytes, int(ackEnd))[size_t(c.erased)], 4, QByteArray(4, char(0xFF)));
    write("b.kest", bytes);

    const Opened got = open();
    EXPECT_EQ(got.acknowledged, c.acknowledged);
    EXPECT_EQ(got.unacknowledged, c.unacknowledged);
    EXPECT_EQ(got.notice, c.notice) << noticeName(got.notice);
    EXPECT_EQ(got.copy, c.copy);
    EXPECT_EQ(copies(), got.copy.isEmpty() ? QStringList() : QStringList{got.copy});
    // The copy is the file as it was, every frame that verified in it.
    if (!got.copy.isEmpty()) {
      EXPECT_EQ(read(got.copy), bytes);
    }

    QStringList cut;
    if (const int lost = kEntries - got.acknowledged) cut << QStringLiteral("%1 acknowledged entries").arg(lost);
    if (c.stop == Stop::InsideABatch && got.unacknowledged == 0)
      cut << QStringLiteral("the batch under way (%1 bytes)").arg(bytes.size() - ackEnd);
    table += QStringLiteral("| %1 | %2 | %3 | %4 | %5 |\n")
                 .arg(c.name, QString::fromLatin1(boxKind()),
                      cut.isEmpty() ? QStringLiteral("nothing") : cut.join(QStringLiteral(" and ")),
                      QString::fromLatin1(noticeName(got.notice)),
                      got.copy.isEmpty() ? QStringLiteral("none") : got.copy);
  }
  std::printf("Cuts after a crash, %s box of %d entries in %d acknowledged batches:\n"
              "| case | box | cut | notice | copy kept |\n%s",
              boxKind(), kEntries, kBatches, qPrintable(table));
}

// Each crash inside an empty box's first batch (a first channel list being saved) is
// that batch cut without a notice, and its copies do not pile up.
TEST_P(AfterACrash, RepeatedCrashesInAFirstBatchLeaveNoNoticeAndOneCopy) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    auto fs = std::make_shared<CrashingFileSystem>();
    KestImpl k(fs);
    k.init(dir.path());
    auto box = k.openBoxNow<Value>("b", cipher(), true);
    EXPECT_EQ(box->length(), 0);
    EXPECT_FALSE(box->lossToTell());
    EXPECT_FALSE(box->recoveredFromDamage());
    EXPECT_EQ(copies(), round == 0 ? QStringList() : QStringList{"b.kest.cut"});
    fs->killAtWrite(".kest", 1, 40000 + 3000 * round);
    EXPECT_THROW(box->putAllNow(entries(0, 2000)), std::filesystem::filesystem_error);
  }
  const Opened got = open();
  EXPECT_EQ(got.acknowledged, 0);
  EXPECT_EQ(got.notice, Notice::None);
  EXPECT_EQ(copies(), QStringList{"b.kest.cut"});
}

// Each box keeps where its own batch starts: a batch under way in one says nothing of
// the other, whose batch at the very same place was acknowledged.
TEST_P(AfterACrash, EachBoxKeepsItsOwnBatchStart) {
  int64_t ackEnd = 0;
  {
    auto fs = std::make_shared<CrashingFileSystem>();
    KestImpl k(fs);
    k.init(dir.path());
    auto a = k.openBoxNow<Value>("a", cipher(), true);
    auto b = k.openBoxNow<Value>("b", cipher(), true);
    for (int i = 0; i < kBatches; ++i) {
      a->putAllNow(entries(i * kBatch, kBatch));
      b->putAllNow(entries(i * kBatch, kBatch));
    }
    ackEnd = QFileInfo(dir.file("a.kest")).size();
    b->putAllNow(entries(kEntries, kBatch));
    fs->killAtWrite("a.kest", 1);
    EXPECT_THROW(a->putAllNow(entries(kEntries, kBatch)), std::filesystem::filesystem_error);
  }
  // b's last batch starts where a's batch under way does; its first length erased.
  QByteArray bytes = read("b.kest");
  ASSERT_EQ(bytes.size(), QFileInfo(dir.file("a.kest")).size());
  bytes.replace(int(ackEnd), 4, QByteArray(4, char(0xFF)));
  write("b.kest", bytes);

  const Opened a = open("a");
  EXPECT_EQ(a.acknowledged, kEntries);
  EXPECT_EQ(a.unacknowledged, 0);
  EXPECT_EQ(a.notice, Notice::None);
  const Opened b = open("b");
  EXPECT_EQ(b.acknowledged, kEntries);
  EXPECT_EQ(b.unacknowledged, kBatch) << "only its length was lost";
  EXPECT_EQ(b.notice, Notice::NothingLost);
  EXPECT_EQ(b.copy, "b.kest.damaged");
}

// Copies of one damaged box: the newest few, numbered in the order they were made,
// each the file as it was when it was made.
TEST_P(AfterACrash, CopiesOfOneBoxAreTheNewestFew) {
  {
    KestImpl k;
    k.init(dir.path());
    auto box = k.openBoxNow<Value>("b", cipher(), true);
    for (int b = 0; b < kBatches; ++b) box->putAllNow(entries(b * kBatch, kBatch));
  }
  std::map<QString, QByteArray> made;
  for (int round = 1; round <= 6; ++round) {
    SCOPED_TRACE(round);
    QByteArray bytes = read("b.kest");
    const std::vector<int> starts = frameStarts(bytes, int(bytes.size()));
    const int at = starts[starts.size() / 2] + 6;  // in a middle frame's key
    bytes[at] = char(bytes[at] ^ 0x20);
    write("b.kest", bytes);
    const Opened got = open();
    EXPECT_EQ(got.notice, Notice::EntriesLost);
    const QString name = round == 1 ? QStringLiteral("b.kest.damaged") : QStringLiteral("b.kest.damaged-%1").arg(round);
    EXPECT_EQ(got.copy, name);
    made[name] = bytes;
    QStringList expected;
    for (int n = std::max(1, round - 2); n <= round; ++n)
      expected << (n == 1 ? QStringLiteral("b.kest.damaged") : QStringLiteral("b.kest.damaged-%1").arg(n));
    expected.sort();
    EXPECT_EQ(copies(), expected);
    for (const QString& kept : copies()) EXPECT_EQ(read(kept), made[kept]) << kept.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Boxes, AfterACrash, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "Encrypted" : "Plain");
});

}  // namespace torn_batch
