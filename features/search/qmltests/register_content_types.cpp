// The content screens' state types for the view tests, as the program registers them.
#include <QCoreApplication>

#include "features/search/content_screens.h"

static void registerForViewTests() { oskelu::features::registerContentScreenTypes(); }
Q_CONSTRUCTOR_FUNCTION(registerForViewTests)
