#pragma once

#include <QString>

namespace oskelu::core {

// An Xtream-Codes stream address without its user-name and password path
// segments (".../live|movie|series/<user>/<pass>/<file>"), or the address
// unchanged. Addresses written to caches, backups and favourite keys go
// through this so that they never carry the account's credentials.
QString stripCredentials(const QString& url);

} // namespace oskelu::core
