/*
 * Registers the page state classes as creatable QML types of one module, version 1.0, so a page
 * can declare its state as an element.
 */
#include "features/search/content_screens.h"

#include <QQmlEngine>

#include <mutex>

#include "features/films/film_details_state.h"
#include "features/search/search_state.h"
#include "features/series/episodes_state.h"
#include "features/series/series_screen_state.h"

namespace oskelu::features {

void registerContentScreenTypes() {
  static std::once_flag once;
  // Both the program and the view tests may call this; later calls do nothing.
  std::call_once(once, [] {
    constexpr char kModule[] = "Oskelu.Vod";
    qmlRegisterType<FilmsScreenState>(kModule, 1, 0, "FilmsScreenState");
    qmlRegisterType<FilmDetailsState>(kModule, 1, 0, "FilmDetailsState");
    qmlRegisterType<SeriesScreenState>(kModule, 1, 0, "SeriesScreenState");
    qmlRegisterType<EpisodesState>(kModule, 1, 0, "EpisodesState");
    qmlRegisterType<SearchState>(kModule, 1, 0, "SearchState");
  });
}

}  // namespace oskelu::features
