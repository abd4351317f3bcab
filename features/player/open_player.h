#pragma once
// The one way a page opens the full player for an item: a new player page that is given
// the item (so it shows its title and controls, seeks and keeps the position of what is
// not live, and stops it when left), pushed over whatever page is shown.
#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <optional>

#include "core/models/channel.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::features {

inline constexpr char kPlayerRoute[] = "player";

// Pushes the page (not opaque, no transition) and plays the item; the older player page,
// if any, goes once the new one shows. Pushed before playing, so the home does not push
// a second one.
void openPlayer(ui::ScreenServices& services, const core::Channel& channel, bool isLive,
                std::optional<std::chrono::milliseconds> startAt = std::nullopt);

// The adult guard for the item's group, then openPlayer.
QCoro::Task<void> guardAndOpenPlayer(QPointer<ui::ScreenServices> services, core::Channel channel, bool isLive);

}  // namespace oskelu::features
