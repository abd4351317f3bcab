#pragma once
// The guide of one channel: what runs now and later and, on a channel with an archive,
// the past programmes still kept, which replay on a tap. Future programmes take a
// reminder. The time is taken at each rebuild; there is no timer.
#include <QObject>

#include <QCoroTask>

#include <optional>
#include <vector>

#include "core/models/channel.h"
#include "core/models/epg_program.h"
#include "features/ui/row_list_model.h"
#include "features/ui/watched_screen_state.h"

namespace oskelu::features {

class ChannelGuideState : public ui::WatchedScreenState {
  Q_OBJECT
  Q_PROPERTY(QString channelTitle READ channelTitle NOTIFY changed)
  // The channel has no guide entries at all (an empty list after the cut-off is not this).
  Q_PROPERTY(bool noData READ noData NOTIFY changed)
  Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)

 public:
  ChannelGuideState(ui::ScreenServices* services, QString channelId, QObject* parent = nullptr);

  QString channelTitle() const { return channel_ ? channel_->title() : QString(); }
  bool noData() const { return noData_; }
  QObject* rowsObject() { return &rows_; }
  ui::RowListModel& rows() { return rows_; }

  // A tap on a row: replays a past programme when it can; else nothing.
  Q_INVOKABLE void activate(int row) { _activate(row); }
  Q_INVOKABLE void toggleReminder(int row) { _toggleReminder(row); }
  Q_INVOKABLE void openGrid();
  QCoro::Task<void> _activate(int row);
  QCoro::Task<void> _toggleReminder(int row);

 private:
  void refresh() override;

  QString channelId_;
  std::optional<core::Channel> channel_;
  std::vector<core::EpgProgram> programmes_;
  std::vector<std::optional<core::Channel>> catchup_;
  bool noData_ = true;
  // button: "catchup", "remind" or "" (the row's trailing button).
  ui::RowListModel rows_{{"startText", "title", "description", "timesText", "live", "progress", "button",
                          "reminderSet"}};
};

}  // namespace oskelu::features
