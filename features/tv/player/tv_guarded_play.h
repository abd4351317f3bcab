#pragma once
// Every play of the ten-foot interface goes through here: the adult guard first, then the
// TV player.
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "core/models/channel.h"
#include "core/providers/tv_player.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::tv {

// Plays `channel` on the TV player once the adult guard lets it (`group` decides);
// `before` runs first, inside the guard, so nothing happens after a refused PIN.
QCoro::Task<void> guardAndPlay(QPointer<ui::ScreenServices> services, std::optional<QString> group,
                               core::Channel channel, core::TvPlayOptions options,
                               std::function<void()> before = {});

}  // namespace oskelu::tv
