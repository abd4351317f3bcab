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

// Removes the two segments after each keyword followed by at least three more.
QString redactPath(const QString& path) {
  QStringList segments = path.split(u'/');
  for (qsizetype i = 0; i < segments.size(); ++i) {
    if (isCredentialKeyword(segments[i]) && segments.size() - i - 1 >= 3) {
      segments.remove(i + 1, 2);
    }
  }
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
  const qsizetype schemeEnd = url.indexOf(QStringLiteral("://"));
  static const QRegularExpression schemeRe(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"));
  if (schemeEnd <= 0 || !schemeRe.match(url.left(schemeEnd)).hasMatch())
    return maskCredentialParams(url);

  const QString scheme = url.left(schemeEnd);
  QString rest = url.mid(schemeEnd + 3);
  // Query and fragment go entirely.
  const qsizetype cut = rest.indexOf(QRegularExpression(QStringLiteral("[?#]")));
  if (cut >= 0) rest.truncate(cut);
  const qsizetype slash = rest.indexOf(u'/');
  QString authority = slash < 0 ? rest : rest.left(slash);
  const QString path = slash < 0 ? QString() : rest.mid(slash);
  const qsizetype at = authority.lastIndexOf(u'@');
  if (at >= 0) authority = authority.mid(at + 1);
  return scheme + QStringLiteral("://") + authority + redactPath(path);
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
    if (key.compare(u"username", Qt::CaseInsensitive) == 0 ||
        key.compare(u"password", Qt::CaseInsensitive) == 0)
      add(value);
  }
  const QStringList segments = url.path(QUrl::FullyEncoded).split(u'/');
  for (qsizetype i = 0; i < segments.size(); ++i) {
    if (isCredentialKeyword(segments[i]) && segments.size() - i - 1 >= 3) {
      add(QUrl::fromPercentEncoding(segments[i + 1].toUtf8()));
      add(QUrl::fromPercentEncoding(segments[i + 2].toUtf8()));
    }
  }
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

}  // namespace oskelu::core
