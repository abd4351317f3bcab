/*
 * Turns key-downs from the remote into steps through the introduction: one slide on, one slide
 * back, or closed with false. Also gives QML the factory that makes this state for a page.
 */
#include "features/tv/onboarding/tv_onboarding_screen_state.h"

#include <QQmlEngine>

#include "features/tv/keys/tv_keys.h"
#include "features/ui/screen_services.h"

namespace oskelu::tv {

bool TvOnboardingScreenState::key(int kind, int qtKey, const QString&) {
  if (KeyKind(kind) != KeyKind::down) return true;
  switch (keyRole(qtKey)) {
    case KeyRole::ok:
    case KeyRole::right: next(); break;
    // On the first slide this asks for -1, and the index is expected to stay at 0.
    case KeyRole::left: setIndex(index() - 1); break;
    case KeyRole::back: finish(false); break;
    default: break;
  }
  return true;
}

QObject* TvOnboardingPages::newScreen(QObject* services, QObject* reply, int routeKey, QObject* page) {
  // Services that are null or of another type give nullptr, so the caller must be ready for no
  // state.
  auto* s = qobject_cast<ui::ScreenServices*>(services);
  return s ? new TvOnboardingScreenState(s, reply, routeKey, page) : nullptr;
}

void registerTvOnboardingTypes() {
  qmlRegisterSingletonType<TvOnboardingPages>("Oskelu.Tv", 1, 0, "TvOnboardingPages",
                                              [](QQmlEngine*, QJSEngine*) -> QObject* { return new TvOnboardingPages; });
  qmlRegisterUncreatableType<TvOnboardingScreenState>("Oskelu.Tv", 1, 0, "TvOnboardingScreenState",
                                                      "made by TvOnboardingPages");
}

}  // namespace oskelu::tv

#include "moc_tv_onboarding_screen_state.cpp"
