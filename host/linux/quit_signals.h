#pragma once
// A stop by signal (SIGTERM, SIGINT, SIGHUP: a logout, `kill`, a shutdown) quits the
// program as closing its window does, so that a recording is ended and listed and the
// boxes let go of their lock files. The handler only writes the signal's number to one
// end of a socket pair; the event loop reads it from the other. A second signal ends the
// program at once, whatever the loop is doing.
#include <QObject>

#include <csignal>
#include <functional>

class QSocketNotifier;
class QWindow;

namespace oskelu::host {

class QuitSignals : public QObject {
 public:
  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

  // `quit` runs on the event loop at the first of the signals. One per process.
  explicit QuitSignals(std::function<void(int signal)> quit, QObject* parent = nullptr);
  // The program's quit: the main window's close, so that a signal waits for what a
  // close waits for; without a window the loop ends at once.
  static std::function<void(int signal)> closing(std::function<QWindow*()> mainWindow);
  // The signals take their default action again.
  ~QuitSignals() override;

  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  void readSignal();

  std::function<void(int)> quit_;
  QSocketNotifier* notifier_ = nullptr;
  int fds_[2] = {-1, -1};
};

}  // namespace oskelu::host
