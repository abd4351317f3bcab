#pragma once
// The application's first steps, run by the entry point after the splash is up.
#include <qcoro/qcorotask.h>

namespace oskelu::engine {
class Messenger;
struct AppContext;
}  // namespace oskelu::engine

namespace oskelu::app {

inline constexpr char kPipChannel[] = "oskelu/pip";

// Asks the host whether it runs on a TV device. Only a boolean true counts:
// no answer, an empty or odd answer, an error or "not implemented" all mean no.
QCoro::Task<bool> queryIsTV(engine::Messenger& messenger);

// Settles oskelu::isTV, then the rest of start-up.
QCoro::Task<> startUp(engine::AppContext& context);

}  // namespace oskelu::app
