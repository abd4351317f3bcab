/*
 * Implements Avahi's poll functions with Qt objects, so that Avahi's callbacks run on the Qt event
 * loop of the creating thread. The constructor fills the function table; Avahi then creates,
 * updates and frees watches and timeouts through it. The structs are deleted at once, but their Qt
 * objects only later, because Avahi may free either from inside its own callback.
 */
#include "plugins/dnssd/avahi_qt_poll.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/time.h>

#include <algorithm>

// Avahi declares these types opaque; the poll implementation defines them.
struct AvahiWatch {
  int fd;
  // Set just before the callback runs, so that watchGetEvents can answer from inside it.
  AvahiWatchEvent happened = static_cast<AvahiWatchEvent>(0);
  AvahiWatchCallback callback;
  void* userdata;
  QSocketNotifier* read = nullptr;
  QSocketNotifier* write = nullptr;
};

struct AvahiTimeout {
  AvahiTimeoutCallback callback;
  void* userdata;
  QTimer* timer;
};

namespace oskelu::plugins::dnssd {
namespace {

// Notifiers and timers may be freed from inside their own callbacks: let the
// event loop delete them.
void retire(QObject* o) {
  if (!o) return;
  // Disconnecting first matters: the lambdas hold a pointer to a struct that is deleted right
  // after this.
  o->disconnect();
  o->deleteLater();
}

void fire(AvahiWatch* w, AvahiWatchEvent event) {
  w->happened = event;
  // The callback may free `w`: nothing touches it afterwards.
  w->callback(w, w->fd, event, w->userdata);
}

void watchUpdate(AvahiWatch* w, AvahiWatchEvent events) {
  w->read->setEnabled(events & AVAHI_WATCH_IN);
  w->write->setEnabled(events & AVAHI_WATCH_OUT);
}

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                     void* userdata) {
  auto* w = new AvahiWatch{fd, static_cast<AvahiWatchEvent>(0), callback, userdata};
  // Both notifiers always exist; watchUpdate only switches them on or off.
  w->read = new QSocketNotifier(fd, QSocketNotifier::Read);
  w->write = new QSocketNotifier(fd, QSocketNotifier::Write);
  QObject::connect(w->read, &QSocketNotifier::activated, [w] { fire(w, AVAHI_WATCH_IN); });
  QObject::connect(w->write, &QSocketNotifier::activated, [w] { fire(w, AVAHI_WATCH_OUT); });
  watchUpdate(w, events);
  return w;
}

AvahiWatchEvent watchGetEvents(AvahiWatch* w) { return w->happened; }

void watchFree(AvahiWatch* w) {
  retire(w->read);
  retire(w->write);
  delete w;
}

void timeoutUpdate(AvahiTimeout* t, const struct timeval* tv) {
  // No time means the timeout is kept but disarmed; a later update can arm it again.
  if (!tv) {
    t->timer->stop();
    return;
  }
  struct timeval now {};
  gettimeofday(&now, nullptr);
  // Avahi gives an absolute time, QTimer wants a delay. Due at 10.25 s with the clock at 9.75 s
  // gives 1000 - 500 = 500 ms; a time already past becomes 0.
  const long long ms = (static_cast<long long>(tv->tv_sec) - now.tv_sec) * 1000 +
                       (static_cast<long long>(tv->tv_usec) - now.tv_usec) / 1000;
  t->timer->start(static_cast<int>(std::max(0LL, ms)));
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* tv, AvahiTimeoutCallback callback,
                         void* userdata) {
  auto* t = new AvahiTimeout{callback, userdata, new QTimer()};
  t->timer->setSingleShot(true);
  QObject::connect(t->timer, &QTimer::timeout, [t] { t->callback(t, t->userdata); });
  timeoutUpdate(t, tv);
  return t;
}

void timeoutFree(AvahiTimeout* t) {
  retire(t->timer);
  delete t;
}

}  // namespace

AvahiQtPoll::AvahiQtPoll() {
  api_.userdata = this;
  api_.watch_new = watchNew;
  api_.watch_update = watchUpdate;
  api_.watch_get_events = watchGetEvents;
  api_.watch_free = watchFree;
  api_.timeout_new = timeoutNew;
  api_.timeout_update = timeoutUpdate;
  api_.timeout_free = timeoutFree;
}

}  // namespace oskelu::plugins::dnssd
