#pragma once
// Playing from a pushed page: the adult guard for the item's group, then the global
// player on the full player page (not opaque, over whatever page asked).
#include <QPointer>

#include <QCoroTask>

#include "core/models/channel.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

inline constexpr char kPlayerRoute[] = "player";

QCoro::Task<void> guardAndPlay(QPointer<ui::ScreenServices> services, core::Channel channel, bool isLive);

// "HH:mm" of a local time: the guide's fixed 24-hour pattern.
QString clockText(const QDateTime& t);

}  // namespace oskelu::features
