#include "features/guide/play_from_page.h"

#include "core/providers/global_player.h"

namespace oskelu::features {

QCoro::Task<void> guardAndPlay(QPointer<ui::ScreenServices> services, core::Channel channel, bool isLive) {
  if (!services) co_return;
  std::optional<QString> group = channel.group();
  // Built before the await: GCC 12 destroys temporaries of a co_await expression twice.
  std::function<void()> action = [services, channel = std::move(channel), isLive] {
    if (!services) return;
    ui::Navigator& nav = services->navigator();
    // The home pushes the page itself only while it is shown; from a pushed page we do.
    if (!nav.isOpen(QLatin1String(kPlayerRoute))) nav.push(QLatin1String(kPlayerRoute), {}, false);
    core::PlayOptions options;
    options.isLive = isLive;
    services->ref().notifier(core::globalPlayerProvider).play(channel, options);
  };
  co_await services->guardAdultContent(std::move(group), std::move(action));
}

QString clockText(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("HH:mm")); }

}  // namespace oskelu::features
