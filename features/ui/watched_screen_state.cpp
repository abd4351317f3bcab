/*
 * Ties the watcher's change signal to the virtual refresh(); the constructor only connects,
 * because a virtual call made there would not reach the derived class.
 */
#include "features/ui/watched_screen_state.h"

#include "features/ui/screen_services.h"

namespace oskelu::ui {

WatchedScreenState::WatchedScreenState(ScreenServices* services, QObject* parent)
    : QObject(parent), services_(services), watcher_(services->ref(), this) {
  connect(&watcher_, &state::StateWatcher::changed, this, [this] { refresh(); });
}

}  // namespace oskelu::ui

#include "moc_watched_screen_state.cpp"
