// The main window's close waits for what must end first, within a budget; the host's own
// filter, installed before, sees the close only when it may go through.
#include "app/quit_guard.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QWindow>

#include <condition_variable>
#include <mutex>

#include "core/state/one_shot.h"
#include "core/state/preferences.h"
#include "store/kest.h"
#include "store/store_test_support.h"
#include "testing/held_open.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace oskelu::app {
namespace {

using testing_support::runTask;
using testing_support::waitUntil;

// Stands in for the host, which ends the program when the close reaches it; `atClose`
// runs then, as the program would end.
struct HostFilter : QObject {
  int closes = 0;
  std::function<void()> atClose;
  explicit HostFilter(QWindow* w) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Close) {
      ++closes;
      if (atClose) atClose();
    }
    return false;
  }
};

// A disk whose box writes wait, once held, until they are let go.
class SlowDisk : public store::testing_records::ForwardingFileSystem {
 public:
  std::unique_ptr<store::RandomAccessFile> open(const QString& path, store::OpenMode mode) override {
    return std::make_unique<File>(real->open(path, mode), gate_);
  }
  void hold() {
    std::lock_guard lock(gate_->m);
    gate_->held = true;
  }
  void release() {
    {
      std::lock_guard lock(gate_->m);
      gate_->held = false;
    }
    gate_->cv.notify_all();
  }
  bool holding() const {
    std::lock_guard lock(gate_->m);
    return gate_->waiting > 0;
  }

 private:
  struct Gate {
    mutable std::mutex m;
    std::condition_variable cv;
    bool held = false;
    int waiting = 0;
  };
  class File : public store::testing_records::ForwardingFile {
   public:
    File(std::unique_ptr<store::RandomAccessFile> f, std::shared_ptr<Gate> g)
        : ForwardingFile(std::move(f)), gate_(std::move(g)) {}
    void write(const void* d, size_t n) override {
      {
        std::unique_lock lock(gate_->m);
        ++gate_->waiting;
        gate_->cv.wait(lock, [&] { return !gate_->held; });
        --gate_->waiting;
      }
      ForwardingFile::write(d, n);
    }

   private:
    std::shared_ptr<Gate> gate_;
  };
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

// A preferences store and a box on a disk that holds their writes, with the guard the
// program puts on its window: it waits for the writes.
struct SlowWrites {
  testing_support::TempDir dir;
  std::shared_ptr<SlowDisk> disk = std::make_shared<SlowDisk>();
  store::KestImpl kest{disk};
  std::shared_ptr<state::Preferences> prefs = state::Preferences::openIn(dir.path());
  testing_support::HeldOpen prefsDisk{dir.file("preferences.json.tmp")};
  std::shared_ptr<store::Box<QString>> box;

  SlowWrites() {
    kest.init(dir.path());
    box = runTask(kest.openBox<QString>("notes"));
  }
  ~SlowWrites() {
    prefsDisk.release();
    disk->release();
    runTask(prefs->flush());  // before the folder goes
  }
  std::unique_ptr<QuitGuard> guard(QWindow& window, int budgetMs) {
    return std::make_unique<QuitGuard>(
        &window, [this] { return writesPending(prefs.get(), &kest); }, [this] { return writesDone(prefs, &kest); },
        budgetMs);
  }
};

QCoro::Task<void> until(state::OneShot done, int* started) {
  ++*started;
  co_await done.wait();
}

TEST(QuitGuardTest, TheCloseWaitsForTheWorkWithTheWindowHiddenThenGoesThrough) {
  QWindow window;
  window.show();
  HostFilter host(&window);
  state::OneShot done;
  int started = 0;
  QuitGuard guard(&window, [] { return true; }, [&] { return until(done, &started); }, 600'000);
  window.close();
  EXPECT_EQ(started, 1);
  EXPECT_EQ(host.closes, 0) << "held from the host";
  EXPECT_FALSE(window.isVisible()) << "gone from the screen at once";
  EXPECT_TRUE(guard.holding());
  window.close();  // closing again waits as well, starting nothing new
  EXPECT_EQ(started, 1);
  EXPECT_EQ(host.closes, 0);
  done.finish();
  ASSERT_TRUE(waitUntil([&] { return host.closes == 1; }));
  EXPECT_FALSE(guard.holding());
}

TEST(QuitGuardTest, WorkThatOutlastsTheBudgetNoLongerHoldsTheClose) {
  QWindow window;
  window.show();
  HostFilter host(&window);
  state::OneShot never;
  int started = 0;
  QuitGuard guard(&window, [] { return true; }, [&] { return until(never, &started); }, 50);
  window.close();
  EXPECT_EQ(host.closes, 0);
  ASSERT_TRUE(waitUntil([&] { return host.closes == 1; }));
  never.finish();  // late: nothing more happens
  QCoreApplication::processEvents();
  EXPECT_EQ(host.closes, 1);
}

TEST(QuitGuardTest, NothingDueLetsTheCloseThroughAtOnce) {
  QWindow window;
  window.show();
  HostFilter host(&window);
  int started = 0;
  QuitGuard guard(&window, [] { return false; }, [&] { return until(state::OneShot(), &started); });
  window.close();
  EXPECT_EQ(host.closes, 1);
  EXPECT_EQ(started, 0);
}

// A change waits behind one the disk holds, and a box write waits on the disk, when the
// window closes: the close goes through once both changes and the box write are in their
// files.
TEST(QuitGuardTest, TheCloseWaitsForEveryWriteAskedBeforeIt) {
  SlowWrites w;
  ASSERT_TRUE(w.prefsDisk.valid());
  auto first = w.prefs->setString("first", QStringLiteral("hidden"));
  ASSERT_TRUE(waitUntil([&] { return w.prefsDisk.holding(); }));
  auto second = w.prefs->setString("second", QStringLiteral("moved"));
  w.disk->hold();
  bool boxWritten = false;
  auto put = [](std::shared_ptr<store::Box<QString>> box, bool* written) -> QCoro::Task<void> {
    co_await box->put(QStringLiteral("k"), QStringLiteral("v"));
    *written = true;
  }(w.box, &boxWritten);
  ASSERT_TRUE(waitUntil([&] { return w.disk->holding(); }));

  QWindow window;
  window.show();
  HostFilter host(&window);
  std::optional<QString> firstAtEnd, secondAtEnd;
  bool boxAtEnd = false;
  host.atClose = [&] {
    auto stored = state::Preferences::openIn(w.dir.path());
    firstAtEnd = stored->getString("first");
    secondAtEnd = stored->getString("second");
    boxAtEnd = boxWritten;
  };
  auto guard = w.guard(window, 600'000);
  window.close();
  EXPECT_EQ(host.closes, 0) << "closed with the writes still to come";
  EXPECT_FALSE(window.isVisible());
  w.prefsDisk.release();
  ASSERT_TRUE(waitUntil([&] { return !w.prefs->writing(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(host.closes, 0) << "closed with the box write still on the disk";
  w.disk->release();
  ASSERT_TRUE(waitUntil([&] { return host.closes == 1; }));
  EXPECT_EQ(firstAtEnd, QStringLiteral("hidden"));
  EXPECT_EQ(secondAtEnd, QStringLiteral("moved"));
  EXPECT_TRUE(boxAtEnd);
  EXPECT_FALSE(writesPending(w.prefs.get(), &w.kest));
}

// A disk that never gives the write back holds the quit for the budget, not for ever.
TEST(QuitGuardTest, AWriteStuckOnTheDiskHoldsTheCloseOnlyForTheBudget) {
  SlowWrites w;
  ASSERT_TRUE(w.prefsDisk.valid());
  auto stuck = w.prefs->setString("first", QStringLiteral("1"));
  ASSERT_TRUE(waitUntil([&] { return w.prefsDisk.holding(); }));
  QWindow window;
  window.show();
  HostFilter host(&window);
  auto guard = w.guard(window, 100);
  window.close();
  EXPECT_EQ(host.closes, 0);
  ASSERT_TRUE(waitUntil([&] { return host.closes == 1; }));
  EXPECT_TRUE(w.prefsDisk.holding()) << "the close waited for the disk after all";
}

}  // namespace
}  // namespace oskelu::app
