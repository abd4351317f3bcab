#pragma once

#include <QString>

namespace oskelu::core {

// The signed-in account.
struct AppUser {
    QString uid;
    QString email;                       // empty when the account has none
    bool emailVerified = false;

    AppUser copyWith(bool verified) const { return AppUser{uid, email, verified}; }

    friend bool operator==(const AppUser&, const AppUser&) = default;
};

} // namespace oskelu::core
