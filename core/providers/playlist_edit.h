#pragma once
#include <memory>

#include <QCoroTask>

#include "core/models/iptv_playlist.h"
#include "core/state/container.h"

namespace oskelu::core {

// After a playlist was edited: loads its channels again (errors rise here), stores or
// forgets its guide address, drops its cached films and series, and probes it again.
QCoro::Task<void> reloadPlaylistAfterEdit(state::Ref ref, std::shared_ptr<IptvPlaylist> playlist);

}  // namespace oskelu::core
