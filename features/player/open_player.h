#pragma once
// The one way a page opens the full player for an item: a new player page that is given
// the item (so it shows its title and controls, offers and keeps the position of what is
// not live, and stops it when left), pushed over whatever page is shown.
#include <QPointer>

#include <QCoroTask>

#include "core/models/channel.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::features {

inline constexpr char kPlayerRoute[] = "player";

// Pushes the page (not opaque, no transition); the page starts the item itself after its
// first frame, once it has offered a stored position, so nothing plays from here. The
// older player page, if any, goes once the new one plays.
void openPlayer(ui::ScreenServices& services, const core::Channel& channel, bool isLive);

// The adult guard for the item's group, then openPlayer.
QCoro::Task<void> guardAndOpenPlayer(QPointer<ui::ScreenServices> services, core::Channel channel, bool isLive);

}  // namespace oskelu::features
