#pragma once
// Credentials in Xtream-Codes stream addresses: the addresses carry the user name
// and password as two path segments; stored copies (caches, backups, favourite
// keys) keep them out and playback puts them back.
#include <QString>

#include "core/models/strip_credentials.h"  // stripCredentials

namespace oskelu::core {

// Percent-encodes a text as a URI component: letters, digits and - _ . ! ~ * ' ( )
// stay, every other character becomes its UTF-8 bytes in upper-case %XX form.
QString encodeUriComponent(const QString& text);

// Inverse of stripCredentials: ".../live|movie|series/<file>" becomes
// ".../live|movie|series/<user>/<pass>/<file>" with both encoded; any other
// address is returned unchanged.
QString reinsertCredentials(const QString& url, const QString& username,
                            const QString& password);

}  // namespace oskelu::core
