// The grid row's item for the view tests, as the program registers it.
#include <QCoreApplication>

#include "features/guide/guide_grid_row_item.h"

static void registerForViewTests() { oskelu::features::registerGuideQmlTypes(); }
Q_CONSTRUCTOR_FUNCTION(registerForViewTests)
