#pragma once
// The one place that turns addresses and error texts into a form that is safe to
// log or show: Xtream-Codes addresses carry the account's user name and password
// in the path or the query, and network errors quote the address they failed on.
#include <QString>
#include <QStringList>
#include <QUrl>

namespace oskelu::core {

// The address with its user info, query and fragment removed, and the two
// segments that follow a live, movie, series or timeshift segment removed when
// at least three segments follow it (".../live/<user>/<pass>/1.ts" ->
// ".../live/1.ts"). Text that is not an absolute address has its
// username=/password= values masked instead.
QString redactUrl(const QString& url);
QString redactUrl(const QUrl& url);

// The secrets an address carries (user info, credential path segments,
// username/password query values), decoded.
QStringList credentialsIn(const QUrl& url);

// Any text (typically an error message): every absolute address in it redacted
// as above, every given secret masked in its plain and percent-encoded forms,
// and username=/password= values masked.
QString redactText(const QString& text, const QStringList& secrets = {});

}  // namespace oskelu::core
