#pragma once
// The all-channels programme grid: the active playlist's channels with guide data, in the
// home's order (hidden groups left out), over a fixed eight-hour window that starts at the half
// hour two hours before the page opened. A programme's dialog offers what fits its time:
// watch, watch from the start, record, remind.
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <QCoroTask>

#include <memory>
#include <vector>

#include <QAbstractListModel>

#include "core/models/channel.h"
#include "core/models/epg_program.h"
#include "core/providers/channel_sort.h"
#include "core/services/guide_window.h"
#include "features/ui/watched_screen_state.h"

namespace oskelu::state {
class Clock;
}

namespace oskelu::features {

class GuideGridState;

// The grid's channel rows, read from the grid when the list asks for one: a guide of
// tens of thousands of channels costs nothing for the rows nobody scrolls to.
class GuideGridRows : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  explicit GuideGridRows(const GuideGridState& grid) : grid_(grid) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return count_; }
  // channelId, title and logo of a row.
  QVariantMap row(int i) const;
  Q_INVOKABLE QVariantMap get(int i) const { return row(i); }
  // After the grid changed its rows: a grid of the same length keeps its scroll position.
  void rebuilt(int count);

 Q_SIGNALS:
  void countChanged();

 private:
  const GuideGridState& grid_;
  int count_ = 0;
};

class GuideGridState : public ui::WatchedScreenState {
  Q_OBJECT
  Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)
  Q_PROPERTY(QStringList headerLabels READ headerLabels CONSTANT)
  Q_PROPERTY(qreal nowX READ nowX NOTIFY changed)
  Q_PROPERTY(qreal initialX READ initialX NOTIFY changed)
  Q_PROPERTY(int contentWidth READ contentWidth CONSTANT)
  Q_PROPERTY(int rowHeight READ rowHeight CONSTANT)
  // Bumped on every rebuild: the rows ask for their cells again.
  Q_PROPERTY(int revision READ revision NOTIFY changed)
  // The rows are built on a worker: false until the first ones are in.
  Q_PROPERTY(bool ready READ ready NOTIFY changed)

 public:
  static constexpr int kWindowMinutes = 480;
  static constexpr int kPxPerMinute = 4;
  static constexpr int kContentWidth = kWindowMinutes * kPxPerMinute;
  static constexpr int kRowHeight = 52;
  static constexpr int kMinCellWidth = 8;
  static constexpr int kHeaderLabels = 16;

  GuideGridState(ui::ScreenServices* services, QObject* parent = nullptr);
  ~GuideGridState() override;

  // The half hour at or before t (local time).
  static QDateTime floorHalfHour(const QDateTime& t);
  QDateTime windowStart() const { return windowStart_; }
  QDateTime windowEnd() const { return windowStart_.addSecs(kWindowMinutes * 60); }
  // Whole minutes from the window's start, truncated toward zero, times the scale.
  qreal xOf(const QDateTime& t) const;

  QObject* rowsObject() { return &rows_; }
  GuideGridRows& rows() { return rows_; }
  const core::Channel& channel(int row) const { return *grid_[size_t(row)].channel; }
  QStringList headerLabels() const;
  qreal nowX() const;
  qreal initialX() const { return xOf(now_.addSecs(-30 * 60)); }
  int contentWidth() const { return kContentWidth; }
  int rowHeight() const { return kRowHeight; }
  int revision() const { return revision_; }
  bool ready() const { return revision_ > 0; }
  // A row's programmes in the window, by start.
  const std::vector<const core::EpgProgram*>& programmes(int row) const { return grid_[size_t(row)].guide->inWindow; }

  struct Cell {
    int index;  // in programmes(row)
    qreal x, w;
    QString title;
    bool live, ended;
  };
  // The cells of a row that reach into [fromX, toX), by start.
  std::vector<Cell> rowCells(int row, qreal fromX, qreal toX) const;
  // The cell of a row under x, or -1.
  Q_INVOKABLE int cellAt(int row, qreal x) const;
  // The dialog of one programme, and what its answer does.
  Q_INVOKABLE void showProgram(int row, int index) { _showProgram(row, index); }
  QCoro::Task<void> _showProgram(int row, int index);

 private:
  struct Row {
    std::shared_ptr<const core::Channel> channel;
    const core::GuideWindow::Channel* guide;  // in window_
  };
  // What the rows are built from, shared on the UI thread. Of a channel the worker reads
  // only what never changes in place, and the favourite mark, which is read atomically; a
  // mark flipped meanwhile starts another rebuild.
  struct Inputs {
    std::shared_ptr<const core::EpgData> guide;
    QStringList groupKeys;
    std::shared_ptr<const core::ChannelList> channels;
    core::ChannelSortOrder order;
    QStringList favoriteOrder;
    qint64 windowStartMs, windowEndMs;
  };
  struct Built {
    std::vector<Row> rows;
    std::shared_ptr<const core::GuideWindow> window;
  };
  // A worker's job: the rows in order, each with its programmes in the window.
  static Built buildRows(const Inputs& in);
  qreal xOfMs(qint64 ms) const { return qreal((ms - windowStartMs_) / 60000 * kPxPerMinute); }
  void refresh() override;
  QCoro::Task<void> rebuild(quint64 generation, Inputs in);
  QDateTime now() const;

  std::shared_ptr<state::Clock> clock_;
  QDateTime windowStart_;
  qint64 windowStartMs_ = 0, windowEndMs_ = 0;
  QDateTime now_;
  qint64 nowMs_ = 0;
  // The guide's programmes the rows read, kept while they do, whatever the provider holds next.
  std::shared_ptr<const core::GuideWindow> window_;
  std::vector<Row> grid_;
  GuideGridRows rows_{*this};
  int revision_ = 0;
  // Of the latest rebuild: an older one's rows are dropped when they come.
  quint64 generation_ = 0;
};

}  // namespace oskelu::features
