#include "core/providers/tv_overscan.h"

#include <QtDebug>

#include "core/state/preferences.h"

namespace oskelu::core {

std::optional<TvOverscanLevel> tvOverscanLevelFromIndex(qint64 index) {
  if (index < 0 || index > 3) return std::nullopt;
  return static_cast<TvOverscanLevel>(index);
}

namespace {
TvOverscanLevel storedLevel(state::Ref ref) {
  try {
    if (auto index = ref.read(state::preferencesProvider)->getInt(kTvOverscanPreference))
      if (auto level = tvOverscanLevelFromIndex(*index)) return *level;
  } catch (const std::exception& e) {
    qWarning("TV overscan level not read: %s", e.what());
  }
  return TvOverscanLevel::standard;
}
}  // namespace

TvOverscanNotifier::TvOverscanNotifier(state::Ref ref) : Notifier(ref, storedLevel(ref)) {}

QCoro::Task<void> TvOverscanNotifier::set(TvOverscanLevel level) {
  state::Ref self = ref();
  publish(level);
  auto prefs = self.read(state::preferencesProvider);
  co_await prefs->setInt(kTvOverscanPreference, static_cast<qint64>(level));
}

QCoro::Task<void> TvOverscanNotifier::cycle() {
  return set(static_cast<TvOverscanLevel>((static_cast<int>(state()) + 1) % 4));
}

const state::NotifierProvider<TvOverscanNotifier> tvOverscanProvider{
    [](state::Ref ref) { return std::make_unique<TvOverscanNotifier>(ref); }, "tvOverscan"};

}  // namespace oskelu::core
