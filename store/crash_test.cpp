// A writer killed at random moments: every batch it acknowledged is there after
// reopening, and no batch is ever there in part.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "store/kest.h"
#include "store/kest_aes_cipher.h"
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

// The highest batch number reported before the pipe closed.
long long lastAcknowledged(int fd, long long previous) {
  QByteArray all;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) all.append(buf, n);
  long long last = previous;
  for (const QByteArray& line : all.split('\n'))
    if (!line.isEmpty()) last = std::max(last, line.toLongLong());
  return last;
}

}  // namespace

TEST(Crash, AKilledWriterLeavesEveryAcknowledgedBatchWholeAndNoBatchInPart) {
  testing_support::TempDir dir;
  std::mt19937 random(20261214);  // fixed: the same kill moments on every run
  std::uniform_int_distribution<int> delayUs(0, 120000);
  const auto key = QByteArray::fromHex(kKeyHex);
  long long held = 0;  // batch number the box holds
  int midway = 0;      // kills that left a batch unacknowledged but written
  for (int round = 0; round < 200; ++round) {
    Child child = spawn(dir.path());
    ::usleep(useconds_t(delayUs(random)));
    ::kill(child.pid, SIGKILL);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;
    const long long acknowledged = lastAcknowledged(child.out, held);
    ::close(child.out);

    KestImpl kest;
    kest.init(dir.path());
    auto box = kest.openBoxNow<Value>("crash", std::make_shared<KestAesCipher>(key));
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
  }
  RecordProperty("batches", int(held));
  RecordProperty("unacknowledged_but_whole", midway);
  EXPECT_GT(held, 20) << "the writer hardly ever got a batch written: the kills prove little";
}
