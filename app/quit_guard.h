#pragma once
// Holds the main window's close while work must end before the program does: a running
// recording ends as a stop ends it, so that its clip is kept and listed. The window hides
// at once; it closes (and the program ends) when the work is done or the budget is spent.
// Installed after the host's own filter on the window, it sees the close first.
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <QCoroTask>

#include <functional>

namespace oskelu::app {

class QuitGuard : public QObject {
 public:
  // Long enough to judge and list a recording; a clip whose judging outlasts it is
  // judged at the next start.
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
