#pragma once
// What both home screens do with programme reminders: keep the reminder check running
// while they exist, take each reminder that fires (setting the fired value back to none)
// and offer it to the user with a Watch action. The desktop snack bar goes after 10 s;
// the TV dialog stays until closed.
#include <QObject>
#include <QString>

#include "core/models/channel.h"
#include "core/state/clock.h"
#include "core/state/container.h"

namespace oskelu::features {

class ReminderPresenter : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString channelName READ channelName NOTIFY changed)

 public:
  static constexpr qint64 kSnackMs = 10'000;

  // autoHide: the desktop snack bar; off for the TV dialog.
  ReminderPresenter(state::Ref ref, bool autoHide, QObject* parent = nullptr);
  ~ReminderPresenter() override;

  bool shown() const { return shown_; }
  QString title() const { return title_; }
  QString channelName() const { return channelName_; }
  // The channel of the reminder taken last. Another may be taken while its message is
  // still up, so each message keeps the id it was made with and hands it to watch().
  QString channelId() const { return channelId_; }

  // Closes the message and asks for the channel to be played, when it is still among the
  // stored channels.
  Q_INVOKABLE void watch(const QString& channelId);
  Q_INVOKABLE void dismiss();

 Q_SIGNALS:
  void changed();
  // The screen plays it after its adult-content guard.
  void playRequested(const oskelu::core::Channel& channel);

 private:
  void take();

  state::Ref ref_;
  state::Subscription fired_;
  state::Timer hide_;
  bool autoHide_;
  bool shown_ = false;
  QString title_, channelName_, channelId_;
};

}  // namespace oskelu::features
