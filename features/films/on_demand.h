#pragma once
// What the content screens share: the list of the active playlist, the text of a failed
// load, and (from the player) opening the player page.
#include <QString>

#include <chrono>
#include <exception>
#include <optional>
#include <vector>

#include "core/models/channel.h"
#include "core/state/async_value.h"
#include "features/player/open_player.h"

namespace oskelu::features {

// The list a content provider gives, when it belongs to the active playlist. While a
// new playlist's list loads (or fails) the provider still holds the previous one's.
template <class T>
const std::vector<T>* activeList(const state::AsyncValue<std::vector<T>>& value, const std::optional<QString>& active) {
  const std::vector<T>* list = value.valueOrNull();
  if (list && !list->empty() && (!active || list->front().playlistId != *active)) return nullptr;
  return list;
}

// The message of a failure, with any account credentials taken out.
QString failureText(const std::exception_ptr& error);

}  // namespace oskelu::features
