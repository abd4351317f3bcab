#include "player/media_player.h"

#include "moc_media_player.cpp"
