/*
 * Maps a playlist type to its text name; anything but xtream gives "m3u".
 */
#include "core/models/iptv_playlist.h"

namespace oskelu::core {

QString iptvPlaylistTypeName(IptvPlaylistType type) {
    return type == IptvPlaylistType::xtream ? QStringLiteral("xtream") : QStringLiteral("m3u");
}

} // namespace oskelu::core
