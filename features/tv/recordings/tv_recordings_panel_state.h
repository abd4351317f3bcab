#pragma once
// The recordings section of the ten-foot home: the recording under way and the scheduled
// ones as one line each, above the finished recordings, walked with Up and Down. OK plays
// the highlighted one full screen, Right deletes it after a confirmation, Left or Back
// leave towards the sidebar. Everything comes from the recorder's state.
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "core/providers/recorder.h"
#include "core/state/state_watcher.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::tv {

class TvRecordingsPanelState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* services READ servicesObject WRITE setServicesObject NOTIFY changed)
  // "Recording: <title>", "" when none runs.
  Q_PROPERTY(QString activeLine READ activeLine NOTIFY changed)
  // "<n> scheduled — <title> dd/MM HH:mm • ...", "" when none is scheduled.
  Q_PROPERTY(QString scheduledLine READ scheduledLine NOTIFY changed)
  // The finished recordings: {title, subtitle}.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(int focusedRow READ focusedRow NOTIFY changed)

 public:
  explicit TvRecordingsPanelState(QObject* parent = nullptr);
  TvRecordingsPanelState(ui::ScreenServices* services, QObject* parent = nullptr);
  ~TvRecordingsPanelState() override;

  QObject* servicesObject() const;
  void setServicesObject(QObject* services);

  QString activeLine() const;
  QString scheduledLine() const;
  QVariantList rows() const;
  int focusedRow() const { return focusedRow_; }
  // "<channel> • dd/MM HH:mm • <minutes>min", or the seconds of one under a minute.
  QString subtitleOf(const core::Recording& r) const;

  // Key-downs act; true when the panel took the key.
  Q_INVOKABLE bool key(int qtKey, bool isPress, bool isAutoRepeat);
  Q_INVOKABLE void play(int row);
  Q_INVOKABLE void confirmDelete(int row) { _confirmDelete(row); }
  QCoro::Task<void> _confirmDelete(int row);

 Q_SIGNALS:
  void changed();
  // Leave the panel towards the sidebar.
  void exitRequested();

 private:
  void refresh();

  QPointer<ui::ScreenServices> services_;
  std::unique_ptr<state::StateWatcher> watcher_;
  core::RecorderState state_;
  int focusedRow_ = 0;
};

}  // namespace oskelu::tv
