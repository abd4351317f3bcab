/*
 * Parks a coroutine for each open dialog and wakes it when the answer comes in. open() records the
 * request under a fresh id, announces it and then awaits that id; answer() stores the value,
 * signals it and resumes the waiting step. Destruction dismisses what is still open, so no step
 * stays suspended.
 */
#include "features/ui/dialog_requests.h"


namespace oskelu::ui {

// Resumes the asking step inside answer(), so the answer is acted on before the
// dialog's click handler returns.
struct DialogRequests::Answer {
  DialogRequests* requests;
  int id;
  // The answer may already be there when a handler of requested() replied at once; the step then
  // goes on without suspending.
  bool await_ready() const { return requests->results_.count(id) > 0; }
  void await_suspend(std::coroutine_handle<> h) { requests->waiting_[id] = h; }
  QVariant await_resume() {
    auto it = requests->results_.find(id);
    QVariant value = it->second;
    requests->results_.erase(it);
    return value;
  }
};

DialogRequests::DialogRequests(QObject* parent) : QObject(parent) {}

DialogRequests::~DialogRequests() { dismissAll(); }

void DialogRequests::dismissAll() {
  while (!pending_.empty()) answer(pending_.begin()->first, {});
}

QCoro::Task<QVariant> DialogRequests::open(QString dialog, QVariantMap props) {
  const int id = nextId_++;
  pending_[id] = Pending{dialog, props};
  Q_EMIT openCountChanged();
  Q_EMIT requested(id, dialog, props);
  co_return co_await Answer{this, id};
}

void DialogRequests::answer(int id, const QVariant& value) {
  if (!pending_.erase(id)) return;
  results_[id] = value;
  Q_EMIT openCountChanged();
  Q_EMIT answered(id, value);
  if (auto it = waiting_.find(id); it != waiting_.end()) {
    auto h = it->second;
    // Removed before resuming, because the resumed step may open another dialog and change this
    // map.
    waiting_.erase(it);
    h.resume();
  }
}

QVariantMap confirmProps(const QString& title, const QString& body, const QString& confirm, const QString& cancel,
                         bool destructive) {
  return {{QStringLiteral("title"), title},
          {QStringLiteral("body"), body},
          {QStringLiteral("confirm"), confirm},
          {QStringLiteral("cancel"), cancel},
          {QStringLiteral("destructive"), destructive}};
}

}  // namespace oskelu::ui

#include "moc_dialog_requests.cpp"
