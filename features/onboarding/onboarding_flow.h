#pragma once
// What the home runs once after it started: the introduction at the first use, and the
// notice of a store that had to start empty or was found damaged.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <vector>

#include "core/services/secure_store.h"

namespace oskelu::l10n {
class AppLocalizations;
}
namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::features {

inline constexpr char kOnboardingDonePreference[] = "onboarding_done";
inline constexpr char kOnboardingRoute[] = "onboarding";
inline constexpr char kPlaylistsRoute[] = "playlists";
// The ten-foot interface's own introduction and playlist manager.
inline constexpr char kTvOnboardingRoute[] = "tvOnboarding";
inline constexpr char kTvPlaylistsRoute[] = "tvPlaylists";

struct OnboardingSlide {
  QString icon;
  QString title;
  QString body;
};

// The four slides of both introductions, in the language of `texts`.
std::vector<OnboardingSlide> onboardingSlides(const l10n::AppLocalizations& texts);

// Shows the introduction once per installation; a user who already has playlists never
// sees it. "Add playlist" on its last slide opens the playlist manager (both of the
// interface `tv` names). `home` is the page that asks: when it has gone, nothing is shown.
QCoro::Task<void> maybeShowOnboarding(QPointer<ui::ScreenServices> services, QPointer<QObject> home,
                                      bool hasPlaylists, bool tv);
// Tells once what start-up found: a store recreated empty because its key was lost, or
// a store that was damaged, and whether that cost entries. When the page has gone the
// flags are put back for the next start.
QCoro::Task<void> maybeShowDataLossWarning(QPointer<ui::ScreenServices> services, QPointer<QObject> home);
// As above, in the interface's own `dialog` with the properties `props` gives it for
// the notice's text.
QCoro::Task<void> maybeShowDataLossWarning(QPointer<ui::ScreenServices> services, QPointer<QObject> home,
                                           QString dialog, std::function<QVariantMap(const QString& body)> props);
// The notice: one paragraph for each thing that happened.
QString dataNoticeText(const l10n::AppLocalizations& texts, const QStringList& lostKeys,
                       const QList<core::SecureStore::BoxDamage>& damaged);

}  // namespace oskelu::features
