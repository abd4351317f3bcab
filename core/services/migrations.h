#pragma once
// One-shot rewrites of preferences written by earlier versions. Each runs once
// per installation and marks itself done only after its work, so one stopped
// half-way simply runs again (both are idempotent).
#include <QString>
#include <QStringList>
#include <memory>

#include <qcoro/qcorotask.h>

namespace oskelu::state {
class Preferences;
}

namespace oskelu::core {

inline constexpr char kGroupSentinelsMigrated[] = "group_sentinels_migrated_v1";
inline constexpr char kContentReprobed[] = "content_probe_reprobe_v1";

// Display labels that older versions stored in place of the favourites and
// no-category group keys become those keys.
QCoro::Task<void> migrateGroupSentinels(std::shared_ptr<state::Preferences> prefs);
// Forgets every playlist's films-and-series probe once, so it asks again.
QCoro::Task<void> reprobeContentOnce(std::shared_ptr<state::Preferences> prefs);
// Exact, case-sensitive; any other text comes back unchanged.
QString migrateGroupId(const QString& groupKey);
bool _sameList(const QStringList& a, const QStringList& b);

}  // namespace oskelu::core
