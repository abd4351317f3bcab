#include "player/media_player.h"
