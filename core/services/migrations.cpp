/*
 * Rewrites stored preferences through two awaited tasks that share one pattern: return if the flag
 * is set, walk a snapshot of the keys, change the matching ones, then set the flag. Group names
 * pass through one lookup table, and a list is stored again only if the lookup changed it.
 */
#include "core/services/migrations.h"

#include <QHash>

#include "core/state/preferences.h"

namespace oskelu::core {

QString migrateGroupId(const QString& groupKey) {
  // Many labels lead to one key, and no result is itself a row, so mapping a value twice gives the
  // same as mapping it once.
  static const QHash<QString, QString> table = {
      {QStringLiteral("Favoritos"), QStringLiteral("__favorites__")},
      {QStringLiteral("Sem categoria"), QStringLiteral("__no_category__")},
      {QStringLiteral("No category"), QStringLiteral("__no_category__")},
      {QStringLiteral("Sin categoría"), QStringLiteral("__no_category__")},
      {QStringLiteral("Sans catégorie"), QStringLiteral("__no_category__")},
      {QStringLiteral("Keine Kategorie"), QStringLiteral("__no_category__")},
      {QStringLiteral("Nessuna categoria"), QStringLiteral("__no_category__")},
      {QStringLiteral("Geen categorie"), QStringLiteral("__no_category__")},
      {QStringLiteral("Bez kategorii"), QStringLiteral("__no_category__")},
      {QStringLiteral("Без категории"), QStringLiteral("__no_category__")},
      {QStringLiteral("Kategorisiz"), QStringLiteral("__no_category__")},
      {QStringLiteral("Tanpa kategori"), QStringLiteral("__no_category__")},
      {QStringLiteral("कोई श्रेणी नहीं"), QStringLiteral("__no_category__")},
      {QStringLiteral("カテゴリなし"), QStringLiteral("__no_category__")},
      {QStringLiteral("카테고리 없음"), QStringLiteral("__no_category__")},
      {QStringLiteral("无分类"), QStringLiteral("__no_category__")},
      {QStringLiteral("بلا تصنيف"), QStringLiteral("__no_category__")},
  };
  return table.value(groupKey, groupKey);
}

bool _sameList(const QStringList& a, const QStringList& b) {
  // Equal sizes are settled first, which keeps b[i] in range below. Order counts.
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

QCoro::Task<void> migrateGroupSentinels(std::shared_ptr<state::Preferences> prefs) {
  // An absent flag counts as not done.
  if (prefs->boolOrAbsent(kGroupSentinelsMigrated).value_or(false)) co_return;
  // The loop walks its own list of keys, so writes made while it is suspended cannot disturb the
  // iteration.
  const QStringList keys = prefs->keys();
  for (const QString& key : keys) {
    if (!key.startsWith(QLatin1String("hidden_groups_")) &&
        !key.startsWith(QLatin1String("group_order_"))) {
      continue;
    }
    // Another type was never written there by this system; it is left as it is.
    const std::optional<QStringList> list = prefs->stringListOrAbsent(key);
    if (!list) continue;
    QStringList mapped;
    mapped.reserve(list->size());
    // Length and order are kept: {"Favoritos", "News"} becomes {"__favorites__", "News"}.
    for (const QString& g : *list) mapped.append(migrateGroupId(g));
    if (!_sameList(*list, mapped)) co_await prefs->setStringList(key, mapped);
  }
  // This key holds a single group name, not a list, so the prefix loop above does not cover it.
  const std::optional<QString> origin = prefs->stringOrAbsent(QStringLiteral("tv_last_origin_group"));
  if (origin) {
    const QString mapped = migrateGroupId(*origin);
    if (mapped != *origin) co_await prefs->setString(QStringLiteral("tv_last_origin_group"), mapped);
  }
  co_await prefs->setBool(kGroupSentinelsMigrated, true);
}

QCoro::Task<void> reprobeContentOnce(std::shared_ptr<state::Preferences> prefs) {
  if (prefs->boolOrAbsent(kContentReprobed).value_or(false)) co_return;
  const QStringList keys = prefs->keys();
  for (const QString& key : keys) {
    // The stored value plays no part: a false mark is removed like a true one.
    if (key.startsWith(QLatin1String("content_asked_"))) co_await prefs->remove(key);
  }
  co_await prefs->setBool(kContentReprobed, true);
}

}  // namespace oskelu::core
