#pragma once
// The one place that turns addresses and error texts into a form that is safe to
// log or show: Xtream-Codes addresses carry the account's user name and password
// in the path or the query, and network errors quote the address they failed on.
#include <QString>
#include <QStringList>
#include <QUrl>

namespace oskelu::core {

// The address down to scheme, host and port. Only a path known to hold no
// credentials stays: a stream address with its two account segments taken out
// (".../live/<user>/<pass>/1.ts" -> ".../live/1.ts", timeshift alike) and the
// server API's script names; user info, query and fragment always go. Text that
// is not an absolute address keeps only its host and port, or its scheme
// ("data:", "mailto:").
QString redactUrl(const QString& url);
QString redactUrl(const QUrl& url);

// The secrets an address carries (user info, the secret path segments below, the
// values of secret query keys), decoded.
QStringList credentialsIn(const QUrl& url);

// Any text (typically an error message): every absolute address in it redacted
// as above, every given secret masked in its plain and percent-encoded forms,
// and username=/password= values masked.
QString redactText(const QString& text, const QStringList& secrets = {});

// A query key whose value is secret: an account's name or password, a token, key,
// signature or session ("username", "pass", "pwd", "token", "api_key", "auth", ...,
// in any case).
bool isSecretQueryKey(QStringView key);

// The indexes of the segments of a path (split at '/') that may hold a secret: the
// account's two in a stream or time-shift address (".../live/<user>/<pass>/1.ts"),
// none in a server API address, and every non-empty one in a path of any other shape
// (".../epg/<user>/<pass>/guide.xml" is as likely as ".../guide.xml").
QList<qsizetype> secretPathSegments(const QStringList& segments);

}  // namespace oskelu::core
