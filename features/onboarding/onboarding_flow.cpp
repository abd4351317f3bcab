/*
 * Runs the two start-up flows as coroutines that wait for a page or a dialog to be answered. Both
 * read and write their flags through the preferences, and both look again at the home page and the
 * services after a wait, because either may have been destroyed meanwhile. The notice's text is
 * put together separately, from what the secure store reports.
 */
#include "features/onboarding/onboarding_flow.h"

#include "core/l10n/app_localizations.h"
#include "core/services/secure_store.h"
#include "core/state/preferences.h"
#include "features/ui/page_result.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;

// The number of slides must stay equal to OnboardingState::kSlides, which decides where the last
// slide is.
std::vector<OnboardingSlide> onboardingSlides(const l10n::AppLocalizations& t) {
  return {
      {QStringLiteral("live_tv"), t.onboardWelcomeTitle(), t.onboardWelcomeBody()},
      {QStringLiteral("playlist_add"), t.onboardAddListTitle(), t.onboardAddListBody()},
      {QStringLiteral("auto_awesome"), t.onboardFeaturesTitle(), t.onboardFeaturesBody()},
      {QStringLiteral("rocket_launch"), t.onboardReadyTitle(), t.onboardReadyBody()},
  };
}

QCoro::Task<void> maybeShowOnboarding(QPointer<ui::ScreenServices> services, QPointer<QObject> home,
                                      bool hasPlaylists, bool tv) {
  if (!services) co_return;
  auto prefs = services->ref().read(state::preferencesProvider);
  const QString done = QString::fromLatin1(kOnboardingDonePreference);
  if (prefs->boolOrAbsent(done).value_or(false)) co_return;
  if (hasPlaylists) {
    // Written without showing anything, so deleting the playlists later doesn't bring the
    // introduction up.
    co_await prefs->setBool(done, true);
    co_return;
  }
  // The flag stays unwritten here, so the next start asks again.
  if (!home || !services) co_return;
  // Named: GCC 12 destroys temporaries of a co_await expression twice.
  const QString route = QString::fromLatin1(tv ? kTvOnboardingRoute : kOnboardingRoute);
  const QVariant result = co_await ui::pushForResult(services, route);
  // Any way of closing the page counts as done. The preferences are held by a shared pointer, so
  // this works even if the services went away during the wait.
  co_await prefs->setBool(done, true);
  if (result.toBool() && home && services)
    services->navigator().push(QString::fromLatin1(tv ? kTvPlaylistsRoute : kPlaylistsRoute));
}

QString dataNoticeText(const l10n::AppLocalizations& t, const QStringList& lost,
                       const QList<SecureStore::BoxDamage>& damaged) {
  const QString playlists = QString::fromLatin1(SecureStore::kPlaylistsBox);
  const QString channels = QString::fromLatin1(SecureStore::kChannelsBox);
  QStringList parts;
  // Lost playlists outrank lost channels: with both in the list, only the playlists paragraph is
  // written.
  if (lost.contains(playlists)) parts << t.dataLossWarningPlaylists();
  else if (lost.contains(channels)) parts << t.dataLossWarningChannelsOnly();
  // Repairs without loss are gathered into one paragraph at the end, so two mended boxes don't
  // repeat it.
  bool mended = false;
  for (const SecureStore::BoxDamage& d : damaged) {
    if (!d.lostEntries) mended = true;
    else if (d.box == playlists) parts << t.dataDamagedPlaylists();
    else if (d.box == channels) parts << t.dataDamagedChannels();
  }
  if (mended) parts << t.dataRepairedNothingLost();
  return parts.join(QStringLiteral("\n\n"));
}

// Not a coroutine itself; it returns the other overload's task with the desktop dialog filled in.
QCoro::Task<void> maybeShowDataLossWarning(QPointer<ui::ScreenServices> services, QPointer<QObject> home) {
  return maybeShowDataLossWarning(std::move(services), std::move(home), QStringLiteral("DataLossDialog"),
                                  [](const QString& body) { return QVariantMap{{QStringLiteral("body"), body}}; });
}

// The name and the function are taken by value: they are used after a suspension, when the
// caller's temporaries no longer exist.
QCoro::Task<void> maybeShowDataLossWarning(QPointer<ui::ScreenServices> services, QPointer<QObject> home,
                                           QString dialog, std::function<QVariantMap(const QString& body)> props) {
  if (!services) co_return;
  auto prefs = services->ref().read(state::preferencesProvider);
  QStringList lost;
  QList<SecureStore::BoxDamage> damaged;
  try {
    // Reading the flags also clears them, which is what makes the notice appear once.
    lost = co_await SecureStore::consumeDataLossFlags(prefs);
    damaged = co_await SecureStore::consumeDamageFlags(prefs);
  } catch (const std::exception&) {
    co_return;
  }
  if (lost.isEmpty() && damaged.isEmpty()) co_return;
  if (!home || !services) {
    // Already cleared above, so they are written back for a start that can show them.
    co_await SecureStore::restoreDataLossFlags(prefs, lost);
    co_await SecureStore::restoreDamageFlags(prefs, damaged);
    co_return;
  }
  const QString body = dataNoticeText(*services->texts(), lost, damaged);
  co_await services->dialogs().open(dialog, props(body));
}

}  // namespace oskelu::features
