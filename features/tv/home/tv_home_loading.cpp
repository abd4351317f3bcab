// Loading and refresh of the active playlist, and the follow-ups of start-up, sign-in
// and reminders.
#include "features/tv/home/tv_home_screen_state.h"

#include <QtDebug>

#include <algorithm>

#include "core/providers/channel_grouping.h"
#include "core/providers/group_views.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/content_prefs.h"
#include "core/providers/epg_providers.h"
#include "core/providers/parental_pin.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/sync_service.h"
#include "core/services/redaction.h"
#include "core/state/preferences.h"
#include "features/onboarding/onboarding_flow.h"
#include "features/settings/settings_state.h"
#include "features/tv/dialogs/tv_choice.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;
using tv::TvChoice;

// Start-up ---------------------------------------------------------------------------------

void TvHomeScreenState::start() {
  if (started_) return;
  started_ = true;
  afterFrame([this] {
    _autoLoad();
    moveFocus(TvFocusNode::SidebarNode);
    rebuild();
    _maybePromptImport();
    // A frame later, after the prompt's focus move: the introduction, then the warning.
    afterFrame([this] {
      [](QPointer<TvHomeScreenState> self, QPointer<ui::ScreenServices> services, bool has) -> QCoro::Task<void> {
        QPointer<QObject> home(self.data());
        co_await maybeShowOnboarding(services, home, has, true);
        if (self) self->showDataLossWarning();
      }(this, services_, !watcher_.ref().read(playlistsProvider).empty());
    });
  });
}

// Tells once what start-up found of a store: lost with its key, or damaged.
void TvHomeScreenState::showDataLossWarning() {
  if (!services_) return;
  QPointer<ui::ScreenServices> services(services_);
  maybeShowDataLossWarning(services, this, QString::fromLatin1(TvChoice::kDialog), [services](const QString& body) {
    auto t = services->texts();
    return TvChoice(t->dataLossWarningTitle(), body)
        .icon(QStringLiteral("warning"))
        .button(t->understood(), true, QStringLiteral("primary"))
        .props();
  });
}

// Loading -----------------------------------------------------------------------------------

QCoro::Task<void> TvHomeScreenState::_autoLoad() {
  QPointer<TvHomeScreenState> self(this);
  const auto id = watcher_.ref().read(activePlaylistIdProvider);
  if (!id) co_return;
  if (hasStoredChannels(*id))
    followStoredPlaylist(*id);
  else
    co_await _loadPlaylist();
  if (self) self->_restoreLastChannel();
}

void TvHomeScreenState::followStoredPlaylist(const QString& playlistId) {
  _loadEpgFromSavedUrl(playlistId);
  _probeActive(playlistId);
  _refreshIfStale(playlistId);
}

QCoro::Task<void> TvHomeScreenState::_loadPlaylist() {
  QPointer<TvHomeScreenState> self(this);
  const auto id = watcher_.ref().read(activePlaylistIdProvider);
  if (!id || !playlistById(*id)) co_return;
  const state::OneShot ended = loads_.begin(*id);
  const bool loaded = co_await loadActivePlaylist();
  if (self) self->loads_.end(*id, loaded);
  TvPlaylistLoads::finish(ended, loaded);
}

void TvHomeScreenState::retryLoad() {
  if (!loads_.running()) _loadPlaylist();
}

QCoro::Task<bool> TvHomeScreenState::loadActivePlaylist() {
  QPointer<TvHomeScreenState> self(this);
  state::Ref ref = watcher_.ref();
  const auto id = ref.read(activePlaylistIdProvider);
  if (!id) co_return false;
  auto playlist = playlistById(*id);
  if (!playlist) co_return false;
  bool failed = false, interrupted = false;
  try {
    const std::optional<QString> named = co_await ref.notifier(channelsProvider).loadFromPlaylist(playlist);
    if (playlist->type == IptvPlaylistType::xtream) co_await probeVodAndSeries(ref, playlist);
    const std::optional<QString> guide = co_await keepGuideAddress(ref, playlist->id, named);
    if (guide && !guide->isEmpty() && self) loadGuideQuietly(ref, *guide, self.data(), playlist->id);
    if (self) co_await self->_checkParentalSetup();
  } catch (const PlaylistLoadInterrupted&) {
    // The channels were reset under it (a cloud copy or a backup came in): not a failure.
    interrupted = true;
  } catch (const std::exception& e) {
    failed = true;
    qWarning("Playlist not loaded: %s", qPrintable(redactText(QString::fromUtf8(e.what()))));
  }
  if (!self) co_return !failed && !interrupted;
  // Loaded again from what is stored now, when the playlist is still active and empty.
  if (interrupted && ref.mounted() && ref.read(activePlaylistIdProvider) == id && !hasStoredChannels(*id))
    co_return co_await loadActivePlaylist();
  if (failed && services_) {
    auto t = services_->texts();
    services_->snackBar().show(t->loadListError(), ui::SnackBarQueue::Failure, kLoadErrorMs, t->tryAgain(),
                               [self] {
                                 if (self) self->retryLoad();
                               });
  }
  co_return !failed && !interrupted;
}

QCoro::Task<void> TvHomeScreenState::_refreshIfStale(QString playlistId) {
  return refreshIfDayOld(watcher_.ref(), playlistById(playlistId), this);
}



QCoro::Task<void> TvHomeScreenState::_probeActive(QString playlistId) {
  auto playlist = playlistById(playlistId);
  if (!playlist) co_return;
  try {
    co_await probeVodAndSeries(watcher_.ref(), playlist);
  } catch (const std::exception&) {
  }
}

QCoro::Task<void> TvHomeScreenState::_loadEpgFromSavedUrl(QString playlistId) {
  return loadSavedGuide(watcher_.ref(), std::move(playlistId), this);
}

QCoro::Task<void> TvHomeScreenState::_restoreLastChannel() {
  QPointer<TvHomeScreenState> self(this);
  state::Ref ref = watcher_.ref();
  if (hasChannel()) co_return;
  auto prefs = ref.read(state::preferencesProvider);
  if (!prefs->boolOrAbsent(QString::fromLatin1(kAutoplayPreference)).value_or(true)) co_return;
  const auto id = prefs->stringOrAbsent(QString::fromLatin1(kTvLastChannelPreference));
  if (!id) co_return;
  auto origin = prefs->stringOrAbsent(QString::fromLatin1(kTvLastOriginGroupPreference));
  if (origin && origin->isEmpty()) origin.reset();
  // Only a channel of the active playlist: the picture, the lists and zapping then agree
  // (the last channel may be another playlist's, made active no more).
  const std::shared_ptr<Channel> channel = channelWithId(ref.read(activeChannelsProvider), *id);
  if (!channel) co_return;
  if (isAdultContent(channel->group())) {
    auto& pin = ref.notifier(parentalPinProvider);
    try {
      co_await pin.loaded();
    } catch (const std::exception&) {
      co_return;  // unknown whether a PIN is stored: not started
    }
    if (!self || !ref.mounted()) co_return;
    // Autoplay never asks for the PIN: an adult channel under a PIN is not started.
    if (ref.read(parentalPinProvider) || ref.notifier(parentalPinProvider).pinCheck() != ParentalPinNotifier::PinCheck::ready)
      co_return;
  }
  if (!self || hasChannel()) co_return;
  ref.notifier(tvPlayerProvider).play(*channel, TvPlayOptions{.isLive = true, .originGroup = origin});
  _startAutoplayFallback(channel->id());
}

void TvHomeScreenState::_startAutoplayFallback(QString channelId) {
  autoplayFallbackTimer_ = clock_->singleShot(kAutoplayFallbackMs, [this, channelId] {
    const TvPlayerState& p = player();
    if (!p.channel || p.channel->id() != channelId || p.isPlaying) return;
    watcher_.ref().notifier(tvPlayerProvider).stop();
    if (services_) services_->snackBar().show(services_->texts()->lastChannelUnavailable());
  });
}

QCoro::Task<void> TvHomeScreenState::_checkParentalSetup() {
  QPointer<TvHomeScreenState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  state::Ref ref = watcher_.ref();
  const std::optional<QString> active = ref.read(activePlaylistIdProvider);
  // Asked once at a time: a load and the settings' refresh may end together.
  if (!active || !services || askingParental_) co_return;
  if (!activePlaylistHasAdultGroup(ref)) co_return;
  askingParental_ = true;
  struct Asked {
    QPointer<TvHomeScreenState> home;
    ~Asked() {
      if (home) home->askingParental_ = false;
    }
  } asked{self};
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
    // The store's own words say nothing to a viewer (and are not theirs to read).
    qWarning("Parental choice not stored: %s", qPrintable(redactText(QString::fromUtf8(e.what()))));
    if (self && services)
      services->snackBar().show(services->texts()->parentalChoiceNotSaved(), ui::SnackBarQueue::Failure);
    co_return;
  }
  if (self && services)
    services->snackBar().show(services->texts()->parentalEnabled(), ui::SnackBarQueue::Neutral,
                              ui::ScreenServices::kNoticeMs);
}

void TvHomeScreenState::_maybePromptImport() {
  if (!watcher_.ref().read(playlistsProvider).empty()) {
    importPrompted_ = false;
    return;
  }
  if (importPrompted_) return;
  importPrompted_ = true;
  activeSection_ = highlightedSection_ = TvSection::Playlists;
  moveFocus(TvFocusNode::SidebarNode);
  rebuild();
}

// Whatever made it active (the chip, the settings, the removal of another), the playlist
// brings its own guide: the one shown was the other playlist's.
void TvHomeScreenState::onActivePlaylistChanged(const std::optional<QString>& before,
                                                const std::optional<QString>& after) {
  if (!after) {
    letGoOfGuide(watcher_.ref());  // the last playlist went
    return;
  }
  if (after == before) return;
  keptRows_.clear();
  letGoOfGuide(watcher_.ref());
  if (hasStoredChannels(*after))
    followStoredPlaylist(*after);
  else
    _loadPlaylist();
}

// Sign-in follow-ups -------------------------------------------------------------------------

QCoro::Task<void> TvHomeScreenState::_onLoggedIn(QString uid, QString email, bool emailVerified) {
  QPointer<TvHomeScreenState> self(this);
  co_await clock_->sleep(kLoggedInDelayMs);
  // The sign-in pages close first (an account's verification mail may still be on its
  // way): the dialog opens over the home and keeps the focus.
  for (int i = 0; i < 100 && self && services_ && services_->navigator().depth() > 1; ++i)
    co_await clock_->sleep(100);
  if (!self || !services_) co_return;
  auto t = services_->texts();
  // An unconfirmed address: the notice is a text of its own under the greeting.
  const QVariantMap props = TvChoice(t->success(), email.isEmpty() ? t->loggedIn() : t->loggedInAs(email))
                                .note(emailVerified ? QString() : t->confirmEmailNotice())
                                .tick()
                                .dismissible()
                                .button(t->continueLabel(), true, QStringLiteral("primary"))
                                .props();
  co_await services_->dialogs().open(QString::fromLatin1(TvChoice::kDialog), props);
  if (!self) co_return;
  co_await self->_maybeOfferCloudConfig(uid);
}

QCoro::Task<void> TvHomeScreenState::_maybeOfferCloudConfig(QString uid) {
  QPointer<TvHomeScreenState> self(this);
  state::Ref ref = watcher_.ref();
  auto prefs = ref.read(state::preferencesProvider);
  const QString key = QString::fromLatin1(kCloudPromptPreference) + uid;
  if (prefs->boolOrAbsent(key).value_or(false)) co_return;
  const std::optional<QDateTime> last = co_await SyncService::lastSync(ref);
  if (!last || !self || !services_) co_return;
  // Once per user on this installation, whatever the answer.
  try {
    co_await prefs->setBool(key, true);
  } catch (const std::exception&) {
  }
  if (!self || !services_) co_return;
  auto t = services_->texts();
  const QVariantMap props =
      TvChoice(t->cloudConfigFound(), t->cloudConfigBody(last->toLocalTime().toString(QStringLiteral("dd/MM HH:mm"))))
          .icon(QStringLiteral("cloud_download"))
          .dismissible()
          .focus(1)
          .button(t->notNow(), false)
          .button(t->download(), true, QStringLiteral("primary"))
          .props();
  const QVariant answer = co_await services_->dialogs().open(QString::fromLatin1(TvChoice::kDialog), props);
  if (!answer.toBool() || !self || !services_) co_return;
  QPointer<ui::ScreenServices> services = services_;
  try {
    const auto [summary, at] = co_await SyncService::download(ref);
    (void)at;
    if (!ref.mounted()) co_return;
    applyImportedPrefsLive(ref);
    if (self && services)
      services->snackBar().show(services->texts()->configApplied(summary), ui::SnackBarQueue::Neutral, kCloudSnackMs);
  } catch (const SyncSupersededError&) {
    // A newer download took over; it reports.
  } catch (const std::exception& e) {
    if (self && services)
      services->snackBar().show(services->texts()->cloudDownloadError(redactText(QString::fromUtf8(e.what()))),
                                ui::SnackBarQueue::Neutral, kCloudSnackMs);
  }
}

// A reminder's programme starts: watch it or close the notice.
void TvHomeScreenState::askReminder() {
  if (!reminder_.shown() || !services_) return;
  [](QPointer<TvHomeScreenState> self, QPointer<ui::ScreenServices> services) -> QCoro::Task<void> {
    auto t = services->texts();
    // Kept here: a reminder that fires while this dialog is up has its own dialog.
    const QString channelId = self->reminder_.channelId();
    const QVariantMap props =
        TvChoice(t->programStarting(), self->reminder_.title() + QLatin1Char('\n') + self->reminder_.channelName())
            .icon(QStringLiteral("notifications_active"))
            .dismissible()
            .focus(1)
            .button(t->closeLabel(), false)
            .button(t->watch(), true, QStringLiteral("primary"), QStringLiteral("play_arrow"))
            .props();
    const QVariant answer = co_await services->dialogs().open(QString::fromLatin1(TvChoice::kDialog), props);
    if (!self) co_return;
    if (answer.toBool())
      self->reminder_.watch(channelId);
    else
      self->reminder_.dismiss();
  }(this, services_);
}

}  // namespace oskelu::features
