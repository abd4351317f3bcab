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

// The secrets an address carries (user info, credential path segments,
// username/password query values), decoded; every path segment when the path
// has no shape known to be free of them.
QStringList credentialsIn(const QUrl& url);

// Any text (typically an error message): every absolute address in it redacted
// as above, every given secret masked in its plain and percent-encoded forms,
// and username=/password= values masked.
QString redactText(const QString& text, const QStringList& secrets = {});

// A query key that carries the account ("username", "password", in any case).
bool isCredentialQueryKey(QStringView key);

// The indexes of the two path segments that hold the account in a stream address
// (".../live/<user>/<pass>/1.ts"); none for any other path.
QList<qsizetype> accountSegments(const QStringList& segments);

}  // namespace oskelu::core
