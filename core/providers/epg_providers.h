#pragma once
// The guide service and the loaded guide, shared by the home screens and the library keeper.
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "core/services/epg_parser.h"
#include "core/state/container.h"

namespace oskelu::core {

class EpgService;
// The one guide service, made on first use with the container's clock.
extern const state::Provider<std::shared_ptr<EpgService>> epgServiceProvider;
// The loaded guide: guide channel key to its programmes sorted by start.
extern const state::StateProvider<EpgData> epgDataProvider;

// A guide address the user typed for a playlist (in the settings) is kept through the
// playlist's loads; otherwise each load keeps the address its source names.
inline constexpr char kTypedGuidePrefix[] = "epg_url_typed_";
// Stores the typed address as the playlist's guide address, marked as the user's.
QCoro::Task<void> setTypedGuideAddress(state::Ref ref, QString playlistId, QString address);
// After a load whose source named `fromSource`: the address to load now, stored for the
// next start (the typed one when there is one). With `forgetWhenNone` a source that names
// none takes the stored address away (an edited playlist).
QCoro::Task<std::optional<QString>> keepGuideAddress(state::Ref ref, QString playlistId,
                                                     std::optional<QString> fromSource, bool forgetWhenNone = false);

}  // namespace oskelu::core
