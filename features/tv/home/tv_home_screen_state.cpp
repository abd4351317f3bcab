#include "features/tv/home/tv_home_screen_state.h"

#include "core/providers/channel_grouping.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/parental_pin.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/tv_player.h"
#include "core/services/secure_store.h"
#include "core/state/preferences.h"
#include "features/tv/forms/tv_playlist_screen_state.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;

TvHomeScreenState::TvHomeScreenState(state::Ref ref, ui::ScreenServices* services, QObject* parent)
    : QObject(parent),
      services_(services),
      watcher_(ref, this),
      keeper_(ref, this),
      reminder_(ref, false, this),
      channels_(this) {
  // The guard and the PIN dialogs of this interface are the ten-foot ones.
  if (services_) services_->setPinDialog(QStringLiteral("TvPinDialog"));
  connect(&keeper_, &LibraryKeeper::changed, this, &TvHomeScreenState::onKeeperChanged);
  connect(&reminder_, &ReminderPresenter::playRequested, this, [this](const Channel& c) { _guardAndPlay(c); });
  connect(&watcher_, &state::StateWatcher::changed, this, &TvHomeScreenState::refresh);
  refresh();
  onKeeperChanged();
  [](std::shared_ptr<state::Preferences> prefs, QPointer<TvHomeScreenState> self) -> QCoro::Task<void> {
    QStringList lost;
    try {
      lost = co_await core::SecureStore::consumeDataLossFlags(prefs);
    } catch (const std::exception&) {
      co_return;
    }
    if (!self || lost.isEmpty()) co_return;
    self->dataLoss_ = lost;
    Q_EMIT self->changed();
  }(ref.read(state::preferencesProvider), this);
}

QObject* TvHomeScreenState::servicesObject() const { return services_; }

void TvHomeScreenState::refresh() {
  channels_.setChannels(watcher_.watch(activeChannelsProvider));
  hasPlaylists_ = !watcher_.watch(playlistsProvider).empty();
  const TvPlayerState& player = watcher_.watch(tvPlayerProvider);
  channels_.setPlaying(player.channel ? player.channel->id() : QString());
  Q_EMIT changed();
}

void TvHomeScreenState::onKeeperChanged() {
  const bool loading = keeper_.loading();
  if (loading && !wasLoading_) {
    // The keeper starts a load for an empty playlist, or a refresh of a day-old one.
    firstLoad_ = watcher_.ref().read(activeChannelsProvider).empty();
  } else if (!loading && wasLoading_ && firstLoad_) {
    firstLoad_ = false;
    if (keeper_.lastError().isEmpty()) _checkParentalSetup();
  }
  wasLoading_ = loading;
  Q_EMIT changed();
}

QCoro::Task<void> TvHomeScreenState::_checkParentalSetup() {
  QPointer<TvHomeScreenState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  state::Ref ref = watcher_.ref();
  const std::optional<QString> active = ref.read(activePlaylistIdProvider);
  if (!active || !services) co_return;
  bool adult = false;
  for (const auto& c : ref.read(channelsProvider))
    if (c->playlistId() == *active && isAdultContent(c->group())) {
      adult = true;
      break;
    }
  if (!adult) co_return;
  auto& pin = ref.notifier(parentalPinProvider);
  try {
    co_await pin.loaded();
  } catch (const std::exception&) {
    co_return;  // the stored answer is unknown: ask another time
  }
  if (!self || !services || pin.setupDone()) co_return;
  const QVariant choice = co_await services->dialogs().open(QStringLiteral("TvParentalChoiceDialog"));
  if (!self || !services) co_return;
  try {
    if (!choice.toBool()) {
      co_await ref.notifier(parentalPinProvider).decline();
      co_return;
    }
    const QVariant newPin = co_await services->dialogs().open(QStringLiteral("TvPinSetupDialog"));
    if (!self || !services) co_return;
    if (!newPin.isValid() || newPin.toString().isEmpty()) {
      co_await ref.notifier(parentalPinProvider).decline();
      co_return;
    }
    QString pinText = newPin.toString();  // named: GCC 12 destroys temporaries of a co_await twice
    co_await ref.notifier(parentalPinProvider).setPin(std::move(pinText));
  } catch (const std::exception& e) {
    if (self && services) services->snackBar().show(QString::fromUtf8(e.what()), ui::SnackBarQueue::Failure);
    co_return;
  }
  if (self && services)
    services->snackBar().show(services->texts()->parentalEnabled(), ui::SnackBarQueue::Neutral,
                              ui::ScreenServices::kNoticeMs);
}

void TvHomeScreenState::play(int row) {
  if (row >= 0 && row < channels_.count()) _guardAndPlay(*channels_.at(row));
}

QCoro::Task<void> TvHomeScreenState::_guardAndPlay(Channel channel) {
  if (!services_) co_return;
  state::Ref ref = watcher_.ref();
  // Built before the await: GCC 12 destroys temporaries of a co_await expression twice.
  std::optional<QString> group = channel.group();
  std::function<void()> action = [ref, channel]() mutable {
    if (!ref.mounted()) return;
    ref.notifier(tvPlayerProvider).play(channel, TvPlayOptions{.isLive = true, .originGroup = channel.group()});
  };
  try {
    co_await services_->guardAdultContent(std::move(group), std::move(action));
  } catch (const std::exception&) {
    // The stored PIN could not be read: nothing plays.
  }
}

void TvHomeScreenState::openPlaylists() {
  if (services_) services_->navigator().push(QString::fromLatin1(kPlaylistsRoute));
}

QObject* TvHomeScreenState::newPlaylistScreen(QObject* page) {
  return services_ ? new tv::TvPlaylistScreenState(services_, page) : nullptr;
}

void TvHomeScreenState::dismissDataLoss() {
  dataLoss_.clear();
  Q_EMIT changed();
}

}  // namespace oskelu::features
