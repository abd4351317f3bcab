/*
 * Opens the player page by pushing a route whose properties carry the item; the guarded form hands
 * that push to the adult guard as an action to run.
 */
#include "features/player/open_player.h"

#include "features/player/player_screen_state.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

void openPlayer(ui::ScreenServices& services, const core::Channel& channel, bool isLive) {
  services.navigator().push(QLatin1String(kPlayerRoute), PlayerScreenState::routeProps(channel, isLive), false);
}

QCoro::Task<void> guardAndOpenPlayer(QPointer<ui::ScreenServices> services, core::Channel channel, bool isLive) {
  if (!services) co_return;
  // Copied before channel is moved into the action below, after which its group could no longer be
  // read.
  std::optional<QString> group = channel.group();
  // Built before the await: GCC 12 destroys temporaries of a co_await expression twice.
  std::function<void()> action = [services, channel = std::move(channel), isLive] {
    if (services) openPlayer(*services, channel, isLive);
  };
  co_await services->guardAdultContent(std::move(group), std::move(action));
}

}  // namespace oskelu::features
