// The three cloud plug-ins against real peers: the account emulator of firebase-tools
// (sign-in calls and their error codes) and the document stand-in (owner-only access).
#include <functional>

#include <QElapsedTimer>
#include <QVariantMap>
#include <gtest/gtest.h>

#include "core/providers/preference_test_support.h"
#include "core/services/cloud_error.h"
#include "engine/engine.h"
#include "engine/messenger.h"
#include "plugins/cloud_auth/auth_session.h"
#include "plugins/cloud_auth/cloud_auth_plugin.h"
#include "plugins/cloud_auth/identity_toolkit.h"
#include "plugins/cloud_core/cloud_app.h"
#include "plugins/cloud_core/cloud_core_plugin.h"
#include "plugins/cloud_firestore/cloud_firestore_plugin.h"
#include "plugins/cloud_firestore/firestore_client.h"
#include "testing/auth_emulator.h"
#include "testing/fake_firestore.h"
#include "testing/fake_oauth_server.h"
#include "testing/run_task.h"

namespace oskelu::plugins {
namespace {

using engine::MethodResult;
using testing_support::runTask;
using testing_support::waitUntil;

// Set up once for the CloudPlugins suite and shared by its tests. defaultConfig() reads the
// service addresses from it, so a Program with the default configuration can only be built while
// that suite runs; the plain TEST cases do without it.
testing_support::AuthEmulator* emulator = nullptr;

// One installation's program side: an engine with the three cloud plug-ins.
struct Program {
  engine::Engine engine{engine::EngineProject{}};
  // Shared rather than owned: handing the same store to a second Program after the first is gone
  // plays the next start of the same installation.
  std::shared_ptr<core::test::MemorySecretStore> secrets;
  QList<QVariant> states;
  // Declared last, so it is destroyed first: the subscription ends while the engine it listens on
  // and the list its callback fills are still there.
  std::unique_ptr<engine::EventSubscription> sub;

  explicit Program(std::shared_ptr<core::test::MemorySecretStore> s = std::make_shared<core::test::MemorySecretStore>(),
                   std::optional<core::CloudConfig> config = std::nullopt, const QString& firestore = {})
      : secrets(std::move(s)) {
    cloud_firestore::registerWithRegistrar(*engine.registrarForPlugin(cloud_firestore::kPluginName));
    cloud_auth::registerWithRegistrar(*engine.registrarForPlugin(cloud_auth::kPluginName));
    cloud_core::registerWithRegistrar(*engine.registrarForPlugin(cloud_core::kPluginName));
    // The store is in place before initializeCore runs, so whatever that call starts already works
    // with the test's memory store.
    cloud_core::CloudApp::of(engine.messenger()).setSecretStore(secrets);
    core::CloudConfig c = config.value_or(defaultConfig());
    // Without an address the configuration keeps the one it came with; only the document test
    // passes its own.
    if (!firestore.isEmpty()) c.firestoreUrl = firestore;
    // A failed start is recorded with EXPECT, since ASSERT returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(call(cloud_core::kChannel, "initializeCore", c.toMap()).isSuccess());
  }
  static core::CloudConfig defaultConfig() {
    core::CloudConfig c;
    c.apiKey = QStringLiteral("test-key");
    c.projectId = QString::fromLatin1(testing_support::AuthEmulator::kProjectId);
    c.identityToolkitUrl = emulator->identityToolkitUrl();
    c.secureTokenUrl = emulator->secureTokenUrl();
    return c;
  }
  // runTask drives the coroutine to its result, so a test reads as a plain sequence of calls.
  // State events travel separately and may come after the reply, which is why tests wait for them
  // with waitUntil.
  MethodResult call(const char* channel, const char* method, QVariant args = {}) {
    return runTask(engine.messenger().invokeMethod(QString::fromLatin1(channel), QString::fromLatin1(method), args));
  }
  MethodResult auth(const char* method, QVariantMap args = {}) { return call(cloud_auth::kChannel, method, args); }
  void listen() {
    // An invalid QVariant in the list stands for "signed out", a map for a signed-in user. The
    // callback holds `this`, so a Program has to stay where it was built.
    sub = engine.messenger().listen(QString::fromLatin1(cloud_auth::kStateChannel), {}, nullptr,
                                    [this](const QVariant& v) { states.append(v); });
  }
  // Reaches past the channels to the session itself, for what the tests read or set directly: the
  // current user, the ID token and the clock.
  cloud_auth::AuthSession& session() { return *cloud_auth::AuthSession::of(cloud_core::CloudApp::of(engine.messenger())); }
};

// Leaving the password out gives the one the accounts are created with, so a case that wants a
// failure for a wrong password has to name another.
QVariantMap creds(const QString& email, const QString& password = QStringLiteral("secret-pass")) {
  return {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
}

class CloudPlugins : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    emulator = new testing_support::AuthEmulator;
    // The reason is kept instead of asserted here, so that SetUp can fail a test with it.
    startError = emulator->start();
  }
  static void TearDownTestSuite() {
    delete emulator;
    emulator = nullptr;
  }
  void SetUp() override {
    // Comes first because the next line talks to the emulator; a fatal failure in SetUp also keeps
    // the test body from running. Removing the accounts lets a test sign up its addresses without
    // meeting those of an earlier one.
    ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
    emulator->deleteAllAccounts();
  }
  static inline QString startError;
};

TEST_F(CloudPlugins, SignUpPublishesTheUserAndTheVerificationLinkVerifiesIt) {
  Program p;
  p.listen();
  // The first state arrives without any account call: listening alone is enough to learn that
  // nobody is signed in.
  ASSERT_TRUE(waitUntil([&] { return p.states.size() == 1; }));
  EXPECT_FALSE(p.states[0].isValid()) << "signed out at first";

  const MethodResult r = p.auth("signUp", creds("ann@example.com"));
  ASSERT_TRUE(r.isSuccess()) << r.errorCode().toStdString();
  // Exactly one more event is expected for the sign-up, so index 1 is the new user. A sign-up that
  // published twice could run past this count.
  ASSERT_TRUE(waitUntil([&] { return p.states.size() == 2; }));
  const QVariantMap user = p.states[1].toMap();
  EXPECT_EQ(user.value("email").toString(), "ann@example.com");
  EXPECT_FALSE(user.value("emailVerified").toBool());
  EXPECT_EQ(user.value("providers").toStringList(), QStringList{"password"});
  // Remembered in the secret store, refresh token and all.
  EXPECT_TRUE(p.secrets->entries.value("cloud_session").contains(user.value("uid").toString()));

  ASSERT_TRUE(p.auth("sendEmailVerification").isSuccess());
  QList<testing_support::EmulatorOobCode> codes = emulator->oobCodes();
  ASSERT_EQ(codes.size(), 1);
  EXPECT_EQ(codes[0].requestType, "VERIFY_EMAIL");
  // The click changes the account at the emulator only. The program learns of it through the
  // reload below, which fetches the user again and publishes it with emailVerified set.
  emulator->click(codes[0]);
  ASSERT_TRUE(p.auth("reload").isSuccess());
  ASSERT_TRUE(waitUntil([&] { return p.states.last().toMap().value("emailVerified").toBool(); }));

  ASSERT_TRUE(p.auth("sendPasswordReset", {{"email", "ann@example.com"}}).isSuccess());
  codes = emulator->oobCodes();
  // Searches the list instead of counting it, because the verification code requested earlier may
  // still be in there.
  EXPECT_TRUE(std::any_of(codes.begin(), codes.end(), [](const auto& c) { return c.requestType == "PASSWORD_RESET"; }));

  ASSERT_TRUE(p.auth("signOut").isSuccess());
  ASSERT_TRUE(waitUntil([&] { return !p.states.last().isValid(); }));
  EXPECT_FALSE(p.secrets->entries.contains("cloud_session"));
}

TEST_F(CloudPlugins, FailuresCarryTheCodesTheScreensLookFor) {
  Program p;
  ASSERT_TRUE(p.auth("signUp", creds("bob@example.com")).isSuccess());
  // The table below runs signed out. Its last case, "reload", relies on that and also shows that
  // none of the failed calls before it left a user behind.
  ASSERT_TRUE(p.auth("signOut").isSuccess());
  // A second Program with its own store creates the account to be disabled, so p stays signed out.
  // The uid is read from its session because the emulator disables accounts by uid.
  const QString uid = [] {
    Program q;
    EXPECT_TRUE(q.auth("signUp", creds("off@example.com")).isSuccess());
    return q.session().currentUser()->uid;
  }();
  emulator->setDisabled(uid, true);

  struct Case {
    const char* method;
    QVariantMap args;
    QStringList codes;  // the emulator's answer depends on its e-mail enumeration setting
  } cases[] = {
      {"signInWithPassword", creds("bob@example.com", "not-it"), {"wrong-password", "invalid-credential"}},
      {"signInWithPassword", creds("nobody@example.com"), {"user-not-found", "invalid-credential"}},
      {"signUp", creds("bob@example.com"), {"email-already-in-use"}},
      {"signUp", creds("weak@example.com", "123"), {"weak-password"}},
      {"signUp", creds("not-an-address"), {"invalid-email"}},
      {"signInWithPassword", creds("off@example.com"), {"user-disabled"}},
      {"reload", {}, {"no-current-user"}},
  };
  for (const Case& c : cases) {
    const MethodResult r = p.auth(c.method, c.args);
    // A call that succeeds ends the test here, since it could have signed a user in and changed
    // what the later cases mean. A wrong code is only recorded, and the table goes on.
    ASSERT_TRUE(r.isError()) << c.method;
    EXPECT_TRUE(c.codes.contains(r.errorCode())) << c.method << " " << r.errorCode().toStdString();
  }

  core::CloudConfig down = Program::defaultConfig();
  // The port is a free one, so nothing accepts the connection. The credentials are those of an
  // existing account, which leaves the address as the reason for the failure.
  down.identityToolkitUrl = QStringLiteral("http://127.0.0.1:%1/x").arg(testing_support::freeLoopbackPort());
  Program offline(std::make_shared<core::test::MemorySecretStore>(), down);
  EXPECT_EQ(offline.auth("signInWithPassword", creds("bob@example.com")).errorCode(), "network-request-failed");
}

// Three rules show in the table. Text after " : " is detail and does not change the code. A
// message without an entry of its own is lower-cased with hyphens, as SOMETHING_NEW becomes
// something-new. An empty message gives internal-error.
TEST(CloudAuthErrors, ServiceMessagesMapToTheSdkCodes) {
  const std::pair<const char*, const char*> table[] = {
      {"EMAIL_NOT_FOUND", "user-not-found"},
      {"INVALID_PASSWORD", "wrong-password"},
      {"INVALID_LOGIN_CREDENTIALS", "invalid-credential"},
      {"INVALID_IDP_RESPONSE : bad token", "invalid-credential"},
      {"EMAIL_EXISTS", "email-already-in-use"},
      {"TOO_MANY_ATTEMPTS_TRY_LATER : Access blocked", "too-many-requests"},
      {"CREDENTIAL_TOO_OLD_LOGIN_AGAIN", "requires-recent-login"},
      {"WEAK_PASSWORD : Password should be at least 6 characters", "weak-password"},
      {"SOMETHING_NEW", "something-new"},
      {"", "internal-error"},
  };
  for (const auto& [message, code] : table)
    EXPECT_EQ(cloud_auth::authErrorCode(QString::fromLatin1(message)), QString::fromLatin1(code)) << message;
}

TEST_F(CloudPlugins, ARememberedSessionIsTheFirstStateOfTheNextStartWithoutAnyCall) {
  auto secrets = std::make_shared<core::test::MemorySecretStore>();
  QString uid;
  {
    // The inner block ends the first Program before the second starts, so only the secret store
    // carries the user over.
    Program first(secrets);
    ASSERT_TRUE(first.auth("signUp", creds("cat@example.com")).isSuccess());
    uid = first.session().currentUser()->uid;
  }
  // Nothing answers at the service's address now: the user still comes first.
  core::CloudConfig down = Program::defaultConfig();
  // Both addresses lead nowhere, the one for account calls and the one for token refresh, so the
  // uid in the first state can only come from the store.
  down.identityToolkitUrl = down.secureTokenUrl =
      QStringLiteral("http://127.0.0.1:%1").arg(testing_support::freeLoopbackPort());
  Program next(secrets, down);
  next.listen();
  ASSERT_TRUE(waitUntil([&] { return !next.states.isEmpty(); }));
  EXPECT_EQ(next.states[0].toMap().value("uid").toString(), uid);
}

TEST_F(CloudPlugins, ASignOutTheSecretStoreRefusesIsReportedAndUndoesNothing) {
  auto secrets = std::make_shared<core::test::MemorySecretStore>();
  QString uid;
  {
    Program p(secrets);
    p.listen();
    ASSERT_TRUE(p.auth("signUp", creds("gil@example.com")).isSuccess());
    uid = p.session().currentUser()->uid;
    // The signed-in event has to be in before the events are counted; arriving later, it would
    // look like one caused by the refused sign-out.
    ASSERT_TRUE(waitUntil([&] { return p.states.last().isValid(); }));
    const qsizetype published = p.states.size();
    secrets->failing = true;  // a locked keyring
    const MethodResult r = p.auth("signOut");
    EXPECT_TRUE(r.isError()) << "the sign-out is not reported as done";
    ASSERT_TRUE(p.session().currentUser());
    EXPECT_EQ(p.session().currentUser()->uid, uid);
    // An event sent by mistake would come through the event loop, so the loop gets a moment to
    // deliver it before the count is compared.
    testing_support::spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(p.states.size(), published) << "nobody was told of a sign-out";
    secrets->failing = false;
  }
  // The next start still knows the user; a sign-out that works then sticks.
  {
    Program p(secrets);
    p.listen();
    ASSERT_TRUE(waitUntil([&] { return !p.states.isEmpty(); }));
    EXPECT_EQ(p.states[0].toMap().value("uid").toString(), uid);
    // With the store working again the same call succeeds and removes the entry. The third Program
    // below then finds nothing to restore and starts signed out.
    ASSERT_TRUE(p.auth("signOut").isSuccess());
    EXPECT_FALSE(secrets->entries.contains("cloud_session"));
  }
  Program after(secrets);
  after.listen();
  ASSERT_TRUE(waitUntil([&] { return !after.states.isEmpty(); }));
  EXPECT_FALSE(after.states[0].isValid());
}

TEST_F(CloudPlugins, ExpiredTokensAreRefreshedAndARevokedSessionSignsOut) {
  Program p;
  p.listen();
  ASSERT_TRUE(p.auth("signUp", creds("dan@example.com")).isSuccess());
  // Kept for comparison: the token asked for after the clock has moved must be a different one.
  const QString first = runTask(p.session().idToken());
  testing_support::spinFor(std::chrono::milliseconds(1100));  // a new token differs in its issue second
  // An hour later the token is refreshed before use.
  p.session().setNow([] { return QDateTime::currentDateTimeUtc().addSecs(3600); });
  EXPECT_NE(runTask(p.session().idToken()), first);
  EXPECT_TRUE(p.auth("reload").isSuccess());

  emulator->deleteAllAccounts();
  // The clock moves on by another hour, so the token refreshed above is out of date too and the
  // session has to turn to the service, where the account no longer exists.
  p.session().setNow([] { return QDateTime::currentDateTimeUtc().addSecs(7200); });
  const MethodResult r = p.auth("reload");
  EXPECT_TRUE(QStringList({"user-not-found", "invalid-user-token"}).contains(r.errorCode())) << r.errorCode().toStdString();
  // No signOut was called: the failed reload itself must publish the signed-out state and clear
  // the stored session.
  ASSERT_TRUE(waitUntil([&] { return !p.states.last().isValid(); }));
  EXPECT_FALSE(p.secrets->entries.contains("cloud_session"));
}

TEST_F(CloudPlugins, ReauthenticationMustNameTheSameAccount) {
  Program other;
  // This account has to exist with a valid password. Otherwise the call below would fail on the
  // credentials and never get as far as comparing the accounts.
  ASSERT_TRUE(other.auth("signUp", creds("eve@example.com")).isSuccess());
  Program p;
  ASSERT_TRUE(p.auth("signUp", creds("fay@example.com")).isSuccess());
  const QString uid = p.session().currentUser()->uid;

  EXPECT_EQ(p.auth("reauthenticateWithPassword", creds("eve@example.com")).errorCode(), "user-mismatch");
  // The credentials were good, yet the session must not move to their account: the user is the
  // same as before the call.
  EXPECT_EQ(p.session().currentUser()->uid, uid);
  EXPECT_TRUE(p.auth("reauthenticateWithPassword", creds("fay@example.com")).isSuccess());
  EXPECT_EQ(p.auth("reauthenticateWithPassword", creds("fay@example.com", "wrong-one")).isError(), true);

  // The wrong password just above did not end the session either, so the account can still be
  // deleted. Afterwards the user is gone locally, and signing in again fails at the service.
  ASSERT_TRUE(p.auth("delete").isSuccess());
  EXPECT_FALSE(p.session().currentUser());
  EXPECT_TRUE(p.auth("signInWithPassword", creds("fay@example.com")).isError()) << "the account is gone";
}

TEST_F(CloudPlugins, GoogleCredentialSignsInWithTheGoogleProvider) {
  Program p;
  // The emulator takes a made-up Google token; its first argument identifies the Google account
  // and the second is its address.
  const MethodResult r = p.auth("signInWithGoogle", {{"idToken", testing_support::fakeGoogleIdToken("g-1", "gus@example.com")},
                                                     {"accessToken", "access-1"}});
  ASSERT_TRUE(r.isSuccess()) << r.errorCode().toStdString() << r.errorMessage().toStdString();
  EXPECT_EQ(r.value().toMap().value("email").toString(), "gus@example.com");
  EXPECT_TRUE(r.value().toMap().value("providers").toStringList().contains("google.com"));
  // Another Google account does not take the session over.
  EXPECT_EQ(p.auth("reauthenticateWithGoogle", {{"idToken", testing_support::fakeGoogleIdToken("g-2", "hal@example.com")},
                                                {"accessToken", "access-2"}})
                .errorCode(),
            "user-mismatch");
  // The same Google account with a new access token is accepted, so it is the identity in the ID
  // token that decides.
  EXPECT_TRUE(p.auth("reauthenticateWithGoogle", {{"idToken", testing_support::fakeGoogleIdToken("g-1", "gus@example.com")},
                                                  {"accessToken", "access-3"}})
                  .isSuccess());
}

TEST_F(CloudPlugins, DocumentsAreSetReadAndDeletedByTheirOwnerOnly) {
  testing_support::FakeFirestore store;
  ASSERT_TRUE(store.listen());
  Program p(std::make_shared<core::test::MemorySecretStore>(), std::nullopt, store.baseUrl());
  ASSERT_TRUE(p.auth("signUp", creds("ida@example.com")).isSuccess());
  const QString uid = p.session().currentUser()->uid;
  // The owner's uid is the second segment, which is what the store's rule compares with the
  // signed-in user.
  const QString path = QStringLiteral("users/%1/config/backup").arg(uid);
  auto doc = [&](const char* method, QVariantMap args) { return p.call(cloud_firestore::kChannel, method, args); };

  EXPECT_FALSE(doc("get", {{"path", path}}).value().isValid()) << "no document yet";
  const QVariantMap data{{"json", "{\"app\":\"oskelu\"}"}, {"updatedAt", "2026-01-02T03:04:05.006"}, {"device", "oskelu"}};
  ASSERT_TRUE(doc("set", {{"path", path}, {"data", data}}).isSuccess());
  // The first set wrote three fields and this one writes only json. Reading back exactly one field
  // proves that updatedAt and device were dropped and not merged.
  ASSERT_TRUE(doc("set", {{"path", path}, {"data", QVariantMap{{"json", "2"}}}}).isSuccess());
  EXPECT_EQ(doc("get", {{"path", path}}).value().toMap(), (QVariantMap{{"json", "2"}})) << "a set replaces the whole document";
  // With an update mask the REST call would change only the fields it names and leave the others,
  // so a full replacement must be sent without one.
  EXPECT_FALSE(store.seen.last().updateMask);

  // The text alone is 1 << 20 = 1048576 one-byte characters, the whole of the limit, and the field
  // name and document path come on top.
  EXPECT_EQ(doc("set", {{"path", path}, {"data", QVariantMap{{"json", QString(1 << 20, u'x')}}}}).errorCode(),
            "invalid-argument")
      << "a document holds at most 1 MiB";
  EXPECT_EQ(doc("get", {{"path", "users/someone-else/config/backup"}}).errorCode(), "permission-denied");
  EXPECT_EQ(doc("set", {{"path", "users/../x"}, {"data", data}}).errorCode(), "invalid-argument");
  // Applies to one request only, so the delete below reaches a working store.
  store.failNextWith = 503;
  EXPECT_EQ(doc("get", {{"path", path}}).errorCode(), "unavailable");

  ASSERT_TRUE(doc("delete", {{"path", path}}).isSuccess());
  // An empty store also shows that the refused writes above left nothing behind.
  EXPECT_TRUE(store.documents.isEmpty());
  ASSERT_TRUE(p.auth("signOut").isSuccess());
  EXPECT_EQ(doc("get", {{"path", path}}).errorCode(), "permission-denied") << "signed out, the owner rule refuses";
}

// The receive time-out counts silence only: a service sending a byte now and then would
// hold a call for ever. Each call has a deadline for the whole of it, ends there with the
// code its callers know, and its connection is closed then.
TEST(CloudCalls, ACallThatTricklesIsCutAtTheDeadlineOfTheWholeCall) {
  testing_support::HttpServer service;
  ASSERT_TRUE(service.listen());
  // The body is 4000 spaces and "{}", 4002 bytes. One byte every 50 ms makes about 200 s, and
  // since JSON allows leading white space the reply would be valid if it were read to the end.
  testing_support::ServerResponse trickle = testing_support::ServerResponse::json(QByteArray(4000, ' ') + "{}");
  trickle.chunkSize = 1;
  trickle.trickleInterval = std::chrono::milliseconds(50);
  service.setFallback([&](const testing_support::ServerRequest&) { return trickle; });
  core::CloudConfig config;
  config.apiKey = QStringLiteral("test-key");
  config.projectId = QStringLiteral("demo-oskelu");
  config.firestoreUrl = config.identityToolkitUrl = config.secureTokenUrl = QString::fromLatin1(service.baseUrl());
  // Lets about a dozen bytes through before the cut, so each call ends in the middle of a reply
  // and not while waiting for one.
  const std::chrono::milliseconds deadline(600);
  // No session is given, so the read goes out without a signed-in user and needs no account
  // service.
  cloud_firestore::FirestoreClient documents(config, nullptr, deadline);
  cloud_auth::IdentityToolkit accounts(config, cloud_auth::IdentityToolkit::defaultOptions(), deadline);
  // The same cut has two names: the document client reports deadline-exceeded, the account calls
  // network-request-failed, each in the terms its own callers test for.
  const struct {
    const char* what;
    const char* code;
    std::function<void()> call;
  } calls[] = {
      {"document read", "deadline-exceeded", [&] { runTask(documents.get(QStringLiteral("users/u/config/backup"))); }},
      {"sign-in", "network-request-failed",
       [&] { runTask(accounts.signInWithPassword(QStringLiteral("a@example.com"), QStringLiteral("pw"))); }},
      {"token refresh", "network-request-failed", [&] { runTask(accounts.refresh(QStringLiteral("refresh-token"))); }},
  };
  for (const auto& c : calls) {
    QElapsedTimer took;
    took.start();
    // runTask passes on what the coroutine threw. Anything other than a CloudError escapes this
    // block and fails the test.
    try {
      c.call();
      ADD_FAILURE() << c.what << ": a trickle of 200 s read whole";
    } catch (const core::CloudError& e) {
      EXPECT_EQ(e.code(), c.code) << c.what << ": " << e.what();
    }
    // Far above the 600 ms deadline, to allow for a slow machine, and far below the 200 s of the
    // full trickle.
    EXPECT_LT(took.elapsed(), 5000) << c.what;
    // Returning in time is not enough: a connection left open would go on receiving. Waiting for
    // zero also gives the next case a clean count.
    EXPECT_TRUE(waitUntil([&] { return service.openConnections() == 0; })) << c.what << ": the connection stays open";
  }
}

TEST(CloudPluginsUnconfigured, AnswerThatTheClientIsNotInitialised) {
  engine::Engine e{engine::EngineProject{}};
  cloud_auth::registerWithRegistrar(*e.registrarForPlugin(cloud_auth::kPluginName));
  cloud_core::registerWithRegistrar(*e.registrarForPlugin(cloud_core::kPluginName));
  // An empty map carries no options, so no app comes into being. The signOut after it must
  // therefore answer no-app instead of failing in the account code.
  const MethodResult init = runTask(e.messenger().invokeMethod(cloud_core::kChannel, "initializeCore", QVariantMap{}));
  EXPECT_EQ(init.errorCode(), "no-options");
  const MethodResult r = runTask(e.messenger().invokeMethod(cloud_auth::kChannel, "signOut"));
  EXPECT_EQ(r.errorCode(), "no-app");
}

}  // namespace
}  // namespace oskelu::plugins
