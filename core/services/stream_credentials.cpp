/*
 * Percent-encodes text, and puts an encoded user name and password back in front of the last
 * segment of a live, movie or series address.
 */
#include "core/services/stream_credentials.h"

#include <QRegularExpression>
#include <QUrl>

namespace oskelu::core {

QString encodeUriComponent(const QString& text) {
  return QString::fromLatin1(QUrl::toPercentEncoding(text, "!~*'()"));
}

QString reinsertCredentials(const QString& url, const QString& username,
                            const QString& password) {
  // Greedy first group: the last live/movie/series segment followed by exactly one more.
  static const QRegularExpression pattern(
      QStringLiteral("^(.*/(?:live|movie|series))/([^/]+)$"));
  const QRegularExpressionMatch m = pattern.match(url);
  if (!m.hasMatch()) return url;
  // Encoding turns a slash inside either value into %2F, so each stays one path segment.
  return m.captured(1) + u'/' + encodeUriComponent(username) + u'/' +
         encodeUriComponent(password) + u'/' + m.captured(2);
}

}  // namespace oskelu::core
