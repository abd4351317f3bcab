/*
 * Builds the guide's rows of programmes over a fixed window of time, places them along x, and runs
 * the dialog for a chosen programme. refresh gathers the inputs, buildRows turns them into rows on
 * a worker, and rebuild swaps the result in, updates the row model and then emits changed.
 * rowCells and cellAt clip programmes by the same rule, so what is drawn and what a click finds
 * agree, and the index they give is the one _showProgram takes. GuideGridRows holds just a count
 * and reads its channels from the state, so the count has to follow each swap of the rows.
 */
#include "features/guide/guide_grid_state.h"

#include <QHash>
#include <QPointer>

#include <algorithm>

#include "core/providers/channel_notifier.h"
#include "core/providers/channel_sort.h"
#include "core/providers/epg_providers.h"
#include "core/providers/favorite_order.h"
#include "core/providers/group_keys.h"
#include "core/providers/group_views.h"
#include "core/providers/library_inputs.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/recorder.h"
#include "core/providers/reminders.h"
#include "core/services/worker.h"
#include "core/services/xtream_service.h"
#include "core/state/clock.h"
#include "features/guide/guide_clock.h"
#include "features/player/open_player.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;

// The window's bounds are set before refresh, which copies them into the inputs for the worker.
GuideGridState::GuideGridState(ui::ScreenServices* services, QObject* parent)
    : WatchedScreenState(services, parent), clock_(watcher_.ref().read(state::clockProvider)) {
  // Fixed for the page's life: the grid does not slide while it is open.
  windowStart_ = floorHalfHour(now().addSecs(-2 * 3600));
  windowStartMs_ = windowStart_.toMSecsSinceEpoch();
  windowEndMs_ = windowEnd().toMSecsSinceEpoch();
  refresh();
}

QDateTime GuideGridState::now() const { return QDateTime::fromMSecsSinceEpoch(clock_->nowMs()); }

// Rounds down on the local wall clock: opened at 14:20, the window starts from 12:20, which
// becomes 12:00; 12:45 would become 12:30.
QDateTime GuideGridState::floorHalfHour(const QDateTime& t) {
  const QDateTime local = t.toLocalTime();
  const QTime time = local.time();
  return QDateTime(local.date(), QTime(time.hour(), time.minute() < 30 ? 0 : 30));
}

qreal GuideGridState::xOf(const QDateTime& t) const { return xOfMs(t.toMSecsSinceEpoch()); }

// The labels step by elapsed half hours from the window's start: 12:00, 12:30, 13:00 and so on.
QStringList GuideGridState::headerLabels() const {
  QStringList labels;
  for (int i = 0; i < kHeaderLabels; ++i) labels << clockText(windowStart_.addSecs(i * 30 * 60));
  return labels;
}

// Uses the time taken at the last refresh, not the running clock, so the line agrees with the
// cells' live and ended flags. With a window from 12:00 and 240 px an hour, 14:20 gives 560; -1
// means the present is outside the window or exactly at its start.
qreal GuideGridState::nowX() const { return now_ > windowStart_ && now_ < windowEnd() ? xOf(now_) : -1; }

void GuideGridState::refresh() {
  now_ = now();
  nowMs_ = now_.toMSecsSinceEpoch();
  // Only cheap shares of the inputs are taken here; grouping, sorting and matching a large
  // library's channels to the guide happen on a worker.
  // The home's order: its groups (hidden ones left out, adult ones last, the saved order
  // applied), and in each group the channels as the chosen sort puts them.
  Inputs in{watcher_.watchShared(epgDataProvider), watcher_.watch(liveGroupsProvider),
            watcher_.watchShared(activeChannelsInput), watcher_.watch(channelSortProvider),
            watcher_.watch(favoriteOrderProvider), windowStartMs_, windowEndMs_};
  // The number marks this as the newest request. If request 5 starts while 4 is still building, 4
  // finds generation_ at 5 when it returns and is dropped, whichever finishes first.
  rebuild(++generation_, std::move(in));
}

// Runs off the state's thread, so it works from its argument alone and touches no member.
GuideGridState::Built GuideGridState::buildRows(const Inputs& in) {
  // Each group as the home sorts it, each row with its programmes in the window.
  const ChannelsByGroup byGroup = indexByGroup(*in.channels);
  // The rows keep pointers found in this window, so the two are returned, swapped and let go
  // together.
  Built built{{}, std::make_shared<const GuideWindow>(in.guide, in.windowStartMs, in.windowEndMs)};
  for (const QString& key : in.groupKeys) {
    if (key == kFavoritesGroupKey) continue;
    const auto group = byGroup.find(key);
    // A group key without channels gives no rows, and neither does a channel without a guide id or
    // one the guide window does not know.
    if (group == byGroup.end()) continue;
    for (const auto& c : applySortOrder(group->second, in.order, in.favoriteOrder)) {
      const std::optional<QStringView> guideId = c->epgChannelIdView();
      if (!guideId) continue;
      if (const GuideWindow::Channel* guide = built.window->find(*guideId)) built.rows.push_back(Row{c, guide});
    }
  }
  return built;
}

QCoro::Task<void> GuideGridState::rebuild(quint64 generation, Inputs in) {
  // The state can be destroyed while the worker runs, so this pointer is tested before any member
  // is read after the wait.
  QPointer<GuideGridState> self(this);
  // Named, not a temporary in the co_await expression: GCC 12 destroys such temporaries twice.
  auto building = inWorker(&GuideGridState::buildRows, std::move(in));
  Built built = co_await building;
  if (!self || generation != generation_) {
    letGoInWorker(std::move(built));
    co_return;
  }
  // Nothing suspends from here to the signal. The new rows must be in place before rows_.rebuilt,
  // because views answer its signals by reading channels back through grid_.
  std::swap(grid_, built.rows);
  std::swap(window_, built.window);
  letGoInWorker(std::move(built));  // the previous rows and guide
  rows_.rebuilt(int(grid_.size()));
  ++revision_;
  Q_EMIT changed();
}

// Hands a large library's rows and guide to a worker, as rebuild does with the ones it replaces.
GuideGridState::~GuideGridState() { letGoInWorker(std::move(grid_), std::move(window_)); }

// Gives the cells reaching into [fromX, toX). With a window of 12:00 to 20:00, 11:00 to 13:00 is
// clipped to x 0, width 240, and 19:30 to 22:00 to x 1800, width 120. A programme without length
// still gets kMinCellWidth.
std::vector<GuideGridState::Cell> GuideGridState::rowCells(int row, qreal fromX, qreal toX) const {
  std::vector<Cell> out;
  if (row < 0 || row >= int(grid_.size())) return out;
  const auto& list = programmes(row);
  for (int i = 0; i < int(list.size()); ++i) {
    const EpgProgram& p = *list[size_t(i)];
    const qint64 start = p.start.toMSecsSinceEpoch(), end = p.end.toMSecsSinceEpoch();
    const qreal left = xOfMs(std::max(start, windowStartMs_));
    if (left >= toX) break;  // by start: the rest lie further right
    const qreal width = std::max<qreal>(kMinCellWidth, xOfMs(std::min(end, windowEndMs_)) - left);
    if (left + width <= fromX) continue;
    // The index counts the row's whole programme list, including those skipped here. A programme
    // starting exactly now is not yet live; one ending exactly now has ended.
    out.push_back(Cell{i, left, width, p.title(), nowMs_ > start && nowMs_ < end, end <= nowMs_});
  }
  return out;
}

// Returns -1 for a bad row or a gap between programmes.
int GuideGridState::cellAt(int row, qreal x) const {
  if (row < 0 || row >= int(grid_.size())) return -1;
  const auto& list = programmes(row);
  int found = -1;  // the last one under x: a later start draws over an earlier one
  for (int i = 0; i < int(list.size()); ++i) {
    const qint64 start = list[size_t(i)]->start.toMSecsSinceEpoch(), end = list[size_t(i)]->end.toMSecsSinceEpoch();
    const qreal left = xOfMs(std::max(start, windowStartMs_));
    if (left > x) break;
    // The left edge belongs to the cell, the right one does not: an 8 px cell at 840 takes 840 up
    // to but not including 848. The loop goes on after a hit, so where a widened short cell
    // overlaps the next, the later one wins.
    if (x < left + std::max<qreal>(kMinCellWidth, xOfMs(std::min(end, windowEndMs_)) - left)) found = i;
  }
  return found;
}

QCoro::Task<void> GuideGridState::_showProgram(int row, int index) {
  QPointer<ui::ScreenServices> services = services_;
  if (!services || row < 0 || row >= int(grid_.size()) || index < 0 || index >= int(programmes(row).size()))
    co_return;
  state::Ref ref = services->ref();
  // Copies, because a rebuild may replace the rows while the dialog is open and the same row and
  // index would then mean another programme. After the dialog only locals are used, so the state
  // itself may be gone by then.
  const Channel channel = *grid_[size_t(row)].channel;
  const EpgProgram programme = *programmes(row)[size_t(index)];
  const QDateTime t = now();
  const std::optional<Channel> catchup = buildCatchupChannel(ref.read(playlistsProvider), channel, programme, t);
  auto texts = services->texts();
  // What the dialog offers is read once, as it opens.
  QVariantList actions;
  // The id is what the dialog's answer is compared with below, so the two sets of strings must
  // stay the same.
  auto add = [&](const QString& id, const QString& text, const QString& icon, bool alert = false) {
    actions << QVariantMap{{"id", id}, {"text", text}, {"icon", icon}, {"alert", alert}};
  };
  if (catchup) add(QStringLiteral("watchFromStart"), texts->watchFromStart(), QStringLiteral("replay"));
  if (programme.isLive(t)) add(QStringLiteral("watch"), texts->watch(), QStringLiteral("play_arrow"));
  if (programme.start > t) {
    // One id serves both directions: the label tells whether choosing it adds or cancels, and the
    // notifier's toggle does either.
    const bool scheduled = ref.notifier(recorderProvider).isScheduled(channel.id(), programme.start);
    add(QStringLiteral("record"), scheduled ? texts->cancelRecording() : texts->recordAction(),
        QStringLiteral("fiber_manual_record"), true);
    const bool reminded = ref.notifier(remindersProvider).isSet(channel.id(), programme.start);
    add(QStringLiteral("remind"), reminded ? texts->removeReminder() : texts->remind(),
        reminded ? QStringLiteral("alarm_off") : QStringLiteral("alarm_add"));
  }
  // The info line reads like "Title • 14:00–15:00", in local time.
  QVariantMap props{{"title", programme.title()},
                    {"info", channel.title() + QStringLiteral(" • ") + clockText(programme.start) + QChar(0x2013) +
                                 clockText(programme.end)},
                    {"description", programme.description().value_or(QString())},
                    {"closeText", texts->closeLabel()},
                    {"actions", actions}};
  QString dialog = QStringLiteral("ProgramDialog");
  const QVariant answer = co_await services->dialogs().open(std::move(dialog), std::move(props));
  // The services may have gone while the dialog was open. An answer matching no id, such as an
  // empty one, falls through and does nothing.
  if (!services) co_return;
  const QString chosen = answer.toString();
  // Every argument is a named value: GCC 12 destroys temporaries of a co_await expression twice.
  try {
    if (chosen == QLatin1String("watchFromStart") && catchup) {
      Channel item = *catchup;
      QPointer<ui::ScreenServices> target = services;
      co_await guardAndOpenPlayer(std::move(target), std::move(item), false);
    } else if (chosen == QLatin1String("watch")) {
      Channel item = channel;
      QPointer<ui::ScreenServices> target = services;
      co_await guardAndOpenPlayer(std::move(target), std::move(item), true);
    } else if (chosen == QLatin1String("record")) {
      ScheduledRecording schedule{channel.id(), channel.title(), programme.title(), programme.start, programme.end};
      co_await ref.notifier(recorderProvider).toggleSchedule(std::move(schedule));
    } else if (chosen == QLatin1String("remind")) {
      ProgramReminder reminder{channel.id(), channel.title(), programme.title(), programme.start};
      co_await ref.notifier(remindersProvider).toggle(std::move(reminder));
    }
  } catch (const std::exception& e) {
    // Checked again, since the awaited action may have outlasted the services.
    if (services) services->snackBar().show(QString::fromUtf8(e.what()), ui::SnackBarQueue::Failure);
  }
}

QVariantMap GuideGridRows::row(int i) const {
  if (i < 0 || i >= count_) return {};
  const Channel& c = grid_.channel(i);
  return {{"channelId", c.id()}, {"title", c.title()}, {"logo", c.logo().value_or(QString())}};
}

// Bounded by count_, the number of rows views have been told of, so rebuilt has to keep it equal
// to the state's rows.
QVariant GuideGridRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count_) return {};
  const Channel& c = grid_.channel(index.row());
  switch (role) {
    case Qt::UserRole + 1: return c.id();
    case Qt::UserRole + 2: return c.title();
    case Qt::UserRole + 3: return c.logo().value_or(QString());
    default: return {};
  }
}

// The numbers must match the cases in data; the names are the same keys row() uses.
QHash<int, QByteArray> GuideGridRows::roleNames() const {
  return {{Qt::UserRole + 1, "channelId"}, {Qt::UserRole + 2, "title"}, {Qt::UserRole + 3, "logo"}};
}

void GuideGridRows::rebuilt(int count) {
  // With an unchanged count the rows may still hold other channels, so all are reported as changed
  // without a reset. From zero to zero nothing is emitted, as there is no last row to name.
  if (count == count_) {
    if (count > 0) Q_EMIT dataChanged(index(0), index(count - 1));
    return;
  }
  beginResetModel();
  count_ = count;
  endResetModel();
  Q_EMIT countChanged();
}

}  // namespace oskelu::features

#include "moc_guide_grid_state.cpp"
