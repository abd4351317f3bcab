/*
 * Reads the stored index as an overscan level, giving none outside 0 to 3, and steps the setting
 * round its four levels through set(), which publishes and stores.
 */
#include "core/providers/tv_overscan.h"

namespace oskelu::core {

std::optional<TvOverscanLevel> tvOverscanLevelFromIndex(qint64 index) {
  if (index < 0 || index > 3) return std::nullopt;
  return static_cast<TvOverscanLevel>(index);
}

TvOverscanNotifier::TvOverscanNotifier(state::Ref ref)
    : StoredSettingNotifier(ref, {kTvOverscanPreference, "TV overscan level", TvOverscanLevel::standard,
                                  &tvOverscanLevelFromIndex}) {}

QCoro::Task<void> TvOverscanNotifier::cycle() {
  // From large, (3 + 1) % 4 gives 0, small.
  return set(static_cast<TvOverscanLevel>((static_cast<int>(state()) + 1) % 4));
}

const state::NotifierProvider<TvOverscanNotifier> tvOverscanProvider{
    [](state::Ref ref) { return std::make_unique<TvOverscanNotifier>(ref); }, "tvOverscan"};

}  // namespace oskelu::core
