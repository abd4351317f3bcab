#pragma once
// How far the TV interface keeps its content inside the screen edges.
#include <QCoroTask>

#include <optional>

#include "core/providers/stored_setting.h"
#include "core/state/container.h"

namespace oskelu::core {

// Stored by index: keep the order of the members.
enum class TvOverscanLevel { small = 0, standard = 1, medium = 2, large = 3 };

inline constexpr char kTvOverscanPreference[] = "tv_overscan_level";

std::optional<TvOverscanLevel> tvOverscanLevelFromIndex(qint64 index);

// Starts with the stored level; `standard` when none, or when it cannot be read.
class TvOverscanNotifier : public StoredSettingNotifier<TvOverscanLevel> {
 public:
  explicit TvOverscanNotifier(state::Ref ref);
  // Publishes, then stores the index; a failed write reaches the awaiting caller.
  QCoro::Task<void> set(TvOverscanLevel level) { return store(level); }
  // The next level, `large` wrapping to `small`.
  QCoro::Task<void> cycle();
};

extern const state::NotifierProvider<TvOverscanNotifier> tvOverscanProvider;

}  // namespace oskelu::core
