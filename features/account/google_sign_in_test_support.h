#pragma once
// Tests only: a Google sign-in whose consent always ends with the failure the test holds
// in `code` and `text` (read at each sign-in, so a table of cases can change them).
#include <QString>

#include "core/providers/auth_notifier.h"
#include "core/state/container.h"

namespace oskelu::features::test {

inline state::Override googleSignInFailingWith(const QString* code, const QString* text) {
  return state::overrideWithValue(core::googleSignInProvider,
                                  core::GoogleSignIn{[code, text]() -> QCoro::Task<core::GoogleCredential> {
                                                       throw core::GoogleSignInError(*code, *text);
                                                       co_return core::GoogleCredential{};
                                                     },
                                                     [] {}});
}

}  // namespace oskelu::features::test
