#include "player/app_lifecycle.h"
