#pragma once
// Test support: the player page that the navigator holds on top, made as its view makes it
// and started as after its first frame, for screens that open the player.
#include <memory>

#include "features/player/player_screen_state.h"
#include "features/ui/navigator.h"
#include "features/ui/screen_services.h"

namespace oskelu::features::test {

// Null when the top route is not a player page.
inline std::unique_ptr<PlayerScreenState> startTopPlayerPage(ui::ScreenServices& services) {
  ui::Navigator& nav = services.navigator();
  if (nav.top() != QLatin1String(PlayerScreenState::kRoute)) return nullptr;
  const QModelIndex top = nav.index(nav.depth() - 1);
  auto page = std::make_unique<PlayerScreenState>(services.ref(), &services, nav.data(top, ui::Navigator::KeyRole).toInt(),
                                                  nav.data(top, ui::Navigator::PropsRole).toMap());
  page->start();
  return page;
}

}  // namespace oskelu::features::test
