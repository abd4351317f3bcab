#include "core/models/strip_credentials.h"

#include <QRegularExpression>

namespace oskelu::core {

QString stripCredentials(const QString& url) {
    // Greedy first group: the last live/movie/series segment followed by exactly
    // three more segments.
    static const QRegularExpression pattern(
        QStringLiteral("^(.*/(?:live|movie|series))/[^/]+/[^/]+/([^/]+)$"));
    const QRegularExpressionMatch m = pattern.match(url);
    if (!m.hasMatch()) {
        return url;
    }
    return m.captured(1) + QLatin1Char('/') + m.captured(2);
}

} // namespace oskelu::core
