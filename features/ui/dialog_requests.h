#pragma once
// Modal dialogs asked for by state classes and answered by the window's dialog host:
// open() names the dialog and its arguments and finishes with the answer.
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoroTask>

#include <coroutine>
#include <map>

namespace oskelu::ui {

class DialogRequests : public QObject {
  Q_OBJECT
  Q_PROPERTY(int openCount READ openCount NOTIFY openCountChanged)

 public:
  explicit DialogRequests(QObject* parent = nullptr);
  ~DialogRequests() override;

  // Finishes with the dialog's answer; an invalid QVariant when it was dismissed or the
  // host went away.
  QCoro::Task<QVariant> open(QString dialog, QVariantMap props = {});

  int openCount() const { return int(pending_.size()); }
  // The id, name and arguments of the most recent open dialog (tests answer it).
  int lastId() const { return pending_.empty() ? 0 : pending_.rbegin()->first; }
  QString lastDialog() const { return pending_.empty() ? QString() : pending_.rbegin()->second.name; }
  QVariantMap lastProps() const { return pending_.empty() ? QVariantMap() : pending_.rbegin()->second.props; }

  Q_INVOKABLE void answer(int id, const QVariant& value);
  // Answers every open dialog with "dismissed".
  void dismissAll();

 Q_SIGNALS:
  void requested(int id, const QString& dialog, const QVariantMap& props);
  void answered(int id, const QVariant& value);
  void openCountChanged();

 private:
  struct Pending {
    QString name;
    QVariantMap props;
  };
  std::map<int, Pending> pending_;
  struct Answer;
  std::map<int, QVariant> results_;  // answered, not yet taken by the waiting step
  std::map<int, std::coroutine_handle<>> waiting_;
  int nextId_ = 1;
};

// The arguments of the ConfirmDialog: a title, a text and two buttons; a destructive
// confirmation is drawn in the error colour. It answers true on confirm.
QVariantMap confirmProps(const QString& title, const QString& body, const QString& confirm, const QString& cancel,
                         bool destructive = false);

}  // namespace oskelu::ui
