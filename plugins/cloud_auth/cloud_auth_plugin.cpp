/*
 * Carries account calls and sign-in state between the engine's messenger and the AuthSession that
 * belongs to the messenger's CloudApp. The method handler checks the method name and the session
 * at once, then starts run(), which restores the session, awaits one step and answers with the
 * user that results. The stream handler subscribes to userChanged and leaves the first value to
 * announce(). Both coroutines hold the session through a QPointer, because it can be destroyed
 * while they are suspended.
 */
#include "plugins/cloud_auth/cloud_auth_plugin.h"

#include <QPointer>
#include <QVariantMap>

#include "core/services/cloud_error.h"
#include "engine/messenger.h"
#include "plugins/cloud_auth/auth_session.h"
#include "plugins/cloud_core/cloud_app.h"

namespace oskelu::plugins::cloud_auth {

namespace {

// Signed out is an invalid QVariant, which callers receive as null; replies and stream events
// share this one shape.
QVariant userValue(const std::optional<CloudUser>& user) {
  if (!user) return QVariant();
  return QVariantMap{{QStringLiteral("uid"), user->uid},
                     {QStringLiteral("email"), user->email},
                     {QStringLiteral("emailVerified"), user->emailVerified},
                     {QStringLiteral("providers"), user->providers}};
}

// One call, answered when the session's step ends.
QCoro::Task<> run(QPointer<AuthSession> session, engine::MethodCall call, engine::MethodReply reply) {
  // Call and reply are held by value, so they live in the coroutine frame across each suspension.
  // A missing argument reads as an empty string and is passed on to the session like that.
  const QVariantMap a = call.arguments.toMap();
  auto arg = [&a](const char* name) { return a.value(QString::fromLatin1(name)).toString(); };
  const QString& m = call.method;
  try {
    // Restoring comes before the method is looked at, so even currentUser answers with the state
    // after restore() has finished.
    co_await session->restore();
    if (!session) throw core::CloudError(QStringLiteral("app-deleted"), QStringLiteral("The cloud client is gone."));
    QVariant result;
    // Nothing to await here: the shared reply below already carries the current user.
    if (m == u"currentUser") {
    } else if (m == u"signUp") {
      co_await session->signUp(arg("email"), arg("password"));
    } else if (m == u"signInWithPassword") {
      co_await session->signInWithPassword(arg("email"), arg("password"));
    } else if (m == u"signInWithGoogle") {
      co_await session->signInWithGoogle(arg("idToken"), arg("accessToken"));
    } else if (m == u"sendPasswordReset") {
      co_await session->sendPasswordReset(arg("email"));
    } else if (m == u"sendEmailVerification") {
      co_await session->sendEmailVerification();
    } else if (m == u"reload") {
      co_await session->reload();
    } else if (m == u"reauthenticateWithPassword") {
      co_await session->reauthenticateWithPassword(arg("email"), arg("password"));
    } else if (m == u"reauthenticateWithGoogle") {
      co_await session->reauthenticateWithGoogle(arg("idToken"), arg("accessToken"));
    } else if (m == u"delete") {
      co_await session->deleteUser();
    } else if (m == u"requireRecentSignIn") {
      co_await session->requireRecentSignIn();
    } else if (m == u"signOut") {
      co_await session->signOut();
    }
    // The step may have suspended, so the session is tested again. If it is gone, the answer is
    // null, as for a signed-out user.
    reply.success(session ? userValue(session->currentUser()) : QVariant());
  } catch (const core::CloudError& e) {
    reply.error(e.code(), e.message());
  } catch (const std::exception& e) {
    reply.error(QStringLiteral("internal-error"), QString::fromUtf8(e.what()));
  }
}

// Gives a new listener its first value, since the userChanged connection reports only later
// changes. Nothing is sent if the session disappears during the restore.
QCoro::Task<> announce(QPointer<AuthSession> session, engine::EventSink sink) {
  co_await session->restore();
  if (session) sink.success(userValue(session->currentUser()));
}

AuthSession* sessionOf(engine::Messenger& messenger) {
  return AuthSession::of(cloud_core::CloudApp::of(messenger));
}

}  // namespace

void registerWithRegistrar(engine::PluginRegistrar& registrar) {
  engine::Messenger* messenger = &registrar.messenger();
  messenger->setMethodHandler(QString::fromLatin1(kChannel),
                              [messenger](const engine::MethodCall& call, engine::MethodReply reply) {
                                // Keep this list in step with the branches in run(). A name listed
                                // here without a branch there would do nothing and still be
                                // answered as a success with the current user.
                                static const QStringList kMethods{
                                    QStringLiteral("currentUser"), QStringLiteral("signUp"),
                                    QStringLiteral("signInWithPassword"), QStringLiteral("signInWithGoogle"),
                                    QStringLiteral("sendPasswordReset"), QStringLiteral("sendEmailVerification"),
                                    QStringLiteral("reload"), QStringLiteral("reauthenticateWithPassword"),
                                    QStringLiteral("reauthenticateWithGoogle"), QStringLiteral("delete"),
                                    QStringLiteral("requireRecentSignIn"), QStringLiteral("signOut")};
                                if (!kMethods.contains(call.method)) return reply.notImplemented();
                                AuthSession* session = sessionOf(*messenger);
                                if (!session)
                                  return reply.error(QStringLiteral("no-app"),
                                                     QStringLiteral("The cloud client is not initialised."));
                                // The returned task is not awaited: the coroutine runs on after
                                // the handler returns and owns the reply from here.
                                run(session, call, std::move(reply));
                              });
  messenger->setStreamHandler(
      QString::fromLatin1(kStateChannel),
      engine::StreamHandler{[messenger](const QVariant&, engine::EventSink sink) {
                              AuthSession* session = sessionOf(*messenger);
                              if (!session)
                                return engine::MethodResult::error(
                                    QStringLiteral("no-app"), QStringLiteral("The cloud client is not initialised."));
                              // A listener that left is forgotten at the next change.
                              auto link = std::make_shared<QMetaObject::Connection>();
                              *link = QObject::connect(session, &AuthSession::userChanged, session, [session, sink, link] {
                                // The connection handle sits behind a shared pointer because
                                // connect() returns it only after this lambda has been built. With
                                // the session as context object, the connection ends when the
                                // session does.
                                if (!sink.active()) {
                                  QObject::disconnect(*link);
                                  return;
                                }
                                sink.success(userValue(session->currentUser()));
                              });
                              // Connecting comes first, so a change during the restore is not
                              // missed; the listener can therefore see the same user twice.
                              announce(session, sink);
                              return engine::MethodResult::success();
                            },
                            {}});
}

}  // namespace oskelu::plugins::cloud_auth
