#pragma once
// Google sign-in on the desktop: the OAuth 2.0 authorisation-code flow for installed
// applications (RFC 8252) with PKCE S256 (RFC 7636). The consent page opens in the
// system browser; the answer comes back to a listener on the IPv4 loopback interface on
// a free port. Only a GET on the redirect path with the right state and a code is taken;
// anything else is answered 404 and the flow keeps waiting, up to a time limit.
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include "core/services/cloud_config.h"
#include "core/services/http_client.h"
#include "core/state/clock.h"

namespace oskelu::core {

struct GoogleCredential {
  QString idToken;
  QString accessToken;
};

// what() is the text the screens show or search: "cancelled" appears in it when the
// user refused or the flow was cancelled; a flow that ran out of time ends "timed-out"
// with a localised text for the screen.
class GoogleSignInError : public std::runtime_error {
 public:
  GoogleSignInError(QString code, const QString& message)
      : std::runtime_error(message.toStdString()), code_(std::move(code)) {}
  // "cancelled", "timed-out", "could-not-open-browser", "state-mismatch", "oauth-error",
  // "token-exchange-failed"
  const QString& code() const { return code_; }

 private:
  QString code_;
};

// What a sign-in screen says of a failed Google sign-in: nothing when the user gave up or
// the page went away, the flow's own text when it ran out of time, `generic` otherwise.
std::optional<QString> googleSignInFailureText(const std::exception& failure, const QString& generic);

class DesktopGoogleAuth {
 public:
  // Opens the address in the system browser; false when it could not.
  using UrlOpener = std::function<QCoro::Task<bool>(QUrl)>;
  static constexpr std::chrono::minutes kDefaultTimeLimit{5};

  // The localised texts of the failures the screens show as they are.
  struct Texts {
    QString couldNotOpen;  // the browser did not open
    QString timedOut;      // no answer within the time limit
  };

  // The time limit runs on `clock` (the system clock when null).
  DesktopGoogleAuth(CloudConfig config, UrlOpener opener, std::chrono::milliseconds timeLimit = kDefaultTimeLimit,
                    HttpOptions http = {}, std::shared_ptr<state::Clock> clock = nullptr);
  ~DesktopGoogleAuth();

  // The listener is closed and the HTTP client ended however it ends.
  QCoro::Task<GoogleCredential> signIn(Texts texts);
  // Ends a running sign-in as "cancelled" (the sign-in page went away).
  void cancel();

  // PKCE: the challenge of a verifier (base64url of its SHA-256, no padding).
  static QString challengeOf(const QString& verifier);

 private:
  struct Flow;
  CloudConfig config_;
  UrlOpener opener_;
  std::chrono::milliseconds timeLimit_;
  HttpOptions http_;
  std::shared_ptr<state::Clock> clock_;
  std::shared_ptr<Flow> running_;
};

}  // namespace oskelu::core
