// A writer killed at random moments: every batch it acknowledged is there after
// reopening, no batch is ever there in part, the batch it was writing is cut without a
// notice, and the copies kept of the box do not pile up. The kills wait for the
// writer's own acknowledgements, so they land among its writes at any machine speed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>

#include "store/kest.h"
#include "store/kest_aes_cipher.h"
#include "store/store_log.h"
#include "testing/temp_dir.h"

using namespace oskelu::store;

namespace {

constexpr char kKeyHex[] = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr int kKeys = 2000;  // about 400 KB a batch: a kill often lands inside its write

struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child spawn(const QString& folder) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const QByteArray dir = folder.toLocal8Bit(), keys = QByteArray::number(kKeys);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::execl(OSKELU_STORE_CRASH_WRITER, "store_crash_writer", dir.constData(), kKeyHex, keys.constData(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  return Child{pid, fds[0]};
}

// What the writer reported on its pipe, read as it comes.
class Acknowledgements {
 public:
  explicit Acknowledgements(int fd, long long previous) : fd_(fd), last_(previous) {}
  long long last() const { return last_; }
  int count() const { return count_; }
  // Reads until `n` acknowledgements have come in all; false when the writer went quiet
  // for a long while (it is stuck, or died) or the pipe closed.
  bool waitFor(int n) {
    while (count_ < n) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 120000) <= 0 || !readSome()) return false;
    }
    return true;
  }
  // Everything left once the writer is dead.
  void drain() {
    while (readSome()) {
    }
  }

 private:
  bool readSome() {
    char buf[4096];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    pending_.append(buf, n);
    qsizetype end;
    while ((end = pending_.indexOf('\n')) >= 0) {
      last_ = std::max(last_, pending_.left(end).toLongLong());
      ++count_;
      pending_.remove(0, end + 1);
    }
    return true;
  }
  int fd_;
  long long last_;
  int count_ = 0;
  QByteArray pending_;
};

using Clock = std::chrono::steady_clock;

}  // namespace

TEST(Crash, AKilledWriterLeavesEveryAcknowledgedBatchWholeAndNoBatchInPart) {
  // The writer is killed, not the machine: what it wrote is in the page cache either way.
  testing_support::TempDir dir(testing_support::TempDir::inMemoryBase());
  std::mt19937 random(20261214);  // fixed: the same choices on every run
  std::uniform_int_distribution<int> acksBefore(2, 3);
  std::uniform_real_distribution<double> shareOfABatch(0.0, 1.0);
  const auto key = QByteArray::fromHex(kKeyHex);
  const LogSink log = setStoreLogSink([](const QString&) {});
  long long held = 0;  // batch number the box holds
  int midway = 0;      // kills that left a batch unacknowledged but written
  for (int round = 0; round < 200; ++round) {
    Child child = spawn(dir.path());
    // After a random number of acknowledgements, at a random point of the next batch: the
    // time the last batch took here (start-up aside) tells how far into it the kill lands.
    Acknowledgements acks(child.out, held);
    const int wanted = acksBefore(random);
    const double share = shareOfABatch(random);
    bool answered = acks.waitFor(wanted - 1);
    auto before = Clock::now();
    answered = answered && acks.waitFor(wanted);
    if (answered) std::this_thread::sleep_for((Clock::now() - before) * share);
    ::kill(child.pid, SIGKILL);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ASSERT_TRUE(answered) << "round " << round << ": the writer acknowledged no batch";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;
    acks.drain();
    const long long acknowledged = acks.last();
    ::close(child.out);

    KestImpl kest;
    kest.init(dir.path());
    auto box = kest.openBoxNow<Value>("crash", std::make_shared<KestAesCipher>(key));
    // Nothing the user was told is stored went missing: there is nothing to tell.
    EXPECT_FALSE(box->lossToTell()) << "round " << round;
    EXPECT_FALSE(box->recoveredFromDamage()) << "round " << round;
    long long now = 0;
    if (box->length() > 0) {
      ASSERT_EQ(box->length(), kKeys) << "round " << round;
      now = box->get(0)->toText().section(QLatin1Char(':'), 0, 0).toLongLong();
      for (int k = 0; k < kKeys; ++k) {
        const QString v = box->get(k)->toText();
        ASSERT_EQ(v.section(QLatin1Char(':'), 0, 0).toLongLong(), now)
            << "round " << round << ": key " << k << " holds another batch than key 0";
        ASSERT_EQ(v.section(QLatin1Char(':'), 1, 1).toInt(), k);
      }
    }
    // Every acknowledged batch is there; at most the one in flight beyond it.
    ASSERT_GE(now, acknowledged) << "round " << round;
    ASSERT_LE(now, acknowledged + 1) << "round " << round;
    if (now == acknowledged + 1) ++midway;
    held = now;
    box->closeNow();
    const QStringList copies = QDir(dir.path()).entryList({QStringLiteral("crash.kest.*")}, QDir::Files);
    ASSERT_TRUE(copies.isEmpty() || copies == QStringList{"crash.kest.cut"})
        << "round " << round << ": " << copies.join(", ").toStdString();
  }
  setStoreLogSink(log);
  RecordProperty("batches", int(held));
  RecordProperty("unacknowledged_but_whole", midway);
  EXPECT_GT(held, 20) << "the writer hardly ever got a batch written: the kills prove little";
}
