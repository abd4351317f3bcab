#include "core/services/redaction.h"

#include <QRegularExpression>
#include <algorithm>
#include <optional>
#include <QUrlQuery>

namespace oskelu::core {
namespace {

const QString kMask = QStringLiteral("***");

// The account segments of a path of a shape known to hold nothing else secret; none
// when the shape is not known. Stream and time-shift addresses carry the account as
// their first two segments after the kind; the server API's scripts carry it only in
// the query.
std::optional<QList<qsizetype>> knownShapeSecrets(const QStringList& s) {
  auto filled = [&s](qsizetype from) {
    for (qsizetype i = from; i < s.size(); ++i)
      if (s[i].isEmpty()) return false;
    return true;
  };
  if (s.size() == 5 && (s[1] == u"live" || s[1] == u"movie" || s[1] == u"series") && filled(1))
    return QList<qsizetype>{2, 3};
  if (s.size() == 7 && s[1] == u"timeshift" && filled(1)) return QList<qsizetype>{2, 3};
  if ((s.size() == 2 && (s[1] == u"player_api.php" || s[1] == u"xmltv.php")) ||
      (s.size() == 3 && s[1] == u"streaming" && s[2] == u"timeshift.php"))
    return QList<qsizetype>{};
  return std::nullopt;
}

// The path when its shape is known to hold no credentials once the account's
// segments are taken out; empty otherwise (and for a path of no segment).
QString knownSafePath(const QString& path) {
  QStringList segments = path.split(u'/');
  const auto secret = knownShapeSecrets(segments);
  if (!secret) return {};
  for (auto it = secret->crbegin(); it != secret->crend(); ++it) segments.removeAt(*it);
  return segments.join(u'/');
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
    if (isSecretQueryKey(key)) add(value);
  }
  // Servers echo the address in their errors.
  const QStringList segments = url.path(QUrl::FullyEncoded).split(u'/');
  for (qsizetype i : secretPathSegments(segments)) add(QUrl::fromPercentEncoding(segments[i].toUtf8()));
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

bool isSecretQueryKey(QStringView key) {
  static const QRegularExpression secret(
      QStringLiteral("user|login|mail|pass|pwd|token|key|auth|secret|sign|session|cred|hash|^(pw|sig|sid|u|p)$"),
      QRegularExpression::CaseInsensitiveOption);
  return secret.match(key.toString()).hasMatch();
}

QList<qsizetype> secretPathSegments(const QStringList& segments) {
  if (auto known = knownShapeSecrets(segments)) return *known;
  QList<qsizetype> all;
  for (qsizetype i = 0; i < segments.size(); ++i)
    if (!segments[i].isEmpty()) all.append(i);
  return all;
}

}  // namespace oskelu::core
