#pragma once
// Shared values: plain ones replaced whole by whoever writes them, the program's version
// and the guide service.
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

#include "core/services/epg_parser.h"
#include "core/state/container.h"

namespace oskelu::core {

// The search text of the phone and desktop home screen.
extern const state::StateProvider<QString> searchQueryProvider;
// When the sleep timer ends, or none.
extern const state::StateProvider<std::optional<QDateTime>> sleepTimerEndsProvider;
// The running program's version text.
extern const state::FutureProvider<QString> appVersionProvider;

class EpgService;
// The one guide service, made on first use with the container's clock.
extern const state::Provider<std::shared_ptr<EpgService>> epgServiceProvider;
// The loaded guide: guide channel key to its programmes sorted by start.
extern const state::StateProvider<EpgData> epgDataProvider;

}  // namespace oskelu::core
