/*
 * Fixes the shared catalogue state to the series kind, adding nothing else.
 */
#include "features/series/series_screen_state.h"

namespace oskelu::features {

SeriesScreenState::SeriesScreenState(QObject* parent) : CatalogScreenState(Kind::Series, parent) {}

}  // namespace oskelu::features

#include "moc_series_screen_state.cpp"
