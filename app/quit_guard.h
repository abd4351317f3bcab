#pragma once
// Holds the main window's close while work must end before the program does: a running
// recording ends as a stop ends it, so that its clip is kept and listed, and every write
// asked for before the quit reaches its file. The window hides at once; it closes (and
// the program ends) when the work is done or the budget is spent. Installed after the
// host's own filter on the window, it sees the close first. Every way out (the window's
// close, a held Back, a stop by signal) comes through the close.
//
// The wait is not a loop of its own: the close is held and the program's loop runs on,
// so a write that reports back on this thread does so as at any other time.
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace oskelu::state {
class Preferences;
}
namespace oskelu::store {
class KestImpl;
}

namespace oskelu::app {

// The writes of the preferences and of the boxes (either may be absent): whether any is
// queued or under way, and a task that completes once none is, those that the awaited
// ones lead to included.
bool writesPending(const state::Preferences* prefs, const store::KestImpl* kest);
QCoro::Task<void> writesDone(std::shared_ptr<state::Preferences> prefs, store::KestImpl* kest);

class QuitGuard : public QObject {
 public:
  // Long enough to judge and list a recording and to write what was asked; a clip whose
  // judging outlasts it is judged at the next start, and a write that outlasts it is cut
  // off with the old file kept whole.
  static constexpr int kBudgetMs = 5000;

  // `due`: whether `finish` has anything to do now.
  QuitGuard(QWindow* window, std::function<bool()> due, std::function<QCoro::Task<void>()> finish,
            int budgetMs = kBudgetMs, QObject* parent = nullptr);

  // The close was held and has not gone through yet.
  bool holding() const { return holding_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void closeNow();

  QPointer<QWindow> window_;
  std::function<bool()> due_;
  std::function<QCoro::Task<void>()> finish_;
  int budgetMs_;
  bool holding_ = false;
  bool passing_ = false;
};

}  // namespace oskelu::app
