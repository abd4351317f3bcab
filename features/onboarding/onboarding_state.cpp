/*
 * Keeps the position in the introduction and turns the way it ends into one answer: next() on
 * slide 3 closes the page with true, skip() on an earlier one with false. A language change
 * rebuilds the texts through refresh() and leaves the position alone.
 */
#include "features/onboarding/onboarding_state.h"

#include <algorithm>

#include "core/providers/locale_notifier.h"
#include "features/onboarding/onboarding_flow.h"
#include "features/ui/page_result.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

// A null or unrelated reply object becomes a null pointer in the cast.
OnboardingState::OnboardingState(ui::ScreenServices* services, QObject* reply, int routeKey, QObject* parent)
    : WatchedScreenState(services, parent), reply_(qobject_cast<ui::DialogRequests*>(reply)), routeKey_(routeKey) {
  refresh();
}

void OnboardingState::refresh() {
  watcher_.watch(core::localeProvider);  // the texts follow the language
  slides_.clear();
  for (const OnboardingSlide& s : onboardingSlides(*services_->texts()))
    slides_ << QVariantMap{{QStringLiteral("icon"), s.icon}, {QStringLiteral("title"), s.title},
                           {QStringLiteral("body"), s.body}};
  Q_EMIT changed();
}

void OnboardingState::setIndex(int index) {
  // Positions run from 0 to 3, so 4 becomes 3 and -1 becomes 0.
  index = std::clamp(index, 0, kSlides - 1);
  if (index == index_) return;
  index_ = index;
  Q_EMIT indexChanged();
}

void OnboardingState::next() {
  if (last())
    finish(true);
  else
    setIndex(index_ + 1);
}

void OnboardingState::skip() {
  if (!last()) finish(false);
}

void OnboardingState::finish(bool addPlaylist) {
  // Nothing of this page is used after it: the answer may resume the opener at once.
  ui::closePage(services_, reply_, routeKey_, addPlaylist);
}

}  // namespace oskelu::features

#include "moc_onboarding_state.cpp"
