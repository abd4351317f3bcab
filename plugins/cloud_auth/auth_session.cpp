/*
 * Keeps one signed-in account in memory and mirrors it as a JSON entry in the secret store. A
 * sign-in gets a token grant from the identity service and passes through adopt(), which looks up
 * the account, fills the fields, writes the entry and signals the change. Calls that need an ID
 * token go through idToken(), which restores the remembered session first and refreshes the token
 * when too little time is left. The methods are coroutines, so the object may be destroyed or the
 * user may change at a co_await; QPointer guards and uid comparisons after the wait catch that.
 */
#include "plugins/cloud_auth/auth_session.h"

#include <QPointer>

#include <nlohmann/json.hpp>

#include "core/services/cloud_error.h"
#include "core/services/secret_store.h"
#include "plugins/cloud_core/cloud_app.h"

namespace oskelu::plugins::cloud_auth {

using core::CloudError;
using nlohmann::json;

namespace {
constexpr char kObjectName[] = "oskelu-cloud-auth";

// Refusals after which the remembered session is of no use.
bool sessionIsDead(const QString& code) {
  // Codes outside this list, such as one for a network failure, leave the session in place, so a
  // later refresh can still succeed.
  return code == u"user-token-expired" || code == u"user-not-found" || code == u"user-disabled" ||
         code == u"invalid-user-token";
}
}  // namespace

AuthSession* AuthSession::of(cloud_core::CloudApp& app) {
  if (!app.configured()) return nullptr;
  // The app object is the registry: the session is its direct child, found by object name, so
  // repeated calls return the same one and it is destroyed with the app.
  auto* s = app.findChild<AuthSession*>(QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly);
  if (!s) {
    s = new AuthSession(app.config(), app.secretStore(), &app);
    s->setObjectName(QString::fromLatin1(kObjectName));
  }
  return s;
}

AuthSession::AuthSession(core::CloudConfig config, std::shared_ptr<core::SecretStore> secrets, QObject* parent)
    : QObject(parent), api_(std::move(config)), secrets_(std::move(secrets)), now_([] {
        return QDateTime::currentDateTimeUtc();
      }) {}

QCoro::Task<void> AuthSession::restore() {
  if (restored_) co_return;
  QPointer<AuthSession> self(this);
  std::optional<QString> stored;
  try {
    stored = co_await secrets_->read(QString::fromLatin1(kSessionEntry));
  } catch (const std::exception&) {
    qWarning("The remembered cloud session could not be read; signed out");
  }
  // The flag is tested again because a sign-in or sign-out may have finished during the read; the
  // stored copy must not overwrite that newer state.
  if (!self || restored_) co_return;
  restored_ = true;
  if (!stored) co_return;
  const QByteArray bytes = stored->toUtf8();
  // With exceptions turned off, malformed JSON gives a discarded value, which is not an object, so
  // a damaged entry ends as signed out.
  const auto j = json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
  if (!j.is_object()) co_return;
  auto text = [&](const char* k) {
    auto it = j.find(k);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
  };
  CloudUser u{text("uid"), text("email"), j.value("emailVerified", false) == true, {}};
  if (auto p = j.find("providers"); p != j.end() && p->is_array())
    for (const auto& e : *p)
      if (e.is_string()) u.providers << QString::fromStdString(e.get<std::string>());
  refreshToken_ = text("refreshToken");
  // A uid without a refresh token could never obtain an ID token, so both are required before a
  // user is announced.
  if (u.uid.isEmpty() || refreshToken_.isEmpty()) co_return;
  user_ = u;  // the ID token is fetched when first needed
  emit userChanged();
}

QCoro::Task<void> AuthSession::persist() {
  if (!user_) co_return;
  json providers = json::array();
  for (const QString& p : user_->providers) providers.push_back(p.toStdString());
  const json j{{"uid", user_->uid.toStdString()},
               {"email", user_->email.toStdString()},
               {"emailVerified", user_->emailVerified},
               {"providers", providers},
               {"refreshToken", refreshToken_.toStdString()}};
  co_await secrets_->write(QString::fromLatin1(kSessionEntry), QString::fromStdString(j.dump()));
}

// Clears memory only; the stored entry is left to the caller. Setting restored_ keeps a read still
// under way from bringing the user back, and the signal is sent only if somebody was signed in.
void AuthSession::forget() {
  const bool had = user_.has_value();
  user_.reset();
  idToken_.clear();
  refreshToken_.clear();
  expiresAt_ = {};
  signedInAt_ = {};
  restored_ = true;
  if (had) emit userChanged();
}

QCoro::Task<void> AuthSession::clear() {
  // A session that is no use any more (expired, its account gone) is forgotten here even
  // when the stored copy cannot be deleted; the next start finds it dead again.
  forget();
  co_await secrets_->remove(QString::fromLatin1(kSessionEntry));
}

QCoro::Task<void> AuthSession::adopt(TokenGrant grant) {
  QPointer<AuthSession> self(this);
  // The lookup comes before any field is changed, so if it throws, the previous session stays
  // intact.
  const AccountInfo info = co_await api_.lookup(grant.idToken);
  if (!self) co_return;
  restored_ = true;
  idToken_ = grant.idToken;
  refreshToken_ = grant.refreshToken;
  expiresAt_ = now_().addSecs(grant.expiresInSeconds);
  signedInAt_ = now_();
  // The looked-up uid is preferred; the grant's own fills in when the lookup returned none.
  user_ = CloudUser{info.uid.isEmpty() ? grant.uid : info.uid, info.email, info.emailVerified, info.providers};
  co_await persist();
  if (self) emit userChanged();
}

void AuthSession::requireUser() const {
  if (!user_) throw CloudError(QStringLiteral("no-current-user"), QStringLiteral("Nobody is signed in."));
}

QCoro::Task<QString> AuthSession::idToken(bool forceRefresh) {
  co_await restore();
  requireUser();
  // With 301 seconds left the cached token is returned; with exactly 300 it is refreshed. After a
  // restore idToken_ is empty, so the first call always refreshes.
  if (!forceRefresh && !idToken_.isEmpty() && now_().secsTo(expiresAt_) > kRefreshMarginSeconds) co_return idToken_;
  QPointer<AuthSession> self(this);
  // Copied before the wait, so that the answer can be matched to the account it was requested for.
  const QString uid = user_->uid;
  TokenGrant g;
  std::exception_ptr failure;
  bool dead = false;
  try {
    g = co_await api_.refresh(refreshToken_);
  } catch (const CloudError& e) {
    // Kept for later because C++ does not allow co_await inside a catch handler, and clear() has
    // to be awaited.
    failure = std::current_exception();
    dead = sessionIsDead(e.code());
  }
  // If another account signed in during the refresh, its tokens must neither be replaced by this
  // grant nor cleared by this failure.
  const bool sameUser = self && user_ && user_->uid == uid;
  if (failure) {
    if (dead && sameUser) co_await clear();
    std::rethrow_exception(failure);
  }
  if (!sameUser) throw CloudError(QStringLiteral("no-current-user"), QStringLiteral("The user signed out."));
  idToken_ = g.idToken;
  refreshToken_ = g.refreshToken;
  expiresAt_ = now_().addSecs(g.expiresInSeconds);
  // The refresh token may differ from the stored one, so the entry is rewritten for the next
  // start.
  co_await persist();
  // The session may have gone while the store wrote (the program closing): the token is
  // the grant's, not read from it.
  co_return g.idToken;
}

QCoro::Task<QString> AuthSession::withToken() { co_return co_await idToken(false); }

QCoro::Task<void> AuthSession::signUp(QString email, QString password) {
  co_await adopt(co_await api_.signUp(email, password));
}

QCoro::Task<void> AuthSession::signInWithPassword(QString email, QString password) {
  co_await adopt(co_await api_.signInWithPassword(email, password));
}

QCoro::Task<void> AuthSession::signInWithGoogle(QString googleIdToken, QString googleAccessToken) {
  co_await adopt(co_await api_.signInWithGoogle(googleIdToken, googleAccessToken));
}

QCoro::Task<void> AuthSession::sendPasswordReset(QString email) { co_await api_.sendPasswordReset(email); }

QCoro::Task<void> AuthSession::sendEmailVerification() {
  co_await api_.sendEmailVerification(co_await withToken());
}

QCoro::Task<void> AuthSession::reload() {
  QPointer<AuthSession> self(this);
  const QString token = co_await withToken();
  const AccountInfo info = co_await api_.lookup(token);
  // The answer is dropped if the user signed out or changed while the lookup ran.
  if (!self || !user_ || user_->uid != info.uid) co_return;
  CloudUser next{info.uid, info.email, info.emailVerified, info.providers};
  // An unchanged account causes neither a store write nor a signal.
  if (next == *user_) co_return;
  user_ = next;
  co_await persist();
  if (self) emit userChanged();
}

QCoro::Task<void> AuthSession::reauthenticateWithPassword(QString email, QString password) {
  co_await restore();
  requireUser();
  // Taken before the sign-in request, so the new credential is compared with the account that was
  // signed in when the call began.
  const QString uid = user_->uid;
  co_await reauthenticate(uid, co_await api_.signInWithPassword(email, password));
}

QCoro::Task<void> AuthSession::reauthenticateWithGoogle(QString googleIdToken, QString googleAccessToken) {
  co_await restore();
  requireUser();
  const QString uid = user_->uid;
  co_await reauthenticate(uid, co_await api_.signInWithGoogle(googleIdToken, googleAccessToken));
}

QCoro::Task<void> AuthSession::reauthenticate(QString uid, TokenGrant grant) {
  // Checked before adopt() touches anything, which is what leaves the current session as it was on
  // a mismatch. On a match, adopt() also renews the sign-in time that requireRecentSignIn() reads.
  if (grant.uid != uid)
    throw CloudError(QStringLiteral("user-mismatch"), QStringLiteral("The credential belongs to another account."));
  co_await adopt(std::move(grant));
}

QCoro::Task<void> AuthSession::deleteUser() {
  QPointer<AuthSession> self(this);
  // If the service refuses the deletion, the exception leaves here and the local session is kept.
  co_await api_.deleteAccount(co_await withToken());
  if (self) co_await clear();
}

QCoro::Task<void> AuthSession::requireRecentSignIn() {
  co_await restore();
  requireUser();
  // A session restored from an earlier run counts as old: its sign-in time is not known.
  if (!signedInAt_.isValid() || signedInAt_.secsTo(now_()) > kRecentSignInSeconds)
    throw CloudError(QStringLiteral("requires-recent-login"),
                     QStringLiteral("This operation needs a recent sign-in. Sign in again first."));
}

QCoro::Task<void> AuthSession::signOut() {
  QPointer<AuthSession> self(this);
  // Waiting for the restore first lets forget() see a remembered user and signal the sign-out.
  co_await restore();
  if (!self) co_return;
  // The stored session goes first: a sign-out the secret store refused is reported, and
  // the user stays signed in rather than being signed in again at the next start.
  co_await secrets_->remove(QString::fromLatin1(kSessionEntry));
  if (self) self->forget();
}

}  // namespace oskelu::plugins::cloud_auth

#include "moc_auth_session.cpp"
