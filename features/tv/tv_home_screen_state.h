#pragma once
// The TV home screen until its full design lands: the same library upkeep as the
// desktop home, shown in the ten-foot layout.
#include "features/home/home_screen_state.h"

namespace oskelu::features {

class TvHomeScreenState : public HomeScreenState {
  Q_OBJECT

 public:
  explicit TvHomeScreenState(state::Ref ref, QObject* parent = nullptr) : HomeScreenState(ref, parent, true) {}
  bool tv() const override { return true; }
};

}  // namespace oskelu::features
