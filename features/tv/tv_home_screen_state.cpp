#include "features/tv/tv_home_screen_state.h"
