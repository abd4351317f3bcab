/*
 * Holds the state behind a TV programme guide: a fixed time window, the programmes in it, the
 * focused row and programme, and the scroll offsets. A worker cuts the guide down to the window; a
 * new guide or new channel rows end in invalidate(), which recomputes the focus frame and signals
 * the view. Keys move the focus, start playback or open the reminder and catch-up dialogs. The
 * first setInputs() places the focus and firstFrame() scrolls to it. TvGuideGridLink owns the grid
 * and fills in the hooks through which it reaches the home screen.
 */
#include "features/tv/guide/tv_guide_grid_state.h"

#include <QQmlEngine>

#include <algorithm>

#include "core/l10n/text_helpers.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/epg_providers.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/reminders.h"
#include "core/providers/tv_player.h"
#include "core/services/worker.h"
#include "core/services/xtream_service.h"
#include "features/tv/guide/tv_guide_row_painter.h"
#include "features/tv/home/tv_channel_rows.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;
using tv::KeyKind;
using tv::KeyRole;

namespace {

QString hhmm(const QDateTime& t) { return t.toString(QStringLiteral("HH:mm")); }

// The value comes back as the dialog's answer when this button is picked, so it must match the
// strings compared after the wait.
QVariantMap button(const QString& label, const QVariant& value, const QString& icon = {}, bool primary = false) {
  QVariantMap b{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
  if (!icon.isEmpty()) b.insert(QStringLiteral("icon"), icon);
  if (primary) b.insert(QStringLiteral("style"), QStringLiteral("primary"));
  return b;
}

}  // namespace

TvGuideGridState::TvGuideGridState(state::Ref ref, ui::ScreenServices* services, TvChannelRows* channels,
                                   TvGuideHooks hooks, QObject* parent)
    : QObject(parent),
      ref_(ref),
      services_(services),
      channels_(channels),
      hooks_(std::move(hooks)),
      clock_(ref.read(state::clockProvider)) {
  // The window is fixed for the grid's life.
  windowStart_ = now().addSecs(-kWindowBeforeS);
  windowEnd_ = windowStart_.addSecs(kWindowS);
  epgListener_ = ref_.listen(epgDataProvider, [this](const auto&, const auto&) { pickWindow(); });
  playerListener_ = ref_.listen(tvPlayerProvider, [this](const TvPlayerState& before, const TvPlayerState& after) {
    const auto id = [](const TvPlayerState& s) { return s.channel ? s.channel->id() : QString(); };
    if (id(before) != id(after)) invalidate();
  });
  if (channels_) {
    connect(channels_, &QAbstractItemModel::modelReset, this, &TvGuideGridState::invalidate);
    connect(channels_, &QAbstractItemModel::rowsInserted, this, &TvGuideGridState::invalidate);
    connect(channels_, &QAbstractItemModel::rowsRemoved, this, &TvGuideGridState::invalidate);
    // Another group's channels arrive in place of the rows; a playing mark alone is not news.
    connect(channels_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
              // In Qt an empty role list means that any role may have changed, so it counts as a
              // new channel.
              if (roles.isEmpty() || roles.contains(TvChannelRows::IdRole)) invalidate();
            });
  }
  // Labels and focus are published at once with no programmes; pickWindow() fills them in and
  // invalidates again when the worker is done.
  invalidate();
  pickWindow();
}

TvGuideGridState::~TvGuideGridState() {
  *alive_ = false;
  // Coroutines that wake later see the cleared flag, and the closed listeners can no longer call
  // into the object. The window goes to a worker to be released there, not on this thread.
  epgListener_.close();
  playerListener_.close();
  core::letGoInWorker(std::move(window_));
}

// Takes a number per call, so that of two overlapping picks just the later one counts: call 1
// wakes, finds the counter at 2 and drops its window. The shared flag is copied into the coroutine
// because the grid may be destroyed while it waits, and it is tested before any member is read.
QCoro::Task<void> TvGuideGridState::pickWindow() {
  const quint64 generation = ++windowGeneration_;
  std::shared_ptr<bool> alive = alive_;
  auto picking = inWorker(
      [](std::shared_ptr<const EpgData> guide, qint64 from, qint64 to) {
        return std::make_shared<const GuideWindow>(std::move(guide), from, to);
      },
      ref_.readShared(epgDataProvider), windowStart_.toMSecsSinceEpoch(), windowEnd_.toMSecsSinceEpoch());
  std::shared_ptr<const GuideWindow> picked = co_await picking;
  // Dropped when a later guide is on its way, or the grid went.
  if (*alive && generation == windowGeneration_) {
    // The swap leaves the old window in picked, so the last line releases either that or a result
    // that came too late.
    std::swap(window_, picked);
    invalidate();
  }
  letGoInWorker(std::move(picked));
}

QObject* TvGuideGridState::channelsObject() const { return channels_; }

QDateTime TvGuideGridState::now() const { return clock_->now(); }

int TvGuideGridState::rowCount() const { return channels_ ? channels_->count() : 0; }

// The focused row can lie past the end once rows have gone, or be -1 inside setInputs(). This
// clamps without writing back: focus 7 with 5 rows reads as 4. With no rows it gives 0, for which
// channelAt() returns null.
int TvGuideGridState::effectiveRow() const {
  const int n = rowCount();
  return n <= 0 ? 0 : std::clamp(focusedRow_, 0, n - 1);
}

std::shared_ptr<Channel> TvGuideGridState::channelAt(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  return channels_->at(row);
}

// The focus frame is computed before any signal goes out, so that a handler reads values that fit
// the new rows.
void TvGuideGridState::invalidate() {
  ++revision_;
  updateFocused();
  publish();
  Q_EMIT focusChanged();
}

void TvGuideGridState::publish() {
  if (QVariantList labels = timeLabels(); labels != publishedLabels_) {
    publishedLabels_ = std::move(labels);
    Q_EMIT timeLabelsChanged();
  }
  Q_EMIT changed();
}

// An absent window, a row out of range and a channel without a guide id all give the shared empty
// list. The pointers belong to the current window, which pickWindow() may replace, so a coroutine
// has to copy a programme before it waits.
const std::vector<const EpgProgram*>& TvGuideGridState::programmes(int row) const {
  static const std::vector<const EpgProgram*> none;
  if (!window_ || row < 0 || row >= rowCount()) return none;
  const std::optional<QStringView> guideId = channels_->at(row)->epgChannelIdView();
  return guideId ? window_->inWindow(*guideId) : none;
}

// Whole minutes since the window's start, on the scale.
qreal TvGuideGridState::xOf(const QDateTime& t) const {
  // Integer division drops the seconds: 90 minutes and 50 seconds count as 90, which gives 1.5
  // times kPxPerHour.
  const qint64 minutes = windowStart_.secsTo(t) / 60;
  return qreal(minutes) / 60.0 * kPxPerHour;
}

qreal TvGuideGridState::_xOffset(const EpgProgram& p) const {
  return xOf(p.start < windowStart_ ? windowStart_ : p.start);
}

// Counts only the part inside the window: with a window from 12:00, a programme from 11:30 to
// 12:45 is 45 minutes wide, 0.75 of kPxPerHour. Zero minutes still give a width of 1.
qreal TvGuideGridState::_progWidth(const EpgProgram& p) const {
  const QDateTime s = p.start < windowStart_ ? windowStart_ : p.start;
  const QDateTime e = p.end > windowEnd_ ? windowEnd_ : p.end;
  // A programme that ends before it starts counts as no time at all.
  const qint64 minutes = std::max<qint64>(0, s.secsTo(e) / 60);
  return std::max(1.0, qreal(minutes) / 60.0 * kPxPerHour);
}

int TvGuideGridState::_nearestProg(const std::vector<const EpgProgram*>& list) const {
  const QDateTime t = now();
  // Relies on the list running in order of start. At 20:10, with programmes from 19:00 to 20:00
  // and 20:00 to 21:00, it picks index 1; in a gap it picks the next to come, and after the last
  // one has ended, the last.
  for (size_t i = 0; i < list.size(); ++i)
    if ((list[i]->start < t && t < list[i]->end) || list[i]->start > t) return int(i);
  return list.empty() ? 0 : int(list.size()) - 1;
}

qreal TvGuideGridState::nowX() const { return xOf(now()); }

void TvGuideGridState::_scrollToNow() {
  const qreal target = nowX() - kNowTargetOffset;
  if (target <= 0) return;
  progScroll_ = target;
  Q_EMIT progScrollChanged(false);
}

void TvGuideGridState::_scrollToRow(int row) {
  // The view keeps the list inside its ends.
  rowScroll_ = std::max(0, (row - 2) * kRowHeight);
  Q_EMIT rowScrollChanged(true);
}

void TvGuideGridState::_scrollToProg() {
  const auto& list = programmes(focusedRow_);
  if (list.empty() || focusedProg_ < 0 || focusedProg_ >= int(list.size())) return;
  const EpgProgram& p = *list[size_t(focusedProg_)];
  progScroll_ = std::clamp(_xOffset(p) + _progWidth(p) / 2 - kProgTargetOffset, 0.0, qreal(kCanvasWidth));
  Q_EMIT progScrollChanged(true);
}

QVariantList TvGuideGridState::timeLabels() const {
  QVariantList labels;
  QDateTime t = windowStart_;
  if (const int minute = t.time().minute(); minute % 30 != 0) {
    // Moves to the next half hour: 20:47:12 loses its seconds, then gains (47 / 30 + 1) * 30 - 47
    // = 13 minutes and becomes 21:00.
    t.setTime(QTime(t.time().hour(), minute));
    t = t.addSecs(qint64((minute / 30 + 1) * 30 - minute) * 60);
  }
  const QDateTime present = now();
  for (; t < windowEnd_; t = t.addSecs(1800)) {
    const bool current = t.time().hour() == present.time().hour() && t.time().minute() <= present.time().minute();
    labels << QVariantMap{{QStringLiteral("x"), xOf(t)},
                          {QStringLiteral("text"), hhmm(t)},
                          {QStringLiteral("current"), current}};
  }
  return labels;
}

QString TvGuideGridState::groupTitle() const {
  if (!services_) return groupKey_;
  auto t = services_->texts();
  return groupKey_.isEmpty() ? t->liveSection() : l10n::groupLabel(groupKey_, *t);
}

bool TvGuideGridState::empty() const { return rowCount() == 0; }

QString TvGuideGridState::emptyText() const {
  if (!services_) return {};
  auto t = services_->texts();
  return groupKey_.isEmpty() ? t->noChannels() : t->noChannelsInGroup(l10n::groupLabel(groupKey_, *t));
}

std::vector<TvGuideCell> TvGuideGridState::cellList(int row) {
  std::vector<TvGuideCell> out;
  const QDateTime t = now();
  const auto& list = programmes(row);
  out.reserve(list.size());
  for (const EpgProgram* p : list) out.push_back(cellOf(*p, t));
  return out;
}

TvGuideCell TvGuideGridState::cellOf(const EpgProgram& p, const QDateTime& t) const {
  const bool airing = p.isLive(t);
  return {_xOffset(p), _progWidth(p), p.title(), p.duration(), airing, airing ? p.progress(t) : 0.0};
}

namespace {

QVariantMap cellMap(const TvGuideCell& c) {
  return {{QStringLiteral("x"), c.x},           {QStringLiteral("w"), c.w},
          {QStringLiteral("title"), c.title},   {QStringLiteral("duration"), c.duration},
          {QStringLiteral("airing"), c.airing}, {QStringLiteral("progress"), c.progress}};
}

}  // namespace

QVariantList TvGuideGridState::cells(int row) {
  QVariantList out;
  for (const auto& c : cellList(row)) out << cellMap(c);
  return out;
}

QVariantMap TvGuideGridState::cellAt(int row, int index) {
  const auto& list = programmes(row);
  if (index < 0 || index >= int(list.size())) return {};
  return cellMap(cellOf(*list[size_t(index)], now()));
}

// Picks the badge for a programme: watch while it airs, remind before it starts, replay while its
// start lies within the channel's archive. With 3 archive days, one from 2 days ago gets a replay
// and one from 4 days ago nothing.
std::optional<std::pair<QString, QString>> TvGuideGridState::_programAction(const EpgProgram& p,
                                                                           const Channel& channel) const {
  if (!services_) return std::nullopt;
  auto texts = services_->texts();
  const QDateTime t = now();
  if (p.isLive(t)) return std::pair{QStringLiteral("play_arrow"), texts->watch()};
  if (p.start > t) return std::pair{QStringLiteral("alarm_add"), texts->remind()};
  if (channel.archiveDays() > 0 && p.start > t.addSecs(-channel.archiveDays() * 24 * 3600))
    return std::pair{QStringLiteral("replay"), texts->replay()};
  return std::nullopt;
}

void TvGuideGridState::updateFocused() {
  // Cleared first, so the early returns below leave no frame or badge of an earlier programme
  // behind.
  badge_ = {};
  focusX_ = focusW_ = 0;
  const int row = effectiveRow();
  const auto channel = channelAt(row);
  if (!channel) return;
  const auto& list = programmes(row);
  if (focusedProg_ < 0 || focusedProg_ >= int(list.size())) return;
  const EpgProgram& p = *list[size_t(focusedProg_)];
  focusX_ = _xOffset(p);
  focusW_ = _progWidth(p);
  if (const auto action = _programAction(p, *channel)) badge_ = *action;
}

void TvGuideGridState::setFocus(int row, int prog) {
  if (row == focusedRow_ && prog == focusedProg_) return;
  focusedRow_ = row;
  focusedProg_ = prog;
  updateFocused();
  Q_EMIT focusChanged();
}

void TvGuideGridState::setInputs(const QString& groupKey, std::optional<QString> revealChannelId) {
  const bool groupChanged = groupKey != groupKey_;
  const QString before = groupKey_;
  groupKey_ = groupKey;
  reveal_ = std::move(revealChannelId);
  if (groupChanged) publish();
  // The first call only places the focus; firstFrame() does the scrolling and reports the channel.
  // A revealed channel missing from the rows leaves the focus as it was.
  if (!started_) {
    // The grid's start: the revealed channel's row, its first programme.
    started_ = true;
    if (reveal_ && channels_) {
      const int at = channels_->rowOf(*reveal_);
      if (at >= 0) focusedRow_ = at;
    }
    updateFocused();
    Q_EMIT focusChanged();
    return;
  }
  // Later calls move the focus only for a new, named group that has rows. With the empty key the
  // focus stays.
  if (!groupChanged || groupKey.isEmpty() || rowCount() == 0) return;
  int target = 0;
  if (reveal_ && channels_) target = std::max(0, channels_->rowOf(*reveal_));
  // -1 makes setFocus() see a change even when the old focus was also the target row and programme
  // 0; without it focusChanged would not go out for the new group's rows.
  focusedRow_ = -1;
  setFocus(target, 0);
  if (hooks_.channelFocused) hooks_.channelFocused(channelAt(target)->id());
  if (target > 0) _scrollToRow(target);
  // A new group starts at its top; the Part only scrolls for rows below the first.
  else {
    rowScroll_ = 0;
    Q_EMIT rowScrollChanged(false);
  }
}

void TvGuideGridState::firstFrame() {
  _scrollToNow();
  if (focusedRow_ > 0) _scrollToRow(focusedRow_);
  if (rowCount() > 0 && hooks_.channelFocused) hooks_.channelFocused(channelAt(effectiveRow())->id());
}

bool TvGuideGridState::key(int qtKey, bool isPress, bool isAutoRepeat) {
  return key(tv::classify(qtKey, isPress, isAutoRepeat));
}

// Returns whether the key was used up. In a grid with rows, a press of an arrow or Back counts as
// used even when nothing moves, so it does not reach other handlers; an empty grid lets keys
// through.
bool TvGuideGridState::key(const tv::TvKey& k) {
  if (k.kind == KeyKind::dropped) return true;
  if (empty()) return false;
  if (k.is(KeyRole::ok)) {
    // The chip has no hold action, so OK acts on the key-down here; on the rows it waits for the
    // release to tell a tap from a hold.
    if (chipMode_) {
      if (k.isDown()) tapSort();
      return true;
    }
    if (k.isDown()) {
      okSeen_ = true;
      longPressFired_ = false;
      okDownAt_ = clock_->monotonicMs();
    } else if (k.kind == KeyKind::repeat) {
      // A hold is noticed at a repeat event, measured on the monotonic clock so a change of the
      // wall clock cannot matter. The flag lets one hold toggle the favourite once, however long
      // it lasts.
      if (okSeen_ && !longPressFired_ && clock_->monotonicMs() - okDownAt_ > kLongOkMs) {
        longPressFired_ = true;
        _toggleFavoriteRow();
      }
    } else if (k.kind == KeyKind::up) {
      const bool fired = longPressFired_;
      const bool seen = okSeen_;
      longPressFired_ = false;
      okSeen_ = false;
      // A key-up whose key-down went elsewhere (the OK that opened the grid) does nothing.
      if (seen && !fired) _okReleased();
    }
    return true;
  }
  const bool navigation = k.isArrow() || k.is(KeyRole::back);
  if (!k.isPress()) return false;
  // Moves that leave the grid (to the preview bar, or out of the column) and Back act on
  // a key-down only: a held key stops at the grid's edge.
  const bool leaving = k.isDown();
  if (chipMode_) {
    if (k.is(KeyRole::down)) {
      chipMode_ = false;
      Q_EMIT focusChanged();
    } else if (k.is(KeyRole::up)) {
      if (leaving && hooks_.canFocusPreview && hooks_.canFocusPreview()) {
        chipMode_ = false;
        Q_EMIT focusChanged();
        if (hooks_.focusPreview) hooks_.focusPreview();
      }
    } else if (leaving && (k.is(KeyRole::left) || k.is(KeyRole::back))) {
      chipMode_ = false;
      Q_EMIT focusChanged();
      if (hooks_.exit) hooks_.exit();
    }
    return navigation;
  }
  // Rows may have gone since the last key, so the clamped row is written back before moves are
  // counted from it.
  focusedRow_ = effectiveRow();
  const int rows = rowCount();
  if (k.is(KeyRole::up)) {
    if (focusedRow_ == 0) {
      chipMode_ = true;
      Q_EMIT focusChanged();
    } else {
      moveRow(focusedRow_ - 1);
    }
  } else if (k.is(KeyRole::down)) {
    if (focusedRow_ < rows - 1) moveRow(focusedRow_ + 1);
  } else if (k.is(KeyRole::left)) {
    if (focusedProg_ <= 0) {
      if (leaving && hooks_.exit) hooks_.exit();
    } else {
      setFocus(focusedRow_, focusedProg_ - 1);
      _scrollToProg();
    }
  } else if (k.is(KeyRole::right)) {
    // Cast to int so that an empty list gives 0 - 1 = -1 below and Right does nothing; unsigned
    // arithmetic would wrap.
    const int length = int(programmes(focusedRow_).size());
    if (focusedProg_ < length - 1) {
      setFocus(focusedRow_, focusedProg_ + 1);
      _scrollToProg();
    }
  } else if (k.is(KeyRole::back)) {
    if (leaving && hooks_.exit) hooks_.exit();
  }
  return navigation;
}

void TvGuideGridState::moveRow(int row) {
  // A new row gets the programme on air or next, not the one under the old focus. The focus has to
  // be set first, since _scrollToProg() reads it.
  setFocus(row, _nearestProg(programmes(row)));
  if (auto c = channelAt(row); c && hooks_.channelFocused) hooks_.channelFocused(c->id());
  _scrollToRow(row);
  _scrollToProg();
}

void TvGuideGridState::tapSort() {
  if (hooks_.sort) hooks_.sort();
}

void TvGuideGridState::_toggleFavoriteRow() {
  const auto channel = channelAt(focusedRow_);
  if (!channel) return;
  // The stored record holds the flag: the row's copy may be stale after an earlier toggle.
  const auto stored = channelWithId(ref_.read(channelsProvider), channel->idView());
  const bool wasFavorite = (stored ? stored : channel)->isFavorite();
  ref_.notifier(channelsProvider).toggleFavorite(channel->id());
  if (!services_) return;
  auto t = services_->texts();
  services_->snackBar().show(wasFavorite ? t->removedFromFavorites() : t->addedToFavorites(),
                             ui::SnackBarQueue::Neutral, kFavoriteSnackMs);
}

QCoro::Task<void> TvGuideGridState::_okReleased() {
  const int row = focusedRow_;
  const auto shared = channelAt(row);
  if (!shared) co_return;
  const Channel channel = *shared;
  const auto& list = programmes(row);
  if (focusedProg_ >= 0 && focusedProg_ < int(list.size())) {
    const EpgProgram programme = *list[size_t(focusedProg_)];
    const QDateTime t = now();
    // Replay is tried first; a programme that has not started gets the reminder dialog; whatever
    // is left, a row without programmes included, plays live.
    if (auto catchup = buildCatchupChannel(ref_.read(playlistsProvider), channel, programme, t)) {
      co_await _showCatchupDialog(channel, programme, *catchup);
      co_return;
    }
    if (programme.start > t) {
      co_await _showReminderDialog(channel, programme);
      co_return;
    }
  }
  play(channel, true, groupKey_);
}

void TvGuideGridState::play(const Channel& channel, bool live, std::optional<QString> origin) {
  if (!hooks_.guard) return;
  state::Ref ref = ref_;
  // Holds copies and no pointer to the grid, because the guard may run it after a wait in which
  // the grid has gone. The mounted check covers the provider side.
  std::function<void()> action = [ref, channel, live, origin]() mutable {
    if (!ref.mounted()) return;
    ref.notifier(tvPlayerProvider).play(channel, TvPlayOptions{.isLive = live, .originGroup = origin});
  };
  hooks_.guard(channel.group(), std::move(action));
}

QCoro::Task<void> TvGuideGridState::_showReminderDialog(Channel channel, EpgProgram programme) {
  if (!services_) co_return;
  QPointer<ui::ScreenServices> services = services_;
  std::shared_ptr<bool> alive = alive_;
  state::Ref ref = ref_;
  auto t = services->texts();
  // Read before the dialog opens; it decides the button's label and icon and, after the toggle,
  // which message is shown.
  const bool isSet = ref.notifier(remindersProvider).isSet(channel.id(), programme.start);
  QVariantMap props{
      {QStringLiteral("title"), programme.title()},
      {QStringLiteral("body"), t->channelStartsAt(channel.title(), hhmm(programme.start))},
      {QStringLiteral("icon"), QStringLiteral("schedule")},
      {QStringLiteral("dismissible"), true},
      {QStringLiteral("focus"), 1},
      {QStringLiteral("buttons"),
       QVariantList{button(t->watchNow(), QStringLiteral("watch")),
                    button(isSet ? t->removeReminder() : t->remind(), QStringLiteral("remind"),
                           isSet ? QStringLiteral("alarm_off") : QStringLiteral("alarm_add"), true)}}};
  const QVariant answer = co_await services->dialogs().open(QStringLiteral("TvChoiceDialog"), props);
  // While the dialog was open the grid, the services or the ref may have gone, so all three are
  // checked before use. An answer that matches neither string below changes nothing.
  if (!*alive || !services || !ref.mounted()) co_return;
  if (answer.toString() == QLatin1String("watch")) {
    play(channel, true, groupKey_);
  } else if (answer.toString() == QLatin1String("remind")) {
    ProgramReminder reminder{channel.id(), channel.title(), programme.title(), programme.start};
    co_await ref.notifier(remindersProvider).toggle(reminder);
    if (!*alive || !services) co_return;
    auto texts = services->texts();
    services->snackBar().show(isSet ? texts->reminderRemoved() : texts->reminderSet(hhmm(programme.start)),
                              ui::SnackBarQueue::Neutral, kReminderSnackMs);
  }
}

QCoro::Task<void> TvGuideGridState::_showCatchupDialog(Channel channel, EpgProgram programme, Channel catchup) {
  if (!services_) co_return;
  QPointer<ui::ScreenServices> services = services_;
  std::shared_ptr<bool> alive = alive_;
  auto t = services->texts();
  QVariantMap props{
      {QStringLiteral("title"), programme.title()},
      {QStringLiteral("body"), t->catchupInfo(channel.title(), hhmm(programme.start), hhmm(programme.end))},
      {QStringLiteral("icon"), QStringLiteral("history")},
      {QStringLiteral("dismissible"), true},
      {QStringLiteral("focus"), 1},
      {QStringLiteral("buttons"),
       QVariantList{button(t->watchLive(), QStringLiteral("live")),
                    button(t->watchFromStart(), QStringLiteral("start"), QStringLiteral("replay"), true)}}};
  const QVariant answer = co_await services->dialogs().open(QStringLiteral("TvChoiceDialog"), props);
  if (!*alive || !services) co_return;
  // Live playback keeps the group it came from, while the archived programme plays as not live and
  // with no group of origin.
  if (answer.toString() == QLatin1String("live"))
    play(channel, true, groupKey_);
  else if (answer.toString() == QLatin1String("start"))
    play(catchup, false, std::nullopt);
}

TvGuideGridLink::~TvGuideGridLink() {
  // The home has to drop its pointer before the grid is deleted.
  if (home_ && grid_) home_->detachGrid(grid_);
  delete grid_;
}

void TvGuideGridLink::setHome(QObject* home) {
  auto* h = qobject_cast<TvHomeScreenState*>(home);
  // Setting the same home again keeps the grid with its focus and scroll; an object of another
  // type casts to null, which removes the grid.
  if (h == home_) return;
  if (home_ && grid_) home_->detachGrid(grid_);
  delete grid_;
  home_ = h;
  if (h) {
    auto* services = qobject_cast<ui::ScreenServices*>(h->servicesObject());
    // The hooks hold guarded pointers, so a hook called after the home has gone does nothing, and
    // canFocusPreview answers false.
    QPointer<TvHomeScreenState> self = h;
    TvGuideHooks hooks{
        .channelFocused = [self](const QString& id) { if (self) self->gridChannelFocused(id); },
        .exit = [self] { if (self) self->gridExit(); },
        .canFocusPreview = [self] { return self && self->hasChannel(); },
        .focusPreview = [self] { if (self) self->gridFocusPreview(); },
        .sort = [self] { if (self) self->showSortDialog(); },
        .guard = [services = QPointer<ui::ScreenServices>(services)](
                     std::optional<QString> group, std::function<void()> action) -> QCoro::Task<void> {
          if (services) co_await services->guardAdultContent(std::move(group), std::move(action));
        },
    };
    grid_ = new TvGuideGridState(h->watchedRef(), services, &h->channels(), std::move(hooks));
    h->attachGrid(grid_);
  }
  Q_EMIT gridChanged();
}

void registerTvGuideTypes() {
  qmlRegisterUncreatableType<TvGuideGridState>("Oskelu.Tv", 1, 0, "TvGuideGridState", "made by TvGuideGridLink");
  qmlRegisterType<TvGuideGridLink>("Oskelu.Tv", 1, 0, "TvGuideGridLink");
  qmlRegisterType<TvGuideRowPainter>("Oskelu.Tv", 1, 0, "TvGuideRowPainter");
}

}  // namespace oskelu::features

#include "moc_tv_guide_grid_state.cpp"
