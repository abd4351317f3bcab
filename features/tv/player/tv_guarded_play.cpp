#include "features/tv/player/tv_guarded_play.h"

#include "features/ui/screen_services.h"

namespace oskelu::tv {

using namespace oskelu::core;

QCoro::Task<void> guardAndPlay(QPointer<ui::ScreenServices> services, std::optional<QString> group, Channel channel,
                               TvPlayOptions options, std::function<void()> before) {
  if (!services) co_return;
  state::Ref ref = services->ref();
  // Built before the await: GCC 12 destroys temporaries of a co_await expression twice.
  std::function<void()> action = [ref, channel, options, before]() mutable {
    if (before) before();
    if (ref.mounted()) ref.notifier(tvPlayerProvider).play(channel, options);
  };
  co_await services->guardAdultContent(std::move(group), std::move(action));
}

}  // namespace oskelu::tv
