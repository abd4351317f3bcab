#pragma once
// The series tab: the films tab's grid with the account's series.
#include "features/films/catalog_screen_state.h"

namespace oskelu::features {

class SeriesScreenState : public CatalogScreenState {
  Q_OBJECT
 public:
  explicit SeriesScreenState(QObject* parent = nullptr);
};

}  // namespace oskelu::features
