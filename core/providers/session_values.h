#pragma once
// Plain values of the running session, replaced whole by whoever writes them, and the
// program's version.
#include <QDateTime>
#include <QString>

#include <optional>

#include "core/state/container.h"

namespace oskelu::core {

// The search text of the phone and desktop home screen.
extern const state::StateProvider<QString> searchQueryProvider;
// When the sleep timer ends, or none.
extern const state::StateProvider<std::optional<QDateTime>> sleepTimerEndsProvider;
// The running program's version text.
extern const state::FutureProvider<QString> appVersionProvider;

}  // namespace oskelu::core
