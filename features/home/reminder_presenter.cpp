/*
 * Moves a fired reminder out of the shared provider into its own fields and shows it as one
 * message. The listener and the constructor both go through take(), while dismiss(), called by the
 * timer, the view or watch(), ends the message. Each change of what is shown is announced by
 * changed().
 */
#include "features/home/reminder_presenter.h"

#include "core/providers/channel_notifier.h"
#include "core/providers/reminders.h"

namespace oskelu::features {

ReminderPresenter::ReminderPresenter(state::Ref ref, bool autoHide, QObject* parent)
    : QObject(parent), ref_(ref), autoHide_(autoHide) {
  ref_.read(core::remindersProvider);  // creates the checker
  fired_ = ref_.listen(core::firedReminderProvider, [this](const auto&, const auto& next) {
    if (next) take();
  });
  take();  // one that fired before this screen existed
}

ReminderPresenter::~ReminderPresenter() { fired_.close(); }

void ReminderPresenter::take() {
  const auto reminder = ref_.read(core::firedReminderProvider);
  if (!reminder) return;
  // This changes the very value the listener watches, which is why the listener tests for a
  // reminder first.
  ref_.set(core::firedReminderProvider, std::nullopt);
  title_ = reminder->title;
  channelName_ = reminder->channelName;
  channelId_ = reminder->channelId;
  shown_ = true;
  if (autoHide_) hide_ = ref_.read(state::clockProvider)->singleShot(kSnackMs, [this] { dismiss(); });
  Q_EMIT changed();
}

void ReminderPresenter::dismiss() {
  hide_.cancel();
  if (!shown_) return;
  shown_ = false;
  Q_EMIT changed();
}

void ReminderPresenter::watch(const QString& id) {
  // Closes the message even when the channel is no longer found.
  dismiss();
  if (const auto channel = core::channelWithId(ref_.read(core::channelsProvider), id)) Q_EMIT playRequested(*channel);
}

}  // namespace oskelu::features

#include "moc_reminder_presenter.cpp"
