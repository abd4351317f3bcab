#pragma once
// The live section's guide grid on the TV home: the channels of the selected group as
// rows against a six-hour window fixed when the grid is made, driven by the remote alone.
// Up and Down move between rows, Left and Right between a row's programmes, OK plays,
// offers catch-up of an aired programme or a reminder for a coming one, a held OK toggles
// the row's channel as a favourite, and Up from the first row reaches the Sort chip.
// The view draws what this class says and scrolls where it is told; it never scrolls by
// itself.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <vector>

#include "core/models/channel.h"
#include "core/models/epg_program.h"
#include "core/services/guide_window.h"
#include "core/state/clock.h"
#include "core/state/container.h"
#include "features/tv/home/tv_home_screen_state.h"
#include "features/tv/keys/tv_keys.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::features {

class TvChannelRows;

// One programme of a row as the grid draws it: its place on the canvas and its texts.
struct TvGuideCell {
  qreal x = 0, w = 0;
  QString title, duration;
  bool airing = false;
  double progress = 0;
};

// What the home gives the grid: where focus goes when the grid is left, how a channel is
// played through the adult guard, and what the Sort chip opens.
struct TvGuideHooks {
  std::function<void(const QString& channelId)> channelFocused;
  std::function<void()> exit;
  // Empty while nothing plays: Up from the chip then does nothing.
  std::function<bool()> canFocusPreview;
  std::function<void()> focusPreview;
  std::function<void()> sort;
  std::function<QCoro::Task<void>(std::optional<QString> group, std::function<void()> action)> guard;
};

class TvGuideGridState : public QObject, public TvGridPort {
  Q_OBJECT
  Q_PROPERTY(QObject* channels READ channelsObject CONSTANT)
  Q_PROPERTY(int focusedRow READ effectiveRow NOTIFY focusChanged)
  Q_PROPERTY(int focusedProg READ focusedProg NOTIFY focusChanged)
  Q_PROPERTY(bool chipMode READ chipMode NOTIFY focusChanged)
  Q_PROPERTY(QString badgeIcon READ badgeIcon NOTIFY focusChanged)
  Q_PROPERTY(QString badgeLabel READ badgeLabel NOTIFY focusChanged)
  // The focused cell on the canvas (w 0: none), where the view draws its glow.
  Q_PROPERTY(qreal focusX READ focusX NOTIFY focusChanged)
  Q_PROPERTY(qreal focusW READ focusW NOTIFY focusChanged)
  Q_PROPERTY(qreal nowX READ nowX NOTIFY changed)
  // Told only when a label changes: the header's labels are not made again on every
  // group change.
  Q_PROPERTY(QVariantList timeLabels READ timeLabels NOTIFY timeLabelsChanged)
  Q_PROPERTY(QString groupTitle READ groupTitle NOTIFY changed)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
  Q_PROPERTY(bool empty READ empty NOTIFY changed)
  // The guide's programmes in the window are picked on a worker: false until the first are in.
  Q_PROPERTY(bool ready READ ready NOTIFY changed)
  // Bumped whenever the guide, the channels or the playing channel change: rows ask again.
  Q_PROPERTY(int revision READ revision NOTIFY changed)
  Q_PROPERTY(qreal rowScroll READ rowScroll NOTIFY rowScrollChanged)
  Q_PROPERTY(qreal progScroll READ progScroll NOTIFY progScrollChanged)

 public:
  static constexpr int kPxPerHour = 260;
  static constexpr qint64 kWindowBeforeS = 1800;
  static constexpr qint64 kWindowS = 6 * 3600;
  static constexpr int kCanvasWidth = 1430;
  static constexpr int kRowHeight = 58;
  static constexpr int kProgTargetOffset = 300;
  static constexpr int kNowTargetOffset = 200;
  static constexpr qint64 kLongOkMs = 600;
  static constexpr qint64 kFavoriteSnackMs = 1000;
  static constexpr qint64 kReminderSnackMs = 2000;

  TvGuideGridState(state::Ref ref, ui::ScreenServices* services, TvChannelRows* channels, TvGuideHooks hooks,
                   QObject* parent = nullptr);
  ~TvGuideGridState() override;

  // The home's inputs on every build; only a change of a non-empty group with channels
  // moves the focus.
  void setInputs(const QString& groupKey, std::optional<QString> revealChannelId);
  // The first frame is shown: scroll to the present time and the revealed row.
  Q_INVOKABLE void firstFrame();
  Q_INVOKABLE bool key(int qtKey, bool isPress, bool isAutoRepeat);
  bool key(const tv::TvKey& k);
  bool gridKey(const tv::TvKey& k) override { return key(k); }
  void gridInputs(const QString& groupKey, std::optional<QString> reveal) override { setInputs(groupKey, reveal); }
  // The cells of a row: x, w, title, duration, airing, progress (in row order).
  Q_INVOKABLE QVariantList cells(int row);
  std::vector<TvGuideCell> cellList(int row);
  // One cell as in cells(), or an empty map.
  Q_INVOKABLE QVariantMap cellAt(int row, int index);
  // A pointer tap on the chip.
  Q_INVOKABLE void tapSort();

  QObject* channelsObject() const;
  int focusedRow() const { return focusedRow_; }
  int effectiveRow() const;
  int focusedProg() const { return focusedProg_; }
  bool chipMode() const { return chipMode_; }
  QString badgeIcon() const { return badge_.first; }
  QString badgeLabel() const { return badge_.second; }
  qreal focusX() const { return focusX_; }
  qreal focusW() const { return focusW_; }
  qreal nowX() const;
  QVariantList timeLabels() const;
  QString groupTitle() const;
  QString emptyText() const;
  bool empty() const;
  bool ready() const { return window_ != nullptr; }
  int revision() const { return revision_; }
  qreal rowScroll() const { return rowScroll_; }
  qreal progScroll() const { return progScroll_; }

  QDateTime windowStart() const { return windowStart_; }
  QDateTime windowEnd() const { return windowEnd_; }
  int rowCount() const;
  // The programmes of a row inside the window, by start.
  const std::vector<const core::EpgProgram*>& programmes(int row) const;

  qreal _xOffset(const core::EpgProgram& p) const;
  qreal _progWidth(const core::EpgProgram& p) const;
  int _nearestProg(const std::vector<const core::EpgProgram*>& list) const;
  void _scrollToNow();
  void _scrollToRow(int row);
  void _scrollToProg();
  // The badge of a programme: icon and label, or none.
  std::optional<std::pair<QString, QString>> _programAction(const core::EpgProgram& p,
                                                            const core::Channel& channel) const;
  void _toggleFavoriteRow();
  QCoro::Task<void> _okReleased();
  QCoro::Task<void> _showReminderDialog(core::Channel channel, core::EpgProgram programme);
  QCoro::Task<void> _showCatchupDialog(core::Channel channel, core::EpgProgram programme, core::Channel catchup);

 Q_SIGNALS:
  void changed();
  void timeLabelsChanged();
  void focusChanged();
  void rowScrollChanged(bool animated);
  void progScrollChanged(bool animated);

 private:
  QDateTime now() const;
  TvGuideCell cellOf(const core::EpgProgram& p, const QDateTime& t) const;
  qreal xOf(const QDateTime& t) const;
  // The focused cell's badge and place, made once per move.
  void updateFocused();
  void invalidate();
  // Picks the guide's programmes in the window anew; the rows keep the last ones meanwhile.
  QCoro::Task<void> pickWindow();
  // Emits changed, and timeLabelsChanged when the labels differ from the last told.
  void publish();
  void setFocus(int row, int prog);
  void moveRow(int row);
  void play(const core::Channel& channel, bool live, std::optional<QString> origin);
  std::shared_ptr<core::Channel> channelAt(int row) const;

  state::Ref ref_;
  QPointer<ui::ScreenServices> services_;
  QPointer<TvChannelRows> channels_;
  TvGuideHooks hooks_;
  std::shared_ptr<state::Clock> clock_;
  state::Subscription epgListener_, playerListener_;

  QDateTime windowStart_, windowEnd_;
  QString groupKey_;
  std::optional<QString> reveal_;
  bool started_ = false;
  int focusedRow_ = 0, focusedProg_ = 0;
  bool chipMode_ = false;
  bool longPressFired_ = false;
  bool okSeen_ = false;
  qint64 okDownAt_ = 0;
  qreal rowScroll_ = 0, progScroll_ = 0;
  int revision_ = 0;
  std::pair<QString, QString> badge_;
  QVariantList publishedLabels_;
  qreal focusX_ = 0, focusW_ = 0;
  // The guide's programmes in the window, and the latest guide asked for.
  std::shared_ptr<const core::GuideWindow> window_;
  quint64 windowGeneration_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The grid view's tie to the home: made by the view with the home's state, it makes the
// grid's state, wires it to the home and attaches it while the view lives.
//
//   TvGuideGridLink { id: link; home: columns.home }   // link.grid
class TvGuideGridLink : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* home READ home WRITE setHome NOTIFY gridChanged)
  Q_PROPERTY(QObject* grid READ grid NOTIFY gridChanged)

 public:
  using QObject::QObject;
  ~TvGuideGridLink() override;
  QObject* home() const { return home_; }
  void setHome(QObject* home);
  QObject* grid() const { return grid_; }

 Q_SIGNALS:
  void gridChanged();

 private:
  QPointer<TvHomeScreenState> home_;
  QPointer<TvGuideGridState> grid_;
};

void registerTvGuideTypes();

}  // namespace oskelu::features
