/*
 * Keeps one resume position per key as whole milliseconds: save leaves, overwrites or removes the
 * entry depending on how far playback got, and get reads it back.
 */
#include "core/services/watch_progress.h"

#include "core/state/preferences.h"

namespace oskelu::core {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

QCoro::Task<void> WatchProgress::save(std::shared_ptr<state::Preferences> prefs, QString key,
                                      std::chrono::microseconds position,
                                      std::chrono::microseconds duration) {
  // An early stop leaves an older entry in place instead of clearing it.
  if (position < kMinPosition) co_return;
  const qint64 p = duration_cast<milliseconds>(position).count();  // toward zero
  if (duration.count() > 0) {
    const qint64 d = duration_cast<milliseconds>(duration).count();
    // With 100 min, d is 6,000,000, so the entry is removed from 5,700,000 ms on.
    if (double(p) >= double(d) * kFinishedShare) {
      co_await clear(prefs, key);
      co_return;
    }
  }
  co_await prefs->setInt(kPrefix + key, p);
}

std::optional<milliseconds> WatchProgress::get(const state::Preferences& prefs,
                                               const QString& key) {
  const auto v = prefs.intOrAbsent(kPrefix + key);
  // A stored zero or negative value reads as no position.
  if (v && *v > 0) return milliseconds(*v);
  return std::nullopt;
}

QCoro::Task<void> WatchProgress::clear(std::shared_ptr<state::Preferences> prefs, QString key) {
  co_await prefs->remove(kPrefix + key);
}

}  // namespace oskelu::core
