/*
 * Carries a stop signal from the handler, where hardly any call is allowed, to the event loop,
 * where the quit can run. The handler reaches the socket pair through two atomics, as it has no
 * object to work with, so only one instance can be served at a time. The constructor sets these up
 * before it installs the handler, and the destructor undoes it in reverse.
 */
#include "host/linux/quit_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWindow>
#include <QtDebug>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace oskelu::host {

namespace {

std::atomic<int> writeFd{-1};
std::atomic<bool> quitting{false};

void onSignal(int signal) {
  // The first one asks for a quit; the next one, or one while nothing reads, ends now.
  const int fd = writeFd.load();
  if (quitting.exchange(true) || fd < 0) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    // The signal is blocked while its handler runs, so the raised one takes its default action on
    // return.
    return;
  }
  // write() may change errno under the code that was interrupted.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void(int)> quit, QObject* parent) : QObject(parent), quit_(std::move(quit)) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) {
    qWarning("Stops by signal end the program without quitting: no socket pair (%s)", strerror(errno));
    return;
  }
  notifier_ = new QSocketNotifier(fds_[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::readSignal);
  // Cleared so that a later instance gets its own first signal.
  quitting = false;
  writeFd = fds_[0];
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes go on.
  action.sa_flags = SA_RESTART;
  for (const int s : kSignals) ::sigaction(s, &action, nullptr);
}

std::function<void(int)> QuitSignals::closing(std::function<QWindow*()> mainWindow) {
  return [mainWindow = std::move(mainWindow)](int) {
    if (QWindow* w = mainWindow ? mainWindow() : nullptr)
      w->close();
    else
      QCoreApplication::exit(0);
  };
}

QuitSignals::~QuitSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  // Default actions return before the descriptors close, so no handler writes to a closed one.
  for (const int s : kSignals) ::sigaction(s, &action, nullptr);
  writeFd = -1;
  for (int& fd : fds_)
    if (fd >= 0) ::close(std::exchange(fd, -1));
}

void QuitSignals::readSignal() {
  unsigned char number = 0;
  if (::read(fds_[1], &number, 1) != 1) return;
  if (quit_) quit_(number);
}

}  // namespace oskelu::host
