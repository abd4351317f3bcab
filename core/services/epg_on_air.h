#pragma once
// What a guide says of one channel at a moment: the programme on air and the one after.
#include <QDateTime>
#include <QString>

#include <optional>

#include "core/models/channel.h"
#include "core/services/epg_parser.h"

namespace oskelu::core {

// The programme of that guide channel that started before `at` and ends after it; null
// without a guide channel or such a programme.
const EpgProgram* programOnAir(const EpgData& guide, const std::optional<QString>& guideId, const QDateTime& at);
// The earliest programme of that guide channel starting after `at`, or null.
const EpgProgram* programAfter(const EpgData& guide, const std::optional<QString>& guideId, const QDateTime& at);
// The key under which the loaded guide holds the channel's programmes: none for a channel
// of a playlist other than the active one, since the loaded guide is the active playlist's
// and another playlist may use the same keys for other channels.
std::optional<QString> guideKeyOf(const Channel& channel, const std::optional<QString>& activePlaylistId);

}  // namespace oskelu::core
