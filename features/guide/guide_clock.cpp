/*
 * Formats a time as local hours and minutes for the guide.
 */
#include "features/guide/guide_clock.h"

namespace oskelu::features {

QString clockText(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("HH:mm")); }

}  // namespace oskelu::features
