#include "features/tv/player/tv_player_screen_state.h"

#include <algorithm>

#include "core/l10n/text_helpers.h"
#include "core/providers/channel_grouping.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/channel_sort.h"
#include "core/providers/epg_providers.h"
#include "core/providers/favorite_order.h"
#include "core/providers/group_prefs.h"
#include "core/providers/playlist_notifier.h"
#include "features/ui/screen_services.h"

namespace oskelu::tv {

using namespace oskelu::core;
using std::chrono::duration_cast;

QString formatTransportTime(std::chrono::milliseconds t) {
  const qint64 total = std::max<qint64>(0, t.count() / 1000);
  const qint64 h = total / 3600, m = (total / 60) % 60, s = total % 60;
  const QString mm = QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
  const QString ss = QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
  if (h == 0) return mm + u':' + ss;
  return QString::number(h) + u':' + mm + u':' + ss;
}

TvPlayerScreenState::TvPlayerScreenState(QObject* parent) : QObject(parent) {}

TvPlayerScreenState::TvPlayerScreenState(ui::ScreenServices* services, QObject* parent) : QObject(parent) {
  setServicesObject(services);
}

TvPlayerScreenState::~TvPlayerScreenState() { dispose(); }

QObject* TvPlayerScreenState::servicesObject() const { return services_; }

void TvPlayerScreenState::setServicesObject(QObject* services) {
  auto* s = qobject_cast<ui::ScreenServices*>(services);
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
  clock_ = r.read(state::clockProvider);
  watcher_ = std::make_unique<state::StateWatcher>(r, this);
  connect(watcher_.get(), &state::StateWatcher::changed, this, &TvPlayerScreenState::rebuild);
  inputChannel_ = r.read(tvPlayerProvider).channel;
  lastActivity_ = now();
  okDownAt_ = monotonic();
  listeners_.push_back(r.listen(tvPlayerProvider, [this](const TvPlayerState& before, const TvPlayerState& after) {
    onPlayerChanged(before, after);
  }));
  listeners_.push_back(r.listen(recorderProvider, [this](const RecorderState& before, const RecorderState& after) {
    onRecorderChanged(before, after);
  }));
  navRows_.setGuide([this]() -> const EpgData* { return ref_ ? &ref_->read(epgDataProvider) : nullptr; },
                    [this] { return clock_ ? clock_->now() : QDateTime::currentDateTime(); });
  wakeLock_.setInhibited(true);
  _resetOverlayTimer();
  stillThereTimer_ = clock_->periodic(kStillThereCheckMs, [this] { _checkStillThere(); });
  pollTimer_ = clock_->periodic(kPollMs, [this] { _pollVodProgress(); });
  rebuild();
}

void TvPlayerScreenState::dispose() {
  if (disposed_) return;
  disposed_ = true;
  for (state::Timer* t : {&infoTimer_, &zapTimer_, &digitTimer_, &navIdleTimer_, &stillThereTimer_, &actionBarTimer_,
                          &pollTimer_, &scrubTimer_, &startCoverTimer_, &stillThereCountdownTimer_})
    t->cancel();
  for (auto& l : listeners_) l.close();
  listeners_.clear();
  wakeLock_.setInhibited(false);
  if (watcher_) watcher_->unwatchAll();
  pendingZapChannel_.reset();
  digitBuffer_.clear();
}

void TvPlayerScreenState::frameDone() {
  if (keysReady_ || disposed_ || !clock_) return;
  keysReady_ = true;
  const TvPlayerState& p = playerState();
  const bool running = p.isPlaying && p.channel && inputChannel_ && p.channel->id() == inputChannel_->id();
  startCoverTimer_ = clock_->singleShot(running ? kStartCoverShortMs : kStartCoverLongMs, [this] {
    if (disposed_ || !startCover_) return;
    startCover_ = false;
    Q_EMIT changed();
  });
  Q_EMIT changed();
}

const TvPlayerState& TvPlayerScreenState::playerState() const {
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
  if (pendingZapChannel_) return pendingZapChannel_;
  if (playerState().channel) return playerState().channel;
  return inputChannel_;
}

void TvPlayerScreenState::rebuild() {
  if (disposed_ || !watcher_) return;
  // Watched so that stars, guide and chips follow their sources.
  watcher_->watch(channelsProvider);
  watcher_->watch(recorderProvider);
  const EpgData& guide = watcher_->watch(epgDataProvider);
  program_.reset();
  if (const auto c = displayedChannel()) {
    if (const auto key = c->epgChannelId()) {
      const QDateTime at = clock_->now();
      if (const auto it = guide.find(*key); it != guide.end())
        for (const auto& p : it->second)
          if (p.start < at && p.end > at) {
            program_ = p;
            break;
          }
    }
  }
  const auto& p = playerState();
  navRows_.setPlaying(p.channel ? p.channel->id() : (inputChannel_ ? inputChannel_->id() : QString()));
  navRows_.refreshMarks();
  Q_EMIT changed();
}

// What the view shows.

bool TvPlayerScreenState::bottomBarShown() const {
  if (navOpen_ || startCover_) return false;
  const auto& p = playerState();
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
  if (!c || !ref_) return false;
  // The channel records are shared: the mark is read from the list, not from a copy.
  for (const auto& x : ref_->read(channelsProvider))
    if (x->id() == c->id() && x->isFavorite()) return true;
  return false;
}

double TvPlayerScreenState::programProgress() const {
  return program_ ? program_->progress(clock_->now()) : 0.0;
}

double TvPlayerScreenState::progress() const {
  if (vodDuration_.count() < 1) return 0.0;
  return std::clamp(double(shownPosition().count()) / double(vodDuration_.count()), 0.0, 1.0);
}

bool TvPlayerScreenState::recording() const { return ref_ && ref_->read(recorderProvider).active.has_value(); }

QStringList TvPlayerScreenState::navGroupLabels() const {
  QStringList out;
  const auto t = texts();
  for (const auto& k : navGroups_) out << (t ? l10n::groupLabel(k, *t) : k);
  return out;
}

std::vector<TvPlayerScreenState::Action> TvPlayerScreenState::actions() const {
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

// Keys.

bool TvPlayerScreenState::key(int qtKey, bool isPress, bool isAutoRepeat) {
  onKey(classify(qtKey, isPress, isAutoRepeat));
  return true;
}

bool TvPlayerScreenState::onKey(const TvKey& k) {
  if (!keysReady_ || disposed_ || k.kind == KeyKind::dropped) return true;
  lastActivity_ = now();
  if (navOpen_) _resetNavIdle();
  if (k.is(KeyRole::ok)) {
    switch (k.kind) {
      case KeyKind::down:
        okLongFired_ = false;
        okDown_ = true;
        okDownAt_ = monotonic();
        break;
      case KeyKind::repeat:
        if (okDown_ && !okLongFired_ && monotonic() - okDownAt_ > kLongOkMs) {
          okLongFired_ = true;
          _onOkLong();
        }
        break;
      case KeyKind::up: {
        const bool shortPress = okDown_ && !okLongFired_;
        okDown_ = false;
        okLongFired_ = false;
        if (shortPress) _onOkShort();
        break;
      }
      case KeyKind::dropped: break;
    }
    return true;
  }
  if (k.isDown()) {
    navRepeatCount_ = 0;
    if (!navOpen_) _resetOverlayTimer();
    if (actionBarOpen_) {
      if (k.is(KeyRole::digit)) {
        _closeActionBar();
        _onDigit(k.digit);
      } else {
        _handleActionBarKey(k);
      }
    } else if (navOpen_) {
      _handleNavKey(k);
    } else {
      _handleNormalKey(k);
    }
  } else if (k.kind == KeyKind::repeat && navOpen_ && (k.is(KeyRole::up) || k.is(KeyRole::down))) {
    ++navRepeatCount_;
    const int step = navRepeatCount_ > 20 ? 8 : navRepeatCount_ > 8 ? 3 : 1;
    _navArrowMove(k.role, step);
  }
  return true;
}

void TvPlayerScreenState::_onOkLong() {
  if (navOpen_) {
    if (navColumn_ == 2) _favoriteChannelInList();
    return;
  }
  if (playerState().isLive)
    _toggleFavorite();
  else
    _openActionBar();
}

void TvPlayerScreenState::_handleNormalKey(const TvKey& k) {
  const bool liveMode = playerState().isLive;
  auto* n = player();
  if (!n) return;
  switch (k.role) {
    case KeyRole::up:
      if (liveMode) _zap(-1);
      break;
    case KeyRole::down:
      if (liveMode)
        _zap(+1);
      else
        _openActionBar();
      break;
    case KeyRole::left:
    case KeyRole::right:
      if (liveMode)
        _openActionBar();
      else
        _onSeekKey(k.is(KeyRole::left) ? -1 : +1);
      break;
    case KeyRole::rewind:
    case KeyRole::fastForward:
      if (!liveMode) _onSeekKey(k.is(KeyRole::rewind) ? -1 : +1);
      break;
    case KeyRole::playPause: n->togglePlayPause(); break;
    case KeyRole::digit:
      if (liveMode) _onDigit(k.digit);
      break;
    case KeyRole::back:
      if (liveMode) {
        zapTimer_.cancel();
        pendingZapChannel_.reset();
        n->setFullPlayerOpen(false);
      } else if (scrubbing()) {
        _commitScrub();
      } else {
        n->stop();
      }
      break;
    default: break;
  }
}

void TvPlayerScreenState::_onOkShort() {
  if (actionBarOpen_) {
    _activateAction();
    return;
  }
  if (playerState().isLive) {
    if (navOpen_) {
      if (navColumn_ == 2) {
        if (navChannels_.empty()) return;
        const Channel c = *navChannels_[size_t(std::clamp(navChannelIndex_, 0, int(navChannels_.size()) - 1))];
        std::optional<QString> origin;
        if (!navGroups_.isEmpty()) origin = navGroups_.value(navGroupIndex_);
        playGuarded(c, origin);
        _closeNav();
      } else {
        _guardAdult([this] {
          navColumn_ = 2;
          Q_EMIT changed();
        });
      }
      return;
    }
    if (pendingZapChannel_)
      _confirmZap();
    else
      _openNav();
    return;
  }
  if (scrubbing()) {
    _commitScrub();
    return;
  }
  if (auto* n = player()) n->togglePlayPause();
  _resetOverlayTimer();
}

void TvPlayerScreenState::_resetOverlayTimer() {
  if (!clock_ || disposed_) return;
  infoTimer_.cancel();
  if (!infoVisible_) {
    infoVisible_ = true;
    Q_EMIT changed();
  }
  infoTimer_ = clock_->singleShot(kInfoMs, [this] {
    if (disposed_) return;
    infoVisible_ = false;
    Q_EMIT changed();
  });
}

// Zapping.

ChannelList TvPlayerScreenState::_channelsOf(const ChannelList& channels, const QString& groupKey) const {
  ChannelList list;
  const bool favorites = groupKey == kFavoritesGroupKey;
  for (const auto& c : channels) {
    if (favorites ? c->isFavorite() : c->group().value_or(kNoCategoryGroupKey.toString()) == groupKey)
      list.push_back(c);
  }
  if (!ref_) return list;
  return applySortOrder(list, ref_->read(channelSortProvider), ref_->read(favoriteOrderProvider));
}

void TvPlayerScreenState::_zap(int delta) {
  const auto active = activePlaylistId();
  if (!active) return;
  const std::optional<Channel> reference = pendingZapChannel_ ? pendingZapChannel_ : playerState().channel;
  if (!reference) return;
  auto* n = player();
  const QString groupKey = n->lastOriginGroup().value_or(
      reference->group().value_or(kNoCategoryGroupKey.toString()));
  const ChannelList list = _channelsOf(playlistChannels(*active), groupKey);
  const auto it =
      std::find_if(list.begin(), list.end(), [&](const auto& c) { return c->id() == reference->id(); });
  if (it == list.end() || list.size() < 2) return;
  const int size = int(list.size());
  const int j = ((int(it - list.begin()) + delta) % size + size) % size;
  pendingZapChannel_ = *list[size_t(j)];
  Q_EMIT changed();
  n->preloadChannel(list[size_t(j)]->streamUrl());
  zapTimer_ = clock_->singleShot(kZapMs, [this, groupKey] {
    if (disposed_ || !pendingZapChannel_) return;
    const Channel c = *pendingZapChannel_;
    pendingZapChannel_.reset();
    Q_EMIT changed();
    playGuarded(c, groupKey);
  });
  _resetOverlayTimer();
}

void TvPlayerScreenState::_confirmZap() {
  zapTimer_.cancel();
  if (!pendingZapChannel_ || disposed_) return;
  const Channel c = *pendingZapChannel_;
  pendingZapChannel_.reset();
  Q_EMIT changed();
  playGuarded(c, player()->lastOriginGroup());
}

void TvPlayerScreenState::playGuarded(Channel channel, std::optional<QString> originGroup) {
  if (!ref_ || !services_) return;
  state::Ref ref = *ref_;
  std::optional<QString> group = channel.group();
  std::function<void()> action = [ref, channel, originGroup]() mutable {
    if (!ref.mounted()) return;
    ref.notifier(tvPlayerProvider).play(channel, TvPlayOptions{.isLive = true, .originGroup = originGroup});
  };
  [](QPointer<ui::ScreenServices> services, std::optional<QString> group,
     std::function<void()> action) -> QCoro::Task<void> {
    try {
      co_await services->guardAdultContent(std::move(group), std::move(action));
    } catch (const std::exception&) {
      // The stored PIN could not be read: nothing plays.
    }
  }(services_, std::move(group), std::move(action));
}

// Digits.

void TvPlayerScreenState::_onDigit(int digit) {
  if (!clock_ || digit < 0 || digit > 9) return;
  digitTimer_.cancel();
  if (digitBuffer_.size() < kMaxDigits) {
    digitBuffer_ += QChar(u'0' + digit);
    Q_EMIT changed();
  }
  digitTimer_ = clock_->singleShot(kDigitMs, [this] { _confirmDigitZap(); });
  _resetOverlayTimer();
}

void TvPlayerScreenState::_confirmDigitZap() {
  if (digitBuffer_.isEmpty() || disposed_) return;
  const QString typed = digitBuffer_;
  digitBuffer_.clear();
  Q_EMIT changed();
  if (typed == QLatin1String("0")) {
    _goToPreviousChannel();
    return;
  }
  const qint64 n = typed.toLongLong();
  const auto active = activePlaylistId();
  if (!active) return;
  const ChannelList list = playlistChannels(*active);
  std::shared_ptr<Channel> match;
  bool anyNumber = false;
  for (const auto& c : list) {
    const auto number = c->number();
    anyNumber = anyNumber || number.has_value();
    if (!match && number == n) match = c;
  }
  if (!match && !anyNumber && n >= 1 && n <= qint64(list.size())) match = list[size_t(n - 1)];
  if (!match) {
    if (const auto t = texts()) _showSnack(t->channelNumberNotFound(QString::number(n)));
    return;
  }
  playGuarded(*match, std::nullopt);
}

void TvPlayerScreenState::_goToPreviousChannel() {
  const auto active = activePlaylistId();
  auto* n = player();
  if (!active || !n || !n->previousChannelId()) return;
  for (const auto& c : playlistChannels(*active))
    if (c->id() == *n->previousChannelId()) {
      playGuarded(*c, std::nullopt);
      return;
    }
}

// Seeking.

void TvPlayerScreenState::_onSeekKey(int direction) {
  if (!scrubbing()) {
    const bool fast = seekEverPressed_ && direction == seekDirection_ && monotonic() - lastSeekAt_ < kFastSeekMs;
    seekDirection_ = direction;
    lastSeekAt_ = monotonic();
    seekEverPressed_ = true;
    if (fast)
      _startScrub();
    else
      _seekBy(kSeekStep * direction);
    return;
  }
  if (direction != seekDirection_) {
    _commitScrub();
    return;
  }
  if (scrubSpeed_ < 2) {
    ++scrubSpeed_;
    Q_EMIT changed();
  }
}

QCoro::Task<void> TvPlayerScreenState::_seekBy(ms offset) {
  QPointer<TvPlayerScreenState> self(this);
  auto* n = player();
  if (!n) co_return;
  const ms position = co_await n->getPosition();
  if (!self || self->disposed_) co_return;
  const ms length = co_await self->player()->getDuration();
  if (!self || self->disposed_) co_return;
  ms target = position + offset;
  if (target.count() < 0) target = ms(0);
  if (length.count() > 0 && target > length) target = length;
  co_await self->player()->seekTo(duration_cast<std::chrono::microseconds>(target));
  if (!self || self->disposed_) co_return;
  self->vodPosition_ = target;
  self->vodDuration_ = length;
  Q_EMIT self->changed();
  self->_resetOverlayTimer();
}

void TvPlayerScreenState::_startScrub() {
  scrubPosition_ = vodPosition_;
  scrubSpeed_ = 1;
  scrubTimer_ = clock_->periodic(kScrubTickMs, [this] { _scrubTick(); });
  Q_EMIT changed();
  _resetOverlayTimer();
}

void TvPlayerScreenState::_scrubTick() {
  if (disposed_) return;
  const ms step = (scrubSpeed_ == 2 ? kFastScrubStep : kScrubStep) * seekDirection_;
  ms p = scrubPosition_ + step;
  if (p.count() < 0) p = ms(0);
  if (vodDuration_.count() > 0 && p > vodDuration_) p = vodDuration_;
  scrubPosition_ = p;
  Q_EMIT changed();
  _resetOverlayTimer();
  if (p.count() == 0 || (vodDuration_.count() > 0 && p == vodDuration_)) _commitScrub();
}

void TvPlayerScreenState::_commitScrub() {
  scrubTimer_.cancel();
  scrubSpeed_ = 0;
  seekDirection_ = 0;
  vodPosition_ = scrubPosition_;
  Q_EMIT changed();
  if (auto* n = player()) n->seekTo(duration_cast<std::chrono::microseconds>(scrubPosition_));
  _resetOverlayTimer();
}

QCoro::Task<void> TvPlayerScreenState::_pollVodProgress() {
  if (disposed_ || scrubbing()) co_return;
  const auto& p = playerState();
  if (p.isLive || !p.channel) co_return;
  if (!infoVisible_ && p.isPlaying) co_return;
  QPointer<TvPlayerScreenState> self(this);
  const ms position = co_await player()->getPosition();
  if (!self || self->disposed_) co_return;
  const ms length = co_await self->player()->getDuration();
  if (!self || self->disposed_) co_return;
  self->vodPosition_ = position;
  self->vodDuration_ = length;
  Q_EMIT self->changed();
}

// Favourites and snack bars.

void TvPlayerScreenState::_toggleFavorite() {
  const auto& c = playerState().channel;
  if (!c || disposed_) return;
  const bool added = !favorite();
  try {
    ref_->notifier(channelsProvider).toggleFavorite(c->id());
  } catch (const std::exception&) {
    return;
  }
  _favSnack(added);
}

void TvPlayerScreenState::_favoriteChannelInList() {
  if (navChannels_.empty()) return;
  const auto c = navChannels_[size_t(std::clamp(navChannelIndex_, 0, int(navChannels_.size()) - 1))];
  const bool added = !c->isFavorite();
  try {
    ref_->notifier(channelsProvider).toggleFavorite(c->id());
  } catch (const std::exception&) {
    return;
  }
  const auto active = activePlaylistId();
  if (active && navGroups_.value(navGroupIndex_) == kFavoritesGroupKey) {
    navChannels_ = _channelsOf(playlistChannels(*active), kFavoritesGroupKey.toString());
    navChannelIndex_ = std::clamp(navChannelIndex_, 0, std::max(0, int(navChannels_.size()) - 1));
    navRows_.setChannels(navChannels_);
  } else {
    navRows_.refreshMarks();
  }
  Q_EMIT changed();
  _favSnack(added);
}

void TvPlayerScreenState::_favSnack(bool added) {
  const auto t = texts();
  if (!t) return;
  _showSnack(added ? t->addedToFavorites() : t->removedFromFavorites(), false, 1);
}

void TvPlayerScreenState::_showSnack(const QString& message, bool error, int seconds) {
  if (disposed_ || !services_) return;
  services_->snackBar().show(message, error ? ui::SnackBarQueue::Failure : ui::SnackBarQueue::Neutral,
                             qint64(seconds) * 1000);
}

// The channel list.

QStringList TvPlayerScreenState::_buildGroupList(const ChannelList& channels) const {
  // In the source's order, as the home lists them: the stored list's order is not it.
  const QStringList out = liveGroupKeys(channels);
  const auto active = activePlaylistId();
  if (!active || !ref_) return out;
  return ref_->notifier(groupPrefsProvider).apply(*active, out);
}

void TvPlayerScreenState::_openNav() {
  const auto active = activePlaylistId();
  if (!active) return;
  const std::optional<Channel> channel = playerState().channel ? playerState().channel : inputChannel_;
  const ChannelList list = playlistChannels(*active);
  const QStringList groups = _buildGroupList(list);
  int groupIndex = -1;
  if (const auto& origin = player()->lastOriginGroup()) groupIndex = int(groups.indexOf(*origin));
  if (groupIndex < 0) {
    const QString key =
        channel ? channel->group().value_or(kNoCategoryGroupKey.toString()) : QString();
    groupIndex = std::max(0, int(groups.indexOf(key)));
  }
  navChannels_ = _channelsOf(list, groups.isEmpty() ? QString() : groups.value(groupIndex));
  navChannelIndex_ = 0;
  if (channel)
    for (int i = 0; i < int(navChannels_.size()); ++i)
      if (navChannels_[size_t(i)]->id() == channel->id()) {
        navChannelIndex_ = i;
        break;
      }
  navGroups_ = groups;
  navGroupIndex_ = groupIndex;
  navColumn_ = 2;
  navOpen_ = true;
  navRows_.setChannels(navChannels_);
  Q_EMIT changed();
  infoTimer_.cancel();
  _resetNavIdle();
}

void TvPlayerScreenState::_closeNav() {
  navIdleTimer_.cancel();
  navOpen_ = false;
  Q_EMIT changed();
  _resetOverlayTimer();
}

void TvPlayerScreenState::_resetNavIdle() {
  if (!clock_ || disposed_) return;
  navIdleTimer_ = clock_->singleShot(kNavIdleMs, [this] {
    if (!disposed_ && navOpen_) _closeNav();
  });
}

void TvPlayerScreenState::_handleNavKey(const TvKey& k) {
  if (k.is(KeyRole::up) || k.is(KeyRole::down)) {
    _navArrowMove(k.role, 1);
    return;
  }
  if (navColumn_ == 1) {
    if (k.is(KeyRole::right))
      _guardAdult([this] {
        navColumn_ = 2;
        Q_EMIT changed();
      });
    else if (k.is(KeyRole::left) || k.is(KeyRole::back))
      _closeNav();
    return;
  }
  if (k.is(KeyRole::right)) {
    _favoriteChannelInList();
  } else if (k.is(KeyRole::left)) {
    navColumn_ = 1;
    Q_EMIT changed();
  } else if (k.is(KeyRole::back)) {
    _closeNav();
  }
}

void TvPlayerScreenState::_navArrowMove(KeyRole role, int step) {
  const int move = role == KeyRole::up ? -step : step;
  if (navColumn_ == 1) {
    if (navGroups_.isEmpty()) return;
    const int next = std::clamp(navGroupIndex_ + move, 0, int(navGroups_.size()) - 1);
    if (next != navGroupIndex_) _selectGroup(next);
    return;
  }
  if (navChannels_.empty()) return;
  const int next = std::clamp(navChannelIndex_ + move, 0, int(navChannels_.size()) - 1);
  if (next == navChannelIndex_) return;
  navChannelIndex_ = next;
  Q_EMIT changed();
}

void TvPlayerScreenState::_selectGroup(int index) {
  const auto active = activePlaylistId();
  if (!active) return;
  navChannels_ = _channelsOf(playlistChannels(*active), navGroups_.value(index));
  navGroupIndex_ = index;
  navChannelIndex_ = 0;
  navRows_.setChannels(navChannels_);
  Q_EMIT changed();
}

QCoro::Task<void> TvPlayerScreenState::_guardAdult(std::function<void()> then) {
  if (navGroups_.isEmpty() || !services_) co_return;
  QPointer<TvPlayerScreenState> self(this);
  std::optional<QString> group = navGroups_.value(navGroupIndex_);
  std::function<void()> guarded = [self, then = std::move(then)] {
    if (self && !self->disposed_) then();
  };
  try {
    co_await services_->guardAdultContent(std::move(group), std::move(guarded));
  } catch (const std::exception&) {
    // The stored PIN could not be read: the group stays closed.
  }
}

// The action bar.

void TvPlayerScreenState::_openActionBar() {
  actionBarOpen_ = true;
  actionBarIndex_ = 0;
  Q_EMIT changed();
  _resetActionBarTimer();
}

void TvPlayerScreenState::_closeActionBar() {
  actionBarTimer_.cancel();
  if (!actionBarOpen_) return;
  actionBarOpen_ = false;
  Q_EMIT changed();
}

void TvPlayerScreenState::_resetActionBarTimer() {
  if (!clock_ || disposed_) return;
  actionBarTimer_ = clock_->singleShot(kActionBarMs, [this] {
    if (!disposed_) _closeActionBar();
  });
}

void TvPlayerScreenState::_handleActionBarKey(const TvKey& k) {
  _resetActionBarTimer();
  const int n = int(actions().size());
  if (k.is(KeyRole::left)) {
    actionBarIndex_ = (actionBarIndex_ + n - 1) % n;
    Q_EMIT changed();
  } else if (k.is(KeyRole::right)) {
    actionBarIndex_ = (actionBarIndex_ + 1) % n;
    Q_EMIT changed();
  } else if (k.is(KeyRole::up) || k.is(KeyRole::down)) {
    _closeActionBar();
    if (playerState().isLive) _zap(k.is(KeyRole::up) ? -1 : +1);
  } else if (k.is(KeyRole::back)) {
    _closeActionBar();
  }
}

void TvPlayerScreenState::_activateAction() {
  const auto list = actions();
  const Action a = list[size_t(std::clamp(actionBarIndex_, 0, int(list.size()) - 1))];
  switch (a) {
    case Action::favorite:
      _toggleFavorite();
      _resetActionBarTimer();
      break;
    case Action::tracks:
      _closeActionBar();
      _showTracksDialog();
      break;
    case Action::record:
      _toggleRecording();
      _resetActionBarTimer();
      break;
    case Action::sleep: {
      auto* n = player();
      const int current = n->sleepMinutes().value_or(0);
      const auto* it = std::find(std::begin(kSleepSteps), std::end(kSleepSteps), current);
      // A value outside the steps counts as before the first, so the next is off.
      const int next = it == std::end(kSleepSteps) ? 0 : *(it + 1 == std::end(kSleepSteps) ? std::begin(kSleepSteps) : it + 1);
      n->setSleepTimer(next == 0 ? std::nullopt : std::optional<int>(next));
      Q_EMIT changed();
      _resetActionBarTimer();
      break;
    }
  }
}

QCoro::Task<void> TvPlayerScreenState::_toggleRecording() {
  if (!ref_) co_return;
  QPointer<TvPlayerScreenState> self(this);
  state::Ref ref = *ref_;
  auto& recorder = ref.notifier(recorderProvider);
  if (!ref.read(recorderProvider).active) {
    const auto channel = playerState().channel;
    if (!channel || disposed_) co_return;
    std::optional<QString> failure;
    try {
      co_await recorder.startNow(*channel);
    } catch (const RecorderError& e) {
      failure = e.message();
    } catch (const std::exception& e) {
      if (self) {
        const auto t = self->texts();
        failure = t ? t->recordErrorMsg(QString::fromStdString(e.what())) : QString::fromStdString(e.what());
      }
    }
    if (!self || self->disposed_) co_return;
    if (failure) {
      self->_showSnack(*failure, false, 2);
    } else if (const auto t = self->texts()) {
      self->_showSnack(t->recordingStartedMsg(channel->title()), false, 6);
    }
    Q_EMIT self->changed();
    co_return;
  }
  co_await recorder.stop();
  if (!self || self->disposed_) co_return;
  if (const auto t = self->texts()) self->_showSnack(t->recordingSavedMsgTv(), false, 2);
  Q_EMIT self->changed();
}

QCoro::Task<void> TvPlayerScreenState::_showTracksDialog() {
  if (!services_ || !ref_) co_return;
  QPointer<TvPlayerScreenState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  const std::vector<TvTrack> tracks = co_await player()->getTracks();
  if (!self || self->disposed_ || !services) co_return;
  self->infoTimer_.cancel();
  QVariantList list;
  for (const auto& t : tracks)
    list << QVariantMap{{QStringLiteral("group"), t.group},
                        {QStringLiteral("track"), t.track},
                        {QStringLiteral("type"), t.type},
                        {QStringLiteral("language"), t.language.value_or(QString())},
                        {QStringLiteral("label"), t.label.value_or(QString())},
                        {QStringLiteral("selected"), t.selected}};
  // Built before the await: GCC 12 mishandles temporaries of a co_await expression.
  QVariantMap props;
  props.insert(QStringLiteral("tracks"), list);
  const QVariant answer = co_await services->dialogs().open(QStringLiteral("TvTracksDialog"), props);
  if (!self || self->disposed_) co_return;
  // The answer: the chosen track's position in the list given, or -1 for subtitles off.
  if (answer.isValid()) {
    const int index = answer.toInt();
    if (index < 0)
      self->player()->disableSubtitles();
    else if (index < int(tracks.size()))
      self->player()->setTrack(tracks[size_t(index)]);
  }
  self->_resetOverlayTimer();
}

QString TvPlayerScreenState::_sleepRemainingLabel() const {
  if (!ref_) return {};
  const auto end = ref_->notifier(tvPlayerProvider).sleepEndsAt();
  if (!end) return {};
  const qint64 minutes = (end->toMSecsSinceEpoch() - now()) / 60'000;
  return QString::number(std::clamp<qint64>(minutes + 1, 1, 999)) + QStringLiteral("min");
}

QCoro::Task<void> TvPlayerScreenState::_checkStillThere() {
  if (disposed_ || stillThereShowing_ || !services_) co_return;
  if (now() - lastActivity_ < kStillThereAfterMs) co_return;
  if (recording()) co_return;
  QPointer<TvPlayerScreenState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  stillThereShowing_ = true;
  stillThereCountdown_ = kStillThereSeconds;
  Q_EMIT changed();
  QVariantMap props;
  props.insert(QStringLiteral("screen"), QVariant::fromValue<QObject*>(this));
  auto answer = services->dialogs().open(QStringLiteral("TvStillWatchingDialog"), props);
  const int id = services->dialogs().lastId();
  stillThereCountdownTimer_ = clock_->periodic(1000, [this, services, id] {
    if (disposed_) return;
    --stillThereCountdown_;
    Q_EMIT changed();
    if (stillThereCountdown_ <= 0 && services) services->dialogs().answer(id, false);
  });
  const QVariant result = co_await std::move(answer);
  if (!self) co_return;
  self->stillThereCountdownTimer_.cancel();
  self->stillThereShowing_ = false;
  if (self->disposed_) co_return;
  Q_EMIT self->changed();
  if (result.isValid() && !result.toBool()) {
    self->player()->stop();
    co_return;
  }
  self->lastActivity_ = self->now();
}

// What the player and the recorder report.

void TvPlayerScreenState::onPlayerChanged(const TvPlayerState& before, const TvPlayerState& after) {
  if (disposed_) return;
  bool touched = false;
  if (before.channel && after.channel && before.channel->id() != after.channel->id()) {
    zapCover_ = true;
    zapCoverChannelId_ = after.channel->id();
    touched = true;
  }
  if (zapCover_ && after.isPlaying && after.channel && after.channel->id() == zapCoverChannelId_) {
    zapCover_ = false;
    touched = true;
  }
  if (startCover_ && after.isPlaying && after.channel) {
    startCover_ = false;
    touched = true;
  }
  if (touched) Q_EMIT changed();
}

void TvPlayerScreenState::onRecorderChanged(const RecorderState& before, const RecorderState& after) {
  if (disposed_ || !ref_) return;
  // Read before clearing: a clear publishes a new state and frees these two.
  const std::optional<QString> error =
      after.lastError && after.lastError != before.lastError ? after.lastError : std::nullopt;
  const std::optional<QString> notice =
      after.lastNotice && after.lastNotice != before.lastNotice ? after.lastNotice : std::nullopt;
  if (error) {
    ref_->notifier(recorderProvider).clearError();
    _showSnack(*error, true, 6);
  }
  if (notice && !disposed_ && ref_) {
    ref_->notifier(recorderProvider).clearNotice();
    _showSnack(*notice, false, 6);
  }
}

}  // namespace oskelu::tv

#include "moc_tv_player_screen_state.cpp"
