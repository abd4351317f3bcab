/*
 * Runs the player screen from the arrival of its services to its disposal, and derives the values
 * its properties report. setServicesObject() starts it once, frameDone() marks the keys ready and
 * times the start cover, and dispose() ends it for good. The getters read the providers on demand,
 * and title, group, star and guide go through displayedChannel(), so a pending zap shows at once.
 * Without services they fall back to empty or default values.
 */
#include "features/tv/player/tv_player_screen_state.h"

#include <algorithm>

#include "core/l10n/text_helpers.h"
#include "core/providers/channel_grouping.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/epg_providers.h"
#include "core/providers/group_prefs.h"
#include "core/providers/playlist_notifier.h"
#include "core/services/epg_on_air.h"
#include "features/ui/screen_services.h"

namespace oskelu::tv {

using namespace oskelu::core;
using std::chrono::duration_cast;

TvPlayerScreenState::TvPlayerScreenState(QObject* parent) : QObject(parent) {
  // Connected before any view can be, and direct slots run in the order of connection, so the
  // action list is already up to date when the view's own handlers for changed() run.
  connect(this, &TvPlayerScreenState::changed, this, &TvPlayerScreenState::refreshActions);
}

TvPlayerScreenState::TvPlayerScreenState(ui::ScreenServices* services, QObject* parent)
    : TvPlayerScreenState(parent) {
  setServicesObject(services);
}

void TvPlayerScreenState::refreshActions() {
  // Only the open bar shows them.
  QVariantList next = actionBarOpen_ ? actionItems() : QVariantList();
  // Moving the selection from entry 0 to 1 alters two "selected" values and is announced; a change
  // that touches no entry is not. A closed bar compares as an empty list.
  if (next == actionList_) return;
  actionList_ = std::move(next);
  Q_EMIT actionsChanged();
}

TvPlayerScreenState::~TvPlayerScreenState() { dispose(); }

QObject* TvPlayerScreenState::servicesObject() const { return services_; }

void TvPlayerScreenState::setServicesObject(QObject* services) {
  auto* s = qobject_cast<ui::ScreenServices*>(services);
  // The services are taken once: null, an object of another type, a second one, or one that comes
  // after dispose() is ignored.
  if (!s || services_ || disposed_) return;
  services_ = s;
  start();
  Q_EMIT changed();
}

void TvPlayerScreenState::start() {
  ref_ = services_->ref();
  state::Ref& r = *ref_;
  // The PIN is asked on the ten-foot keypad.
  services_->setPinDialog(QStringLiteral("TvPinDialog"));
  // The clock has to be set before the lines below: now() and monotonic() give 0 without it, and
  // the timers are made from it.
  clock_ = r.read(state::clockProvider);
  watcher_ = std::make_unique<state::StateWatcher>(r, this);
  connect(watcher_.get(), &state::StateWatcher::changed, this, &TvPlayerScreenState::rebuild);
  // Kept as the channel to show whenever the player has none, and compared in frameDone() to
  // choose the length of the start cover.
  inputChannel_ = r.read(tvPlayerProvider).channel;
  // These two come from different readings, nowMs() and monotonicMs(), and must not be compared
  // with each other.
  lastActivity_ = now();
  okDownAt_ = monotonic();
  listeners_.push_back(r.listen(tvPlayerProvider, [this](const TvPlayerState& before, const TvPlayerState& after) {
    onPlayerChanged(before, after);
  }));
  listeners_.push_back(r.listen(recorderProvider, [this](const RecorderState& before, const RecorderState& after) {
    onRecorderChanged(before, after);
  }));
  // Both callbacks look at the container and the clock when a row is read, so the rows need no new
  // setGuide() call when the guide is replaced.
  navRows_.setGuide([this]() -> const EpgData* { return ref_ ? &ref_->read(epgDataProvider) : nullptr; },
                    [this] { return clock_ ? clock_->now() : QDateTime::currentDateTime(); });
  wakeLock_.setInhibited(true);
  _resetOverlayTimer();
  stillThereTimer_ = clock_->periodic(kStillThereCheckMs, [this] { _checkStillThere(); });
  pollTimer_ = clock_->periodic(kPollMs, [this] { _pollVodProgress(); });
  // The first call sets up the watches; later ones come from the watcher's signal.
  rebuild();
}

void TvPlayerScreenState::dispose() {
  if (disposed_) return;
  // Set before the teardown, so a callback that still arrives meanwhile returns early. A second
  // call, such as the destructor's after the view's, does nothing. The container reference and the
  // clock stay set, so getters can still be read afterwards.
  disposed_ = true;
  // Holds all the timer members of the class. A new one has to be added here, or it could fire on
  // a disposed screen.
  for (state::Timer* t : {&infoTimer_, &zapTimer_, &digitTimer_, &navIdleTimer_, &stillThereTimer_, &actionBarTimer_,
                          &pollTimer_, &scrubTimer_, &startCoverTimer_, &stillThereCountdownTimer_,
                          &sleepChipTimer_})
    t->cancel();
  for (auto& l : listeners_) l.close();
  listeners_.clear();
  groupList_.close();
  wakeLock_.setInhibited(false);
  if (watcher_) watcher_->unwatchAll();
  pendingZapChannel_.reset();
  digitBuffer_.clear();
}

void TvPlayerScreenState::frameDone() {
  // Only the first frame after the start counts. A call made before the services arrive changes
  // nothing, so it does not use up that one chance.
  if (keysReady_ || disposed_ || !clock_) return;
  keysReady_ = true;
  const TvPlayerState& p = playerState();
  // Opened on a channel whose picture is already drawn, the screen is covered for 300 ms;
  // otherwise for up to 1500 ms. onPlayerChanged() may lift the cover sooner without stopping this
  // timer, which then finds it gone and emits nothing.
  const bool running = p.pictureShown && p.channel && inputChannel_ && p.channel->id() == inputChannel_->id();
  startCoverTimer_ = clock_->singleShot(running ? kStartCoverShortMs : kStartCoverLongMs, [this] {
    if (disposed_ || !startCover_) return;
    startCover_ = false;
    Q_EMIT changed();
  });
  Q_EMIT changed();
}

const TvPlayerState& TvPlayerScreenState::playerState() const {
  // A reference is returned, so the default state has to outlive the call.
  static const TvPlayerState none;
  return ref_ ? ref_->read(tvPlayerProvider) : none;
}

TvPlayerNotifier* TvPlayerScreenState::player() { return ref_ ? &ref_->notifier(tvPlayerProvider) : nullptr; }

std::unique_ptr<l10n::AppLocalizations> TvPlayerScreenState::texts() const {
  return services_ ? services_->texts() : nullptr;
}

std::optional<QString> TvPlayerScreenState::activePlaylistId() const {
  return ref_ ? ref_->read(activePlaylistIdProvider) : std::nullopt;
}

ChannelList TvPlayerScreenState::playlistChannels(const QString& playlistId) const {
  ChannelList out;
  if (!ref_) return out;
  for (const auto& c : ref_->read(channelsProvider))
    if (c->playlistId() == playlistId) out.push_back(c);
  return out;
}

std::optional<Channel> TvPlayerScreenState::displayedChannel() const {
  // The order matters: during a zap the player still holds the old channel, and the overlays must
  // name the one about to play.
  if (pendingZapChannel_) return pendingZapChannel_;
  if (playerState().channel) return playerState().channel;
  return inputChannel_;
}

// What the screen shows: a function of the TV player's state and of the screen's own
// fields. Every change of the channels, the guide or the recorder comes through
// rebuild(), every change of the player's state through onPlayerChanged(), and both end
// in show(), so nothing on screen is left from before.

void TvPlayerScreenState::rebuild() {
  if (disposed_ || !watcher_) return;
  // Watched so that stars, guide and chips follow their sources.
  watcher_->watch(channelsProvider);
  watcher_->watch(recorderProvider);
  watcher_->watch(epgDataProvider);
  watcher_->watch(activePlaylistIdProvider);
  navRows_.refreshMarks();
  show();
}

void TvPlayerScreenState::show() {
  const auto& p = playerState();
  // Uses the player's channel and not displayedChannel(), so during a pending zap the list still
  // marks what is really playing.
  navRows_.setPlaying(p.channel ? p.channel->id() : (inputChannel_ ? inputChannel_->id() : QString()));
  refreshSleepChip();
  Q_EMIT changed();
}


void TvPlayerScreenState::onPlayerChanged(const TvPlayerState&, const TvPlayerState& after) {
  if (disposed_) return;
  // The item's own first picture, not a playing flag: a switch keeps the flag of the item
  // before until the native side speaks.
  if (startCover_ && after.pictureShown && after.channel) startCover_ = false;
  show();
}

bool TvPlayerScreenState::bottomBarShown() const {
  if (navOpen_ || startCover_) return false;
  const auto& p = playerState();
  // A paused film keeps its bar after the info overlay has timed out, while a live channel's bar
  // goes with the overlay. The channel list and the start cover hide it in both cases.
  return infoVisible_ || (!p.isLive && !p.isPlaying);
}

QString TvPlayerScreenState::title() const {
  const auto c = displayedChannel();
  return c ? c->title() : QString();
}

QString TvPlayerScreenState::group() const {
  const auto c = displayedChannel();
  return c ? c->group().value_or(QString()) : QString();
}

bool TvPlayerScreenState::favorite() const {
  const auto c = displayedChannel();
  return c && isFavorite(c->id());
}

bool TvPlayerScreenState::isFavorite(const QString& channelId) const {
  if (!ref_) return false;
  // The channel records are shared: the mark is read from the list, not from a copy.
  const auto c = channelWithId(ref_->read(channelsProvider), channelId);
  return c && c->isFavorite();
}

std::optional<EpgProgram> TvPlayerScreenState::program() const {
  const auto c = displayedChannel();
  if (!c || !ref_ || !clock_) return std::nullopt;
  // The programme is copied out, since the pointer leads into guide data that may be replaced
  // later.
  if (const EpgProgram* p = programOnAir(ref_->read(epgDataProvider), guideKeyOf(*c, activePlaylistId()), clock_->now()))
    return *p;
  return std::nullopt;
}

double TvPlayerScreenState::programProgress() const {
  const auto p = program();
  // No clock check is needed: program() finds nothing without a clock.
  return p ? p->progress(clock_->now()) : 0.0;
}

bool TvPlayerScreenState::coverShown() const {
  // Once another item is asked for, nothing of the one before is shown again.
  const auto& p = playerState();
  return startCover_ || !p.pictureShown || p.failed;
}

bool TvPlayerScreenState::spinnerShown() const {
  const auto& p = playerState();
  // Independent of the cover, so the spinner can turn over black while the first picture is
  // awaited.
  return p.isBuffering && !p.failed;
}

double TvPlayerScreenState::progress() const {
  // The duration is 0 until it is known, and this keeps it out of the division. Position 90 s of
  // 120 s gives 0.75; a position past the end, such as 125 s, is held at 1.0.
  if (vodDuration_.count() < 1) return 0.0;
  return std::clamp(double(shownPosition().count()) / double(vodDuration_.count()), 0.0, 1.0);
}

bool TvPlayerScreenState::recording() const { return ref_ && ref_->read(recorderProvider).active.has_value(); }

QStringList TvPlayerScreenState::navGroupLabels() const {
  QStringList out;
  const auto t = texts();
  // One label for each key in the same order, so navGroupIndex_ fits both lists. Without texts the
  // bare key stands in.
  for (const auto& k : navGroups_) out << (t ? l10n::groupLabel(k, *t) : k);
  return out;
}

std::vector<TvPlayerScreenState::Action> TvPlayerScreenState::actions() const {
  // actionBarIndex_ is a position in this list, so the same index means different things: 1 is
  // tracks on a live channel but sleep on a film. Code that acts on the index has to go through
  // this list.
  if (playerState().isLive) return {Action::favorite, Action::tracks, Action::record, Action::sleep};
  return {Action::tracks, Action::sleep};
}

QVariantList TvPlayerScreenState::actionItems() const {
  QVariantList out;
  const auto t = texts();
  if (!t) return out;
  const auto list = actions();
  const TvPlayerNotifier* n = ref_ ? &ref_->notifier(tvPlayerProvider) : nullptr;
  for (int i = 0; i < int(list.size()); ++i) {
    // Each entry starts with an empty colour, which the star overrides only when set and the
    // record entry always does. Since refreshActions() compares whole entries, whatever the view
    // should follow must be a value in here, as the sleep minutes are through their label.
    QVariantMap item{{QStringLiteral("selected"), i == actionBarIndex_}, {QStringLiteral("color"), QString()}};
    switch (list[size_t(i)]) {
      case Action::favorite: {
        const bool fav = favorite();
        item[QStringLiteral("action")] = QStringLiteral("favorite");
        item[QStringLiteral("icon")] = fav ? QStringLiteral("star") : QStringLiteral("star_border");
        if (fav) item[QStringLiteral("color")] = QStringLiteral("#FFC107");
        item[QStringLiteral("label")] = fav ? t->favoriteState() : t->favoriteAction();
        break;
      }
      case Action::tracks:
        item[QStringLiteral("action")] = QStringLiteral("tracks");
        item[QStringLiteral("icon")] = QStringLiteral("translate");
        item[QStringLiteral("label")] = t->audioSubtitlesShort();
        break;
      case Action::record: {
        const bool rec = recording();
        item[QStringLiteral("action")] = QStringLiteral("record");
        item[QStringLiteral("icon")] = rec ? QStringLiteral("stop_circle") : QStringLiteral("fiber_manual_record");
        item[QStringLiteral("color")] = QStringLiteral("#FF5252");
        item[QStringLiteral("label")] = rec ? t->stopRecordingShort() : t->recordAction();
        break;
      }
      case Action::sleep: {
        const auto m = n ? n->sleepMinutes() : std::nullopt;
        item[QStringLiteral("action")] = QStringLiteral("sleep");
        item[QStringLiteral("icon")] = QStringLiteral("bedtime");
        item[QStringLiteral("label")] = m ? t->sleepMinutesShort(*m) : t->sleepShort();
        break;
      }
    }
    out << item;
  }
  return out;
}

}  // namespace oskelu::tv

#include "moc_tv_player_screen_state.cpp"
