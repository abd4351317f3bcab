#include "player/app_lifecycle.h"

#include "moc_app_lifecycle.cpp"
