#pragma once
// The ten-foot introduction: the same four slides as the desktop's, one at a time, driven
// by the remote. OK or Right goes on (on the last slide: add a playlist now), Left goes
// back, Back closes without adding. Only key-downs act; every key is taken.
#include <QObject>
#include <QString>

#include "features/onboarding/onboarding_state.h"

namespace oskelu::tv {

class TvOnboardingScreenState : public features::OnboardingState {
  Q_OBJECT

 public:
  using OnboardingState::OnboardingState;

  // From TvKeyCatcher: the kind (KeyKind) and the Qt key of one event.
  Q_INVOKABLE bool key(int kind, int key, const QString& text = {});
};

// The page's state for QML: the factory the TV root calls for the "tvOnboarding" route.
class TvOnboardingPages : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  Q_INVOKABLE QObject* newScreen(QObject* services, QObject* reply, int routeKey, QObject* page);
};

void registerTvOnboardingTypes();

}  // namespace oskelu::tv
