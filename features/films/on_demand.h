#pragma once
// What the content screens share: opening the player page over the current page, and
// the text of a failed load.
#include <QString>

#include <chrono>
#include <exception>
#include <optional>
#include <vector>

#include "core/models/channel.h"
#include "core/state/async_value.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::features {

inline constexpr char kPlayerRoute[] = "player";

// Pushes the player page (not opaque, over whatever page is shown) unless it is open,
// then plays the channel; the page is pushed first so the home does not push a second.
void openPlayer(ui::ScreenServices& services, const core::Channel& channel, bool isLive,
                std::optional<std::chrono::milliseconds> startAt = std::nullopt);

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
