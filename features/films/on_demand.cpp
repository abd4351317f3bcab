#include "features/films/on_demand.h"

#include "core/providers/global_player.h"
#include "core/services/redaction.h"
#include "features/player/player_screen_state.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

void openPlayer(ui::ScreenServices& services, const core::Channel& channel, bool isLive,
                std::optional<std::chrono::milliseconds> startAt) {
  ui::Navigator& nav = services.navigator();
  // The page is given the item, so that it knows a film from a live channel and, when
  // left, stops a film and keeps its position.
  if (!nav.isOpen(QLatin1String(kPlayerRoute)))
    nav.push(QLatin1String(kPlayerRoute), PlayerScreenState::routeProps(channel, isLive), false);
  core::PlayOptions options;
  options.isLive = isLive;
  if (startAt) options.startAt = std::chrono::duration_cast<std::chrono::microseconds>(*startAt);
  services.ref().notifier(core::globalPlayerProvider).play(channel, options);
}

QString failureText(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return core::redactText(QString::fromUtf8(e.what()));
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace oskelu::features
