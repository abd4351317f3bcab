#include "core/providers/session_values.h"

#include <QCoreApplication>

namespace oskelu::core {

const state::StateProvider<QString> searchQueryProvider{[](state::Ref) { return QString(); }, "searchQuery"};

const state::StateProvider<std::optional<QDateTime>> sleepTimerEndsProvider{
    [](state::Ref) { return std::optional<QDateTime>(); }, "sleepTimerEnds"};

// The host sets the version from the build before the application starts.
const state::FutureProvider<QString> appVersionProvider{
    [](state::Ref) -> QCoro::Task<QString> { co_return QCoreApplication::applicationVersion(); }, "appVersion"};

}  // namespace oskelu::core
