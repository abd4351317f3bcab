#include "core/services/redaction.h"

#include <QRegularExpression>
#include <algorithm>
#include <QUrlQuery>

namespace oskelu::core {
namespace {

const QString kMask = QStringLiteral("***");

bool isCredentialKeyword(QStringView segment) {
  return segment == u"live" || segment == u"movie" || segment == u"series" ||
         segment == u"timeshift";
}

// The path when its shape is known to hold no credentials once the account's
// two segments of a stream address are taken out; empty otherwise. Any other
// path may carry them (".../playlist/<user>/<pass>/m3u_plus", "/<user>/<pass>/1").
QString knownSafePath(const QString& path) {
  static const QRegularExpression stream(
      QStringLiteral("^/(live|movie|series)/[^/]+/[^/]+/([^/]+)$"));
  static const QRegularExpression timeshift(
      QStringLiteral("^/timeshift/[^/]+/[^/]+/([^/]+/[^/]+/[^/]+)$"));
  static const QRegularExpression api(
      QStringLiteral("^/(player_api\\.php|xmltv\\.php|streaming/timeshift\\.php)$"));
  if (const auto m = stream.match(path); m.hasMatch())
    return u'/' + m.captured(1) + u'/' + m.captured(2);
  if (const auto m = timeshift.match(path); m.hasMatch())
    return QStringLiteral("/timeshift/") + m.captured(1);
  if (api.match(path).hasMatch()) return path;
  return {};
}

QString maskCredentialParams(const QString& text) {
  static const QRegularExpression params(
      QStringLiteral("\\b(username|password)=[^&\\s\"'<>,;]*"),
      QRegularExpression::CaseInsensitiveOption);
  QString out = text;
  out.replace(params, QStringLiteral("\\1=") + kMask);
  return out;
}

}  // namespace

QString redactUrl(const QString& url) {
  // Split by hand rather than through QUrl: the text may be malformed, and nothing
  // of it may survive in a form that a parser would have normalised differently.
  static const QRegularExpression schemeRe(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"));
  static const QRegularExpression endOfAuthority(QStringLiteral("[/?#\\\\]"));
  const qsizetype schemeEnd = url.indexOf(QStringLiteral("://"));
  const bool absolute = schemeEnd > 0 && schemeRe.match(url.left(schemeEnd)).hasMatch();
  QString rest = absolute ? url.mid(schemeEnd + 3) : url.trimmed();
  if (!absolute && rest.startsWith(QStringLiteral("//"))) rest.remove(0, 2);  // scheme-relative
  const qsizetype cut = rest.indexOf(endOfAuthority);
  QString authority = cut < 0 ? rest : rest.left(cut);
  // User info goes whole (it may itself hold '@' or ':').
  if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) authority = authority.mid(at + 1);

  if (!absolute) {
    // "data:...", "mailto:...": only the scheme; "host:8080/..." or "host/...":
    // only the host and port.
    static const QRegularExpression opaque(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?![0-9]*$)"));
    if (const auto m = opaque.match(authority); m.hasMatch()) return m.captured(1) + u':';
    return authority;
  }
  QString path;
  if (cut >= 0 && rest.at(cut) == u'/') {
    static const QRegularExpression queryOrFragment(QStringLiteral("[?#]"));
    QString tail = rest.mid(cut);
    if (const qsizetype end = tail.indexOf(queryOrFragment); end >= 0) tail.truncate(end);
    path = knownSafePath(tail);
  }
  return url.left(schemeEnd) + QStringLiteral("://") + authority + path;
}

QString redactUrl(const QUrl& url) { return redactUrl(QString::fromUtf8(url.toEncoded())); }

QStringList credentialsIn(const QUrl& url) {
  QStringList out;
  auto add = [&out](const QString& s) {
    if (!s.isEmpty() && !out.contains(s)) out.append(s);
  };
  add(url.userName(QUrl::FullyDecoded));
  add(url.password(QUrl::FullyDecoded));
  const QUrlQuery query(url);
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
    if (isCredentialQueryKey(key)) add(value);
  }
  const QString path = url.path(QUrl::FullyEncoded);
  const QStringList segments = path.split(u'/');
  for (qsizetype i = 0; i < segments.size(); ++i) {
    if (isCredentialKeyword(segments[i]) && segments.size() - i - 1 >= 3) {
      add(QUrl::fromPercentEncoding(segments[i + 1].toUtf8()));
      add(QUrl::fromPercentEncoding(segments[i + 2].toUtf8()));
    }
  }
  // A path of no known shape may hold the account anywhere
  // (".../playlist/<user>/<pass>/m3u_plus"), and servers echo it.
  if (knownSafePath(path).isEmpty())
    for (const QString& segment : segments) add(QUrl::fromPercentEncoding(segment.toUtf8()));
  return out;
}

QString redactText(const QString& text, const QStringList& secrets) {
  static const QRegularExpression urlRe(
      QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://[^\\s\"'<>]+"));
  QString out;
  qsizetype last = 0;
  auto it = urlRe.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += text.mid(last, m.capturedStart() - last);
    out += redactUrl(m.captured());
    last = m.capturedEnd();
  }
  out += text.mid(last);

  // Longest first, so that a secret containing another is masked whole.
  QStringList forms;
  for (const QString& s : secrets) {
    // One or two characters would mask ordinary words and digits; such secrets
    // only ever appear inside addresses, which are redacted above.
    if (s.size() < 3) continue;
    forms << s << QString::fromLatin1(QUrl::toPercentEncoding(s))
          << QString::fromLatin1(QUrl::toPercentEncoding(s, "!~*'()"))
          << QString::fromLatin1(QUrl::toPercentEncoding(s, "!$&'()*+,;=:@/"));
    QString plus = QString::fromLatin1(QUrl::toPercentEncoding(s, " "));
    forms << plus.replace(u' ', u'+');
  }
  forms.removeDuplicates();
  std::sort(forms.begin(), forms.end(),
            [](const QString& a, const QString& b) { return a.size() > b.size(); });
  for (const QString& f : forms) out.replace(f, kMask);
  return maskCredentialParams(out);
}

bool isCredentialQueryKey(QStringView key) {
  return key.compare(u"username", Qt::CaseInsensitive) == 0 || key.compare(u"password", Qt::CaseInsensitive) == 0;
}

QList<qsizetype> accountSegments(const QStringList& segments) {
  for (qsizetype i = 0; i + 3 < segments.size(); ++i)
    if (isCredentialKeyword(segments[i])) return {i + 1, i + 2};
  return {};
}

}  // namespace oskelu::core
