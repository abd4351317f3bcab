#pragma once
// The recordings page of the home: the recording under way, the scheduled ones and the
// finished ones, as one list. Finished recordings play on the full player page and are
// deleted after a confirmation. Everything comes from the recorder's state.
#include <QObject>

#include <QCoroTask>

#include "core/l10n/app_localizations.h"
#include "core/providers/recorder.h"
#include "features/ui/row_list_model.h"
#include "features/ui/watched_screen_state.h"

namespace oskelu::features {

class RecordingsState : public ui::WatchedScreenState {
  Q_OBJECT
  Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)

 public:
  explicit RecordingsState(ui::ScreenServices* services, QObject* parent = nullptr);

  QObject* rowsObject() { return &rows_; }
  ui::RowListModel& rows() { return rows_; }

  // "<channel> • dd/MM HH:mm • <length> • <MiB>MB", the size read from the disk now.
  static QString finishedSubtitle(const core::Recording& r, const l10n::AppLocalizations& texts);

  Q_INVOKABLE void stop();
  // `index` counts within its own list (scheduled or finished).
  Q_INVOKABLE void cancelSchedule(int index) { _cancelSchedule(index); }
  Q_INVOKABLE void play(int index) { _play(index); }
  Q_INVOKABLE void confirmDelete(int index) { _confirmDelete(index); }
  QCoro::Task<void> _cancelSchedule(int index);
  QCoro::Task<void> _play(int index);
  QCoro::Task<void> _confirmDelete(int index);

 private:
  void refresh() override;

  core::RecorderState state_;
  // kind: "active", "header", "scheduled", "hint" or "recording"; item: index within its list.
  ui::RowListModel rows_{{"kind", "title", "subtitle", "item"}};
};

}  // namespace oskelu::features
