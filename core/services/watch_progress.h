#pragma once
// How far the user got in a film, an episode or another item that is not live,
// one position per item in the preferences, so playback can resume there.
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace oskelu::state {
class Preferences;
}

namespace oskelu::core {

class WatchProgress {
 public:
  static constexpr char kPrefix[] = "watch_pos_";
  // Nothing under this is worth resuming.
  static constexpr std::chrono::microseconds kMinPosition{30'000'000};
  // At or past this share of a known duration the item counts as finished.
  static constexpr double kFinishedShare = 0.95;

  // A duration of zero or less is unknown. Errors of the store reach the caller.
  static QCoro::Task<void> save(std::shared_ptr<state::Preferences> prefs, QString key,
                                std::chrono::microseconds position,
                                std::chrono::microseconds duration);
  static std::optional<std::chrono::milliseconds> get(const state::Preferences& prefs,
                                                      const QString& key);
  static QCoro::Task<void> clear(std::shared_ptr<state::Preferences> prefs, QString key);
};

}  // namespace oskelu::core
