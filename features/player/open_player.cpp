#include "features/player/open_player.h"

#include "core/providers/global_player.h"
#include "features/player/player_screen_state.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

void openPlayer(ui::ScreenServices& services, const core::Channel& channel, bool isLive,
                std::optional<std::chrono::milliseconds> startAt) {
  services.navigator().push(QLatin1String(kPlayerRoute), PlayerScreenState::routeProps(channel, isLive), false);
  core::PlayOptions options;
  options.isLive = isLive;
  if (startAt) options.startAt = std::chrono::duration_cast<std::chrono::microseconds>(*startAt);
  services.ref().notifier(core::globalPlayerProvider).play(channel, options);
}

QCoro::Task<void> guardAndOpenPlayer(QPointer<ui::ScreenServices> services, core::Channel channel, bool isLive) {
  if (!services) co_return;
  std::optional<QString> group = channel.group();
  // Built before the await: GCC 12 destroys temporaries of a co_await expression twice.
  std::function<void()> action = [services, channel = std::move(channel), isLive] {
    if (services) openPlayer(*services, channel, isLive);
  };
  co_await services->guardAdultContent(std::move(group), std::move(action));
}

}  // namespace oskelu::features
