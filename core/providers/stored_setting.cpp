/*
 * Moves single settings between the setting holders and the preferences, as an index or a list of
 * texts. Both reads go through one helper that turns an exception into a logged "none", so the
 * holder can use its fallback; the writes catch nothing.
 */
#include "core/providers/stored_setting.h"

#include <QtDebug>

#include "core/state/preferences.h"

namespace oskelu::core::detail {

namespace {
// The result has the getter's own optional type, so a failed read and an absent value look the
// same to the caller.
template <class Get>
auto readLogged(state::Ref ref, const char* name, Get get) -> decltype(get(*ref.read(state::preferencesProvider))) {
  try {
    return get(*ref.read(state::preferencesProvider));
  } catch (const std::exception& e) {
    qWarning("%s not read: %s", name, e.what());
    return std::nullopt;
  }
}
}  // namespace

std::optional<qint64> storedIndex(state::Ref ref, const char* key, const char* name) {
  return readLogged(ref, name, [key](const state::Preferences& prefs) { return prefs.getInt(key); });
}

std::optional<QStringList> storedList(state::Ref ref, const char* key, const char* name) {
  return readLogged(ref, name, [key](const state::Preferences& prefs) { return prefs.getStringList(key); });
}

QCoro::Task<void> storeSetting(state::Ref ref, const char* key, qint64 index) {
  auto prefs = ref.read(state::preferencesProvider);
  co_await prefs->setInt(key, index);
}

QCoro::Task<void> storeSetting(state::Ref ref, const char* key, QStringList list) {
  auto prefs = ref.read(state::preferencesProvider);
  co_await prefs->setStringList(key, list);
}

}  // namespace oskelu::core::detail
