#pragma once
// The TV home screen until its full design lands: it keeps the library loaded and lists
// the active playlist's channels in the ten-foot layout.
#include <QObject>
#include <QStringList>

#include "core/state/container.h"
#include "features/home/library_keeper.h"
#include "features/home/reminder_presenter.h"

namespace oskelu::features {

class TvHomeScreenState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList channelTitles READ channelTitles NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool tv READ tv CONSTANT)
  Q_PROPERTY(QStringList dataLossBoxes READ dataLossBoxes NOTIFY changed)
  Q_PROPERTY(QObject* reminder READ reminderObject CONSTANT)

 public:
  explicit TvHomeScreenState(state::Ref ref, QObject* parent = nullptr);

  QStringList channelTitles() const { return keeper_.channelTitles(); }
  bool loading() const { return keeper_.loading(); }
  bool tv() const { return true; }
  QStringList dataLossBoxes() const { return dataLoss_; }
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
