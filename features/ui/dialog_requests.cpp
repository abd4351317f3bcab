#include "features/ui/dialog_requests.h"

#include <QCoroSignal>
#include <QPointer>

namespace oskelu::ui {

DialogRequests::DialogRequests(QObject* parent) : QObject(parent) {}

DialogRequests::~DialogRequests() {
  // Waiting steps resume with "dismissed" and then find their page gone.
  while (!pending_.empty()) answer(pending_.begin()->first, {});
}

QCoro::Task<QVariant> DialogRequests::open(QString dialog, QVariantMap props) {
  const int id = nextId_++;
  pending_[id] = Pending{dialog, props};
  QPointer<DialogRequests> self(this);
  Q_EMIT openCountChanged();
  Q_EMIT requested(id, dialog, props);
  while (self) {
    if (auto it = results_.find(id); it != results_.end()) {
      QVariant value = it->second;
      results_.erase(it);
      co_return value;
    }
    co_await qCoro(this, &DialogRequests::answered);
  }
  co_return QVariant();
}

void DialogRequests::answer(int id, const QVariant& value) {
  if (!pending_.erase(id)) return;
  results_[id] = value;
  Q_EMIT openCountChanged();
  Q_EMIT answered(id, value);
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
