/*
 * Builds the programme rows of one channel from the channel list, the guide data, the reminders
 * and the playlists, and acts on taps by row number. refresh() watches all four and refills the
 * programmes, their replay channels and the rows together, so one index fits all three. The tap
 * handlers check that index and act on the stored entries, not on the row's texts. A saved
 * reminder shows once the watched list changes and the rows are rebuilt.
 */
#include "features/guide/channel_guide_state.h"

#include <algorithm>

#include "core/providers/channel_notifier.h"
#include "core/providers/epg_providers.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/reminders.h"
#include "core/services/xtream_service.h"
#include "core/state/clock.h"
#include "features/guide/guide_clock.h"
#include "features/player/open_player.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;

ChannelGuideState::ChannelGuideState(ui::ScreenServices* services, QString channelId, QObject* parent)
    : WatchedScreenState(services, parent), channelId_(std::move(channelId)) {
  refresh();
}

void ChannelGuideState::refresh() {
  state::Ref& ref = watcher_.ref();
  // One reading of the clock serves the whole rebuild, so the cut-off, live marks and buttons
  // agree with each other.
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(ref.read(state::clockProvider)->nowMs());
  channel_.reset();
  if (const auto c = channelWithId(watcher_.watch(channelsProvider), channelId_)) channel_ = *c;
  const EpgData& guide = watcher_.watch(epgDataProvider);
  const auto& reminders = watcher_.watch(remindersProvider);
  const PlaylistList& playlists = watcher_.watch(playlistsProvider);
  programmes_.clear();
  catchup_.clear();
  noData_ = true;
  if (channel_ && channel_->epgChannelId()) {
    if (auto it = guide.find(*channel_->epgChannelId()); it != guide.end() && !it->second.empty()) {
      noData_ = false;
      // With 3 archive days at 14:00, the cut-off is 14:00 three days earlier; without an archive
      // it is now. A programme ending exactly at the cut-off is left out.
      const QDateTime cutOff = channel_->archiveDays() > 0 ? now.addSecs(-channel_->archiveDays() * 24 * 3600) : now;
      for (const EpgProgram& p : it->second)
        if (p.end > cutOff) programmes_.push_back(p);
      // Guide entries may come in any order; those with the same start keep the order they came
      // in.
      std::stable_sort(programmes_.begin(), programmes_.end(),
                       [](const EpgProgram& a, const EpgProgram& b) { return a.start < b.start; });
    }
  }
  std::vector<QVariantMap> rows;
  for (const EpgProgram& p : programmes_) {
    const bool live = p.isLive(now);
    // An entry is added even when there is no replay, which keeps the index in step with the
    // programmes.
    catchup_.push_back(buildCatchupChannel(playlists, *channel_, p, now));
    const bool future = p.start > now;
    // Channel id and start time identify a reminder; the title is not compared.
    const bool set = future && std::any_of(reminders.begin(), reminders.end(), [&](const ProgramReminder& r) {
                       return r.channelId == channel_->id() && r.start == p.start;
                     });
    // A replay takes precedence for the button, then a future start offers a reminder; a row with
    // neither gets an empty string.
    rows.push_back({{"startText", clockText(p.start)},
                    {"title", p.title()},
                    {"description", p.description().value_or(QString())},
                    {"timesText", clockText(p.start) + " - " + clockText(p.end) + QStringLiteral(" • ") + p.duration()},
                    {"live", live},
                    {"progress", p.progress(now)},
                    {"button", catchup_.back() ? QStringLiteral("catchup") : future ? QStringLiteral("remind") : QString()},
                    {"reminderSet", set}});
  }
  rows_.set(std::move(rows));
  Q_EMIT changed();
}

QCoro::Task<void> ChannelGuideState::_activate(int row) {
  if (row < 0 || row >= int(catchup_.size()) || !catchup_[size_t(row)]) co_return;
  // Named: GCC 12 destroys temporaries of a co_await expression twice.
  Channel item = *catchup_[size_t(row)];
  QPointer<ui::ScreenServices> services = services_;
  co_await guardAndOpenPlayer(std::move(services), std::move(item), false);
}

QCoro::Task<void> ChannelGuideState::_toggleReminder(int row) {
  if (!channel_ || row < 0 || row >= int(programmes_.size())) co_return;
  const EpgProgram& p = programmes_[size_t(row)];
  // The clock is read again because the programme may have started since the rows were built.
  if (p.start <= watcher_.ref().read(state::clockProvider)->now()) co_return;
  // Copies the values before the suspension, since a refresh during the save refills the programme
  // list that p points into.
  ProgramReminder reminder{channel_->id(), channel_->title(), p.title(), p.start};
  QPointer<ui::ScreenServices> services = services_;
  state::Ref ref = watcher_.ref();
  try {
    co_await ref.notifier(remindersProvider).toggle(std::move(reminder));
  } catch (const std::exception& e) {
    if (services) services->snackBar().show(QString::fromUtf8(e.what()), ui::SnackBarQueue::Failure);
  }
}

void ChannelGuideState::openGrid() {
  if (services_) services_->navigator().push(QStringLiteral("epgGrid"));
}

}  // namespace oskelu::features

#include "moc_channel_guide_state.cpp"
