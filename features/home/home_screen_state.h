#pragma once
// The phone and desktop home screen until its full design lands: it keeps the library
// loaded and lists the active playlist's channels.
#include <QObject>
#include <QStringList>

#include "core/state/container.h"
#include "features/home/library_keeper.h"
#include "features/home/reminder_presenter.h"

namespace oskelu::features {

class HomeScreenState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList channelTitles READ channelTitles NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool tv READ tv CONSTANT)
  // Boxes whose key was lost and that start-up recreated empty ("playlists", "channels"),
  // taken once from the preferences so the warning shows once.
  Q_PROPERTY(QStringList dataLossBoxes READ dataLossBoxes NOTIFY changed)
  Q_PROPERTY(QObject* reminder READ reminderObject CONSTANT)

 public:
  // tvLayout: reminders wait in a dialog instead of a snack bar that hides itself.
  explicit HomeScreenState(state::Ref ref, QObject* parent = nullptr, bool tvLayout = false);

  QStringList channelTitles() const { return keeper_.channelTitles(); }
  bool loading() const { return keeper_.loading(); }
  virtual bool tv() const { return false; }
  LibraryKeeper& keeper() { return keeper_; }
  QStringList dataLossBoxes() const { return dataLoss_; }
  ReminderPresenter* reminder() { return &reminder_; }
  QObject* reminderObject() { return &reminder_; }
  Q_INVOKABLE void dismissDataLoss();

 Q_SIGNALS:
  void changed();

 private:
  LibraryKeeper keeper_;
  ReminderPresenter reminder_;
  QStringList dataLoss_;
};

}  // namespace oskelu::features
