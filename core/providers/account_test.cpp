// Account, cloud copy and Google sign-in from the application's side, through the real
// cloud plug-ins to the account emulator, the document stand-in and a loopback
// authorisation server.
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "core/l10n/text_helpers.h"
#include "core/providers/auth_notifier.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/cloud_channels.h"
#include "core/providers/move_home_test_support.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/sync_service.h"
#include "core/services/backup_test_support.h"
#include "core/services/cloud_error.h"
#include "core/services/secure_store.h"
#include "engine/engine.h"
#include "engine/messenger.h"
#include "plugins/cloud_auth/auth_session.h"
#include "plugins/cloud_auth/cloud_auth_plugin.h"
#include "plugins/cloud_core/cloud_app.h"
#include "plugins/cloud_core/cloud_core_plugin.h"
#include "plugins/cloud_firestore/cloud_firestore_plugin.h"
#include "testing/auth_emulator.h"
#include "testing/fake_clock.h"
#include "testing/fake_firestore.h"
#include "testing/fake_oauth_server.h"
#include "plugins/cloud_firestore/firestore_client.h"
#include "testing/run_task.h"

namespace oskelu::core {
namespace {

using testing_support::runTask;
using testing_support::waitUntil;

// Both are set for the length of the Account suite and null outside it. config() and Device use
// them unchecked, so the GoogleFlow tests build their own configuration.
testing_support::AuthEmulator* emulator = nullptr;
testing_support::FakeFirestore* documents = nullptr;

// The system browser: follows the consent page's redirect back to the application.
DesktopGoogleAuth::UrlOpener testBrowser(std::shared_ptr<QNetworkAccessManager> nam) {
  // Says the browser opened as soon as the request is under way; waiting for the reply here would
  // hold up the flow that has to answer the redirect. The captured manager has to outlive the
  // reply, which belongs to it.
  return [nam](QUrl url) -> QCoro::Task<bool> {
    QNetworkReply* reply = nam->get(QNetworkRequest(url));
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    co_return true;
  };
}

// Points each cloud service at a local server. The servers must be listening already, since their
// addresses are read here. Without an authorisation server the sign-in fields keep their defaults.
CloudConfig config(const testing_support::FakeOAuthServer* oauth = nullptr) {
  CloudConfig c;
  c.apiKey = QStringLiteral("test-key");
  c.projectId = QString::fromLatin1(testing_support::AuthEmulator::kProjectId);
  c.identityToolkitUrl = emulator->identityToolkitUrl();
  c.secureTokenUrl = emulator->secureTokenUrl();
  c.firestoreUrl = documents->baseUrl();
  if (oauth) {
    c.oauthAuthorizeUrl = oauth->authorizeUrl();
    c.oauthTokenUrl = oauth->tokenUrl();
    c.oauthClientId = oauth->clientId;
    c.oauthClientSecret = oauth->clientSecret;
  }
  return c;
}

// One installation: its stores, its program side (engine and cloud plug-ins) and a
// container over both, as after a start.
struct Device {
  // The order of the members matters: they are destroyed from the last to the first, so the
  // container goes before the engine whose messenger it points to, and the home's stores go last
  // of all.
  test::Home home;
  engine::Engine engine{engine::EngineProject{}};
  std::shared_ptr<AppLifecycle> lifecycle = std::make_shared<AppLifecycle>();
  std::shared_ptr<testing_support::FakeClock> clock = std::make_shared<testing_support::FakeClock>();
  std::shared_ptr<QNetworkAccessManager> browser = std::make_shared<QNetworkAccessManager>();
  std::unique_ptr<state::Container> container;

  // `accounts`: the account service's address when not the emulator's own.
  explicit Device(const testing_support::FakeOAuthServer* oauth = nullptr,
                  std::shared_ptr<test::MemorySecretStore> secrets = nullptr, QString accounts = {}) {
    // Both names must refer to the same store: tests write secrets through home.stores, and the
    // cloud side gets home.secrets. Passing one store to two devices is how a test imitates a
    // restart.
    if (secrets) home.secrets = secrets, home.stores.secrets = secrets;
    plugins::cloud_firestore::registerWithRegistrar(*engine.registrarForPlugin("CloudFirestorePlugin"));
    plugins::cloud_auth::registerWithRegistrar(*engine.registrarForPlugin("CloudAuthPlugin"));
    plugins::cloud_core::registerWithRegistrar(*engine.registrarForPlugin("CloudCorePlugin"));
    // Given to the cloud side before _initFirebase runs, so this installation's secrets are in
    // place from the beginning.
    plugins::cloud_core::CloudApp::of(engine.messenger()).setSecretStore(home.secrets);
    CloudConfig c = config(oauth);
    // Only the account service is redirected; tokens and documents still go straight to their own
    // servers.
    if (!accounts.isEmpty()) c.identityToolkitUrl = accounts;
    runTask(_initFirebase(&engine.messenger(), c));
    // Several tests compare whole English messages, so the language is fixed.
    runTask(home.stores.prefs->setString(QStringLiteral("appLocale"), QStringLiteral("en")));
    // A fixed time makes upload times predictable: the first upload of a device is stamped
    // 2026-01-02 03:04:05.006 until a test advances the clock.
    clock->advanceTo(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)));
    auto nam = browser;
    container = std::make_unique<state::Container>(std::vector<state::Override>{
        state::overrideWithValue(state::preferencesProvider, home.stores.prefs),
        state::overrideWithValue(secretStoreProvider, std::shared_ptr<SecretStore>(home.secrets)),
        state::overrideWithValue(state::clockProvider, std::shared_ptr<state::Clock>(clock)),
        state::overrideWithValue(playlistBoxProvider, home.stores.playlists),
        state::overrideWithValue(channelBoxProvider, home.stores.channels),
        state::overrideWithValue(cloudMessengerProvider, &engine.messenger()),
        state::overrideWithValue(cloudConfigProvider, c),
        state::overrideWithValue(appLifecycleProvider, lifecycle),
        state::overrideWithValue(googleSignInProvider,
                                 makeGoogleSignIn(c, testBrowser(nam),
                                                  [] {
                                                    return DesktopGoogleAuth::Texts{QStringLiteral("No browser"),
                                                                                    QStringLiteral("Too late")};
                                                  },
                                                  std::chrono::seconds(20))),
    });
  }
  AuthNotifier& auth() { return container->notifier(authProvider); }
  // The cloud side's session, whose clock says how old a sign-in is.
  plugins::cloud_auth::AuthSession& session() {
    // This session has a clock of its own, apart from the device's FakeClock, so advancing the
    // latter does not age a sign-in.
    return *plugins::cloud_auth::AuthSession::of(plugins::cloud_core::CloudApp::of(engine.messenger()));
  }
  std::optional<AppUser> user() { return container->read(currentUserProvider); }
  // Needs a live container. Tests that reset the container take their Ref before doing so.
  state::Ref ref() { return *container; }
  bool settled() { return !container->read(authProvider).isLoading(); }
};

// How a call ended, watched while it runs.
struct Outcome {
  // Shared between the test and the coroutine, so a call that finishes late still has somewhere to
  // write.
  bool ended = false;
  bool superseded = false;
  std::string failure;  // empty when it succeeded
};
template <class T>
QCoro::Task<void> watch(QCoro::Task<T> task, std::shared_ptr<Outcome> out) {
  // A replaced call is caught separately so that a test can tell it from other failures; both
  // handlers keep the message.
  try {
    co_await std::move(task);
  } catch (const SyncSupersededError& e) {
    out->superseded = true;
    out->failure = e.what();
  } catch (const std::exception& e) {
    out->failure = e.what();
  }
  // Set last, so once a test sees ended the other two fields are final.
  out->ended = true;
}
template <class T>
std::shared_ptr<Outcome> started(QCoro::Task<T> task) {
  auto out = std::make_shared<Outcome>();
  // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
  // handle, reporting through out.
  watch(std::move(task), out);
  return out;
}

// A cloud copy in the store's own form, holding `backup`.
QByteArray storedCopy(const QString& backup) {
  // Gives the form the service sends, with the values under "fields". It suits a scripted answer;
  // a test that places a document in the store directly has to take out that inner object first.
  return plugins::cloud_firestore::FirestoreClient::encodeDocument(
      {{"json", backup}, {"updatedAt", "2026-01-02T03:04:05.006"}, {"device", "oskelu"}});
}
QString backupWithList(const char* id) {
  // arg() replaces every %1, so "late" becomes the id, the name and the host of the address, and a
  // test can recognise the copy by its playlist id.
  return QStringLiteral(R"({"app":"oskelu","version":2,"playlists":[{"id":"%1","name":"%1","type":"m3u","url":"http://%1"}]})")
      .arg(QLatin1String(id));
}

// The account service seen through a proxy that refuses every account deletion as one
// whose sign-in is too old: the service's own idea of a recent sign-in, which need not
// be the program's (a clock that is off).
class RefusingDeletions {
 public:
  bool listen(quint16 emulatorPort) {
    // The port is captured by value because the handler is called long after listen() has
    // returned.
    server_.setFallback([emulatorPort](const testing_support::ServerRequest& r) {
      if (r.path().endsWith("accounts:delete")) {
        auto refused = testing_support::ServerResponse::json(
            R"({"error":{"code":400,"message":"CREDENTIAL_TOO_OLD_LOGIN_AGAIN","errors":[]}})");
        // The code inside the body does not set the HTTP status, so the answer is given its 400
        // here.
        refused.status = 400;
        return refused;
      }
      return forward(r, emulatorPort);
    });
    return server_.listen();
  }
  QString identityToolkitUrl() const {
    // Requests are forwarded with their target unchanged, so this path must be the one the
    // emulator itself serves.
    return QString::fromLatin1(server_.baseUrl()) + QStringLiteral("/identitytoolkit.googleapis.com");
  }

 private:
  // One exchange with the emulator, HTTP/1.0 so that its answer ends with the connection.
  static testing_support::ServerResponse forward(const testing_support::ServerRequest& r, quint16 port) {
    // The waits below block this thread without running its event loop, so the emulator must not
    // depend on this thread to answer.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(5000)) return testing_support::ServerResponse::error(502);
    QByteArray out = r.method + ' ' + r.target + " HTTP/1.0\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    // Host is replaced and Connection dropped, since this exchange sets its own. Accept-Encoding
    // is dropped so that the body comes uncompressed: of the answer's headers only Content-Type is
    // passed on, and a compressed body would arrive without its label.
    for (const auto& [name, value] : r.headers)
      if (name.compare("Host", Qt::CaseInsensitive) != 0 && name.compare("Connection", Qt::CaseInsensitive) != 0 &&
          name.compare("Accept-Encoding", Qt::CaseInsensitive) != 0)
        out += name + ": " + value + "\r\n";
    out += "\r\n" + r.body;
    s.write(out);
    // Reads until the emulator closes the connection or is silent for ten seconds. The last
    // readAll after the loop picks up what came in together with the close.
    QByteArray in;
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(10000)) in += s.readAll();
    in += s.readAll();
    const qsizetype headEnd = in.indexOf("\r\n\r\n");
    // No blank line means the headers never ended, so there is nothing to pass on but a 502.
    if (headEnd < 0) return testing_support::ServerResponse::error(502);
    const QList<QByteArray> head = in.left(headEnd).split('\n');
    testing_support::ServerResponse res;
    // Takes the second word of the status line: "HTTP/1.1 200 OK" gives 200. value() returns an
    // empty item when one is missing, so a malformed line gives 0 and does not stop the test.
    res.status = head.value(0).split(' ').value(1).toInt();
    res.body = in.mid(headEnd + 4);
    // Starts after the status line. Splitting at the line feed leaves a carriage return on each
    // line, which trimmed() removes.
    for (qsizetype i = 1; i < head.size(); ++i) {
      const QByteArray line = head[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      const QByteArray name = line.left(colon).trimmed();
      if (colon > 0 && name.compare("Content-Type", Qt::CaseInsensitive) == 0) res.withHeader(name, line.mid(colon + 1).trimmed());
    }
    return res;
  }
  testing_support::HttpServer server_;
};

// Turns a call's ending into text. Success has its own wording, so an exception with an empty
// message is not mistaken for it.
template <class F>
std::string failureOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

class Account : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    emulator = new testing_support::AuthEmulator;
    // The error is only stored here; SetUp asserts on it, so each test of the suite fails with the
    // reason if the emulator did not start.
    startError = emulator->start();
    documents = new testing_support::FakeFirestore;
    documents->listen();
  }
  static void TearDownTestSuite() {
    delete emulator;
    delete documents;
    emulator = nullptr;
    documents = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
    // The servers live for the whole suite, so accounts, documents and a scripted answer left by
    // one test are cleared before the next.
    emulator->deleteAllAccounts();
    documents->documents.clear();
    documents->answerNextWith.reset();
  }
  static inline QString startError;
};

TEST_F(Account, RegisterSendsTheVerificationMailAndResumeShowsTheVerifiedAddress) {
  Device d;
  // Read before the event loop has run: the state is loading and not signed out, which is why the
  // test waits for settled() before it looks for a user.
  EXPECT_TRUE(d.container->read(authProvider).isLoading());
  ASSERT_TRUE(waitUntil([&] { return d.settled(); }));
  EXPECT_FALSE(d.user());

  runTask(d.auth().registerAccount("kim@example.com", "secret-pass"));
  // The user reaches the provider separately from the end of the call, so the test waits for it
  // and does not read it straight away.
  ASSERT_TRUE(waitUntil([&] { return d.user().has_value(); }));
  EXPECT_EQ(d.user()->email, "kim@example.com");
  EXPECT_FALSE(d.user()->emailVerified);
  EXPECT_EQ(d.auth().linkedProviders(), QStringList{"password"});
  const auto codes = emulator->oobCodes();
  ASSERT_EQ(codes.size(), 1);
  EXPECT_EQ(codes[0].requestType, "VERIFY_EMAIL");

  // The link is opened outside the program, which learns nothing from it. The resume signal on the
  // next line is what makes it look at the account again.
  emulator->click(codes[0]);
  emit d.lifecycle->resumed();
  ASSERT_TRUE(waitUntil([&] { return d.user() && d.user()->emailVerified; }));

  runTask(d.auth().logout());
  ASSERT_TRUE(waitUntil([&] { return !d.user(); }));
  // Services differ in which code they give for a wrong password, so either is accepted.
  const std::string wrong = failureOf([&] { runTask(d.auth().login("kim@example.com", "wrong-pass")); });
  EXPECT_TRUE(wrong.find("wrong-password") != std::string::npos || wrong.find("invalid-credential") != std::string::npos)
      << wrong;
  runTask(d.auth().login("kim@example.com", "secret-pass"));
  ASSERT_TRUE(waitUntil([&] { return d.user().has_value(); }));
  // The form check asks for little: an @ alone passes, and an otherwise plausible address without
  // one fails.
  EXPECT_TRUE(isValidEmail("@"));
  EXPECT_FALSE(isValidEmail("kim.example.com"));
}

TEST_F(Account, ARememberedSignInIsThereAtTheNextStart) {
  // The secret store is all the two devices have in common; each has its own home and engine, so
  // the sign-in can only have come through it.
  auto secrets = std::make_shared<test::MemorySecretStore>();
  QString uid;
  {
    Device first(nullptr, secrets);
    runTask(first.auth().registerAccount("lou@example.com", "secret-pass"));
    ASSERT_TRUE(waitUntil([&] { return first.user().has_value(); }));
    uid = first.user()->uid;
  }
  Device next(nullptr, secrets);
  next.container->read(authProvider);
  // Waiting for settled, not for a user, lets a start that forgot the sign-in fail on the next
  // assertion and not run into the time limit.
  ASSERT_TRUE(waitUntil([&] { return next.settled(); }));
  ASSERT_TRUE(next.user());
  EXPECT_EQ(next.user()->uid, uid);
}

TEST_F(Account, DeletionAfterAnOldSignInAsksAgainBeforeTheCloudCopyGoes) {
  Device d;
  runTask(d.auth().registerAccount("ivy@example.com", "secret-pass"));
  ASSERT_TRUE(waitUntil([&] { return d.user().has_value(); }));
  runTask(SyncService::upload(d.ref()));
  ASSERT_EQ(documents->documents.size(), 1);
  // Ten minutes later the service would refuse to delete the account.
  d.session().setNow([] { return QDateTime::currentDateTimeUtc().addSecs(600); });

  // Asked for a recent sign-in, the user cancels the password dialog: nothing more runs.
  const std::string refused = failureOf([&] { runTask(d.auth().deleteAccount()); });
  // The refusal has to come before the copy is removed. One document left in the store and a user
  // still signed in show that the deletion stopped at its first step.
  EXPECT_NE(refused.find("requires-recent-login"), std::string::npos) << refused;
  EXPECT_EQ(documents->documents.size(), 1) << "the cloud copy is still there";
  EXPECT_TRUE(d.user());
  // A wrong password in that dialog.
  EXPECT_NE(failureOf([&] { runTask(d.auth().deleteAccount(QString("not-it"))); }), "(no failure)");
  EXPECT_EQ(documents->documents.size(), 1);
  EXPECT_TRUE(d.user());
  // Reading through the service shows that the session still works after two failed attempts,
  // which the user object alone would not.
  EXPECT_EQ(runTask(SyncService::lastSync(d.ref())).has_value(), true) << "the account still reads its copy";

  // The right one signs in anew, and both go.
  runTask(d.auth().deleteAccount(QString("secret-pass")));
  EXPECT_FALSE(d.user());
  EXPECT_TRUE(documents->documents.isEmpty());
  // A failed login with the right password shows that the account is gone from the service, not
  // merely signed out here.
  EXPECT_NE(failureOf([&] { runTask(d.auth().login("ivy@example.com", "secret-pass")); }), "(no failure)");
}

TEST_F(Account, ASessionFromAnEarlierRunCountsAsAnOldSignIn) {
  auto secrets = std::make_shared<test::MemorySecretStore>();
  {
    Device first(nullptr, secrets);
    runTask(first.auth().registerAccount("joy@example.com", "secret-pass"));
    ASSERT_TRUE(waitUntil([&] { return first.user().has_value(); }));
    runTask(SyncService::upload(first.ref()));
  }
  Device next(nullptr, secrets);
  next.container->read(authProvider);
  ASSERT_TRUE(waitUntil([&] { return next.user().has_value(); }));
  // No clock is moved in this test and the sign-in is moments old, so the refusal comes from the
  // session having been restored and not from its age.
  EXPECT_NE(failureOf([&] { runTask(next.auth().deleteAccount()); }).find("requires-recent-login"), std::string::npos);
  EXPECT_EQ(documents->documents.size(), 1);
  EXPECT_TRUE(next.user());
}

TEST_F(Account, ACutCloudCopyOrJunkFromTheStoreIsAFailureThatQuotesNothing) {
  Device d;
  // The PIN and the playlist password are the two secrets the upload will carry, and the ones
  // looked for in the messages below.
  runTask(SecureStore::writePin(d.home.stores.secrets, "8642"));
  runTask(d.home.stores.playlists->putAll({{"p", std::make_shared<IptvPlaylist>(
                                                    "p", "Box", IptvPlaylistType::xtream, "http://x:81", "user", "XTREAMPASS")}}));
  runTask(d.auth().registerAccount("kai@example.com", "secret-pass"));
  ASSERT_TRUE(waitUntil([&] { return d.user().has_value(); }));
  runTask(SyncService::upload(d.ref()));
  const QString path = SyncService::_doc(d.user()->uid);
  // The store keeps each value under its type, so the backup text is found at json, then
  // stringValue.
  const QString full = QJsonDocument::fromJson(documents->documents.value(path))
                           .object()["json"].toObject()["stringValue"].toString();
  ASSERT_TRUE(full.contains("XTREAMPASS"));
  // XTREAMPASS has ten characters, so the first copy ends right after the password and the second
  // one character later. The third ends after the PIN. A message that quoted the text around the
  // break would show a secret in each.
  const qsizetype cut = full.indexOf("XTREAMPASS") + 10;
  const QString copies[] = {full.left(cut), full.left(cut + 1), full.left(full.indexOf("8642") + 4)};
  // The messages are translated, so both the wording and the absence of secrets are checked in two
  // languages.
  for (const char* language : {"en", "ru"}) {
    runTask(d.home.stores.prefs->setString("appLocale", language));
    const auto l10n = l10n::currentL10n(QString::fromLatin1(language), {});
    for (const QString& copy : copies) {
      QJsonObject fields{{"json", QJsonObject{{"stringValue", copy}}}};
      documents->documents[path] = QJsonDocument(fields).toJson(QJsonDocument::Compact);
      const QString failure = QString::fromStdString(failureOf([&] { runTask(SyncService::download(d.ref())); }));
      // Only the text before the first bracket is compared, as the position inside it depends on
      // where the copy was cut. The 1, 1 passed here just fills the placeholders.
      EXPECT_TRUE(failure.startsWith(l10n->notJsonAt(1, 1).section('(', 0, 0))) << failure.toStdString();
      for (const char* secret : {"XTREAMPASS", "8642", "user", "last read"})
        EXPECT_FALSE(failure.contains(QLatin1String(secret))) << failure.toStdString();
    }
    // A reply that is not a document: a proxy's page, a cut body, a member of another kind.
    for (const QByteArray& junk : {QByteArray("<html>Gateway</html>"), QByteArray(R"({"name":"x","fields":{"js)"),
                                   QByteArray(R"({"name":"x","fields":[]})"), QByteArray()}) {
      testing_support::ServerResponse reply;
      reply.body = junk;
      // A scripted answer serves one request, so it is set again for each kind of junk.
      documents->answerNextWith = reply;
      const QString failure = QString::fromStdString(failureOf([&] { runTask(SyncService::download(d.ref())); }));
      // Compared whole, so nothing of the junk can have been added to the message.
      EXPECT_EQ(failure, l10n->cloudReplyNotADocument()) << junk.toStdString();
    }
  }
  // The time of the last upload does not read from such a reply either: none, as when unknown.
  testing_support::ServerResponse reply;
  reply.body = "<html>Gateway</html>";
  documents->answerNextWith = reply;
  EXPECT_EQ(runTask(SyncService::lastSync(d.ref())), std::nullopt);
}

TEST_F(Account, AnUploadWhoseProgramClosedMeanwhileFailsAndSendsNothing) {
  Device d;
  runTask(d.auth().registerAccount("lea@example.com", "secret-pass"));
  ASSERT_TRUE(waitUntil([&] { return d.user().has_value(); }));
  // The keyring stalls while the backup reads the PIN; the program closes meanwhile.
  d.home.secrets->stall = state::OneShot();
  // The Ref is taken while the container exists. The upload runs at once up to the stalled read,
  // and the wait below makes sure it got there before the container goes.
  QCoro::Task<QDateTime> upload = SyncService::upload(d.ref());
  ASSERT_TRUE(waitUntil([&] { return d.home.secrets->stall->awaited(); }));
  d.container.reset();
  // Lets the read complete, so the upload resumes with its container gone and must end in a
  // failure instead of sending a partial backup.
  d.home.secrets->stall->finish();
  EXPECT_NE(failureOf([&] { runTask(std::move(upload)); }), "(no failure)");
  EXPECT_TRUE(documents->documents.isEmpty());
}

TEST_F(Account, SyncNeedsASignedInUserAndACopy) {
  Device d;
  ASSERT_TRUE(waitUntil([&] { return d.settled(); }));
  EXPECT_EQ(failureOf([&] { runTask(SyncService::upload(d.ref())); }), "Log in to your account to sync");
  EXPECT_EQ(failureOf([&] { runTask(SyncService::download(d.ref())); }), "Log in to your account to sync");
  EXPECT_EQ(runTask(SyncService::lastSync(d.ref())), std::nullopt);

  runTask(d.auth().registerAccount("ned@example.com", "secret-pass"));
  ASSERT_TRUE(waitUntil([&] { return d.user().has_value(); }));
  // Signed in but without a copy gives another message than signed out. For the time of the last
  // upload both are simply no value.
  EXPECT_EQ(failureOf([&] { runTask(SyncService::download(d.ref())); }), "No cloud configuration yet");
  EXPECT_EQ(runTask(SyncService::lastSync(d.ref())), std::nullopt);

  // upload returns the time it wrote, which lastSync must read back exactly.
  const QDateTime first = runTask(SyncService::upload(d.ref()));
  EXPECT_EQ(runTask(SyncService::lastSync(d.ref())), first);
  // Without this minute both uploads would carry the same time, and the comparison could not tell
  // the second from the first.
  d.clock->advance(60'000);
  const QDateTime second = runTask(SyncService::upload(d.ref()));
  EXPECT_EQ(runTask(SyncService::lastSync(d.ref())), second) << "the second upload replaced the first";
  const QString path = SyncService::_doc(d.user()->uid);
  EXPECT_TRUE(documents->documents.value(path).contains("\"device\":{\"stringValue\":\"oskelu\"}"));

  // A copy whose time does not read still downloads.
  documents->documents[path] = R"({"json":{"stringValue":"{\"app\":\"oskelu\"}"},"updatedAt":{"stringValue":"soon"}})";
  // An unreadable time costs only the time: the summary is there and the second value is empty.
  const auto [summary, when] = runTask(SyncService::download(d.ref()));
  EXPECT_FALSE(summary.isEmpty());
  EXPECT_EQ(when, std::nullopt);
  documents->failNextWith = 503;
  // The same 503 is treated in two ways: lastSync gives no value, while the upload below reports
  // it as unavailable.
  EXPECT_EQ(runTask(SyncService::lastSync(d.ref())), std::nullopt);
  documents->failNextWith = 503;
  EXPECT_NE(failureOf([&] { runTask(SyncService::upload(d.ref())); }).find("unavailable"), std::string::npos);
}

// A store that sends a byte now and then is never silent for long: only a deadline for
// the whole call ends it, once, with its error, and nothing of its answer is applied.
TEST_F(Account, ACloudCallThatTricklesEndsAtItsDeadlineWithOneError) {
  Device d;
  runTask(d.auth().registerAccount("tia@example.com", "secret-pass"));
  ASSERT_TRUE(waitUntil([&] { return d.user().has_value(); }));
  const QString path = SyncService::_doc(d.user()->uid);
  testing_support::ServerResponse trickle = testing_support::ServerResponse::json(storedCopy(backupWithList("late")));
  // One byte every 10 ms, in real time: an answer of 300 bytes would take about three seconds,
  // with no long silence between the bytes.
  trickle.chunkSize = 1;
  trickle.trickleInterval = std::chrono::milliseconds(10);
  documents->answerNextWith = trickle;
  const int before = documents->seen.size();
  const auto download = started(SyncService::download(d.ref()));
  // The request must have reached the store before the clock moves, so that the deadline is tested
  // against an answer already on its way.
  ASSERT_TRUE(waitUntil([&] { return documents->seen.size() > before; }));
  // The deadline runs on the device's clock, so the test goes to one millisecond before it without
  // waiting.
  d.clock->advance(kCloudCallDeadline.count() - 1);
  // Gives a premature end the chance to show itself before the check below.
  QCoreApplication::processEvents();
  EXPECT_FALSE(download->ended) << "still within its deadline";
  d.clock->advance(1);
  ASSERT_TRUE(waitUntil([&] { return download->ended; }));
  EXPECT_NE(download->failure.find("deadline-exceeded"), std::string::npos) << download->failure;
  // The whole answer arrives afterwards: it is dropped, the call said its end once.
  const std::string said = download->failure;
  // The trickle runs in real time whatever the fake clock says, hence the longer limit.
  ASSERT_TRUE(waitUntil([&] { return documents->server().openConnections() == 0; }, std::chrono::seconds(20)));
  QTest::qWait(100);
  EXPECT_EQ(download->failure, said);
  EXPECT_TRUE(d.home.playlistIds().isEmpty()) << "nothing of the late copy was applied";

  // Uploads and the time of the last upload are bounded alike.
  for (const bool upload : {true, false}) {
    documents->answerNextWith = testing_support::ServerResponse::json("{}");
    // The answer is held back for a real second, while the deadline passes at once on the fake
    // clock, so the call ends first.
    documents->answerNextWith->delayBeforeHeaders = std::chrono::milliseconds(1000);
    const int seen = documents->seen.size();
    const auto call = upload ? started(SyncService::upload(d.ref())) : started(SyncService::lastSync(d.ref()));
    ASSERT_TRUE(waitUntil([&] { return documents->seen.size() > seen; }));
    d.clock->advance(kCloudCallDeadline.count());
    ASSERT_TRUE(waitUntil([&] { return call->ended; }));
    if (upload)
      EXPECT_NE(call->failure.find("deadline-exceeded"), std::string::npos) << call->failure;
    else
      EXPECT_EQ(call->failure, "") << "the time of the last upload is none, never a failure";
  }
  // The scripted answer took the place of storing the upload, so no document may exist under this
  // path.
  EXPECT_FALSE(documents->documents.contains(path));
  // The late answers are in before this installation goes.
  ASSERT_TRUE(waitUntil([&] { return documents->server().openConnections() == 0; }));
  QTest::qWait(100);
}

// A download started while another waits for the store replaces it: the older one ends at
// once, and its copy, arriving later, is never applied over the newer one's.
TEST_F(Account, ADownloadStartedWhileAnotherRunsReplacesIt) {
  Device d;
  runTask(d.auth().registerAccount("una@example.com", "secret-pass"));
  ASSERT_TRUE(waitUntil([&] { return d.user().has_value(); }));
  const QString path = SyncService::_doc(d.user()->uid);
  // The stand-in keeps a document's fields.
  documents->documents[path] = QJsonDocument(QJsonDocument::fromJson(storedCopy(backupWithList("newer")))
                                                 .object()[QStringLiteral("fields")]
                                                 .toObject())
                                   .toJson(QJsonDocument::Compact);
  // Holds the older copy back for half a second. It is used up by the first request, and the
  // second download gets the document stored above.
  testing_support::ServerResponse late = testing_support::ServerResponse::json(storedCopy(backupWithList("older")));
  late.delayBeforeHeaders = std::chrono::milliseconds(500);
  documents->answerNextWith = late;
  const int before = documents->seen.size();
  const auto first = started(SyncService::download(d.ref()));
  // The first request has to arrive before the second download starts, or the second would receive
  // the delayed answer and the roles would be swapped.
  ASSERT_TRUE(waitUntil([&] { return documents->seen.size() > before; }));

  const auto [summary, when] = runTask(SyncService::download(d.ref()));
  EXPECT_TRUE(summary.startsWith("1 playlist(s)")) << summary.toStdString();
  // Checked without waiting: the older call must already have ended by the time the newer one is
  // done, and as replaced, not as some other failure.
  EXPECT_TRUE(first->ended && first->superseded) << first->failure;
  EXPECT_EQ(d.home.playlistIds(), QStringList{"newer"});
  // The older answer comes and goes.
  ASSERT_TRUE(waitUntil([&] { return documents->server().openConnections() == 0; }));
  // Leaves time for the late answer to be handled after its connection has closed; only then does
  // the next check mean something.
  QTest::qWait(200);
  EXPECT_EQ(d.home.playlistIds(), QStringList{"newer"});
}

TEST_F(Account, ADownloadWhoseProgramClosedMeanwhileFailsAndAppliesNothing) {
  Device d;
  runTask(d.auth().registerAccount("ute@example.com", "secret-pass"));
  ASSERT_TRUE(waitUntil([&] { return d.user().has_value(); }));
  testing_support::ServerResponse late = testing_support::ServerResponse::json(storedCopy(backupWithList("late")));
  late.delayBeforeHeaders = std::chrono::milliseconds(300);
  documents->answerNextWith = late;
  const int before = documents->seen.size();
  const auto download = started(SyncService::download(d.ref()));
  ASSERT_TRUE(waitUntil([&] { return documents->seen.size() > before; }));
  // The request is under way and its answer 300 ms off, so the container goes while the download
  // is waiting.
  d.container.reset();
  ASSERT_TRUE(waitUntil([&] { return download->ended; }));
  // The call must still end, and with a message; a quiet success would tell the caller that a copy
  // had been applied.
  EXPECT_FALSE(download->failure.empty()) << "an empty success";
  EXPECT_TRUE(d.home.playlistIds().isEmpty());
  // Waits for the delayed answer while the device still exists and before the next test uses the
  // same store.
  ASSERT_TRUE(waitUntil([&] { return documents->server().openConnections() == 0; }));
}

// The program thinks the sign-in recent, the service does not: the account stays, and so
// does its cloud copy, put back as it was.
TEST_F(Account, ADeletionTheServiceRefusesLeavesTheCloudCopyInPlace) {
  // Declared before the device, so it is still listening when the device shuts down.
  RefusingDeletions proxy;
  ASSERT_TRUE(proxy.listen(QUrl(emulator->baseUrl()).port()));
  Device d(nullptr, nullptr, proxy.identityToolkitUrl());
  runTask(d.auth().registerAccount("vic@example.com", "secret-pass"));
  ASSERT_TRUE(waitUntil([&] { return d.user().has_value(); }));
  runTask(SyncService::upload(d.ref()));
  const QString path = SyncService::_doc(d.user()->uid);
  // Kept as raw bytes, so the comparison below also notices a copy put back with a new time or in
  // another form.
  const QByteArray copy = documents->documents.value(path);
  ASSERT_FALSE(copy.isEmpty());

  // The right password gets past the program's own check; the refusal comes from the proxy, when
  // the cloud copy has already been taken away.
  const std::string refused = failureOf([&] { runTask(d.auth().deleteAccount(QString("secret-pass"))); });
  EXPECT_NE(refused.find("requires-recent-login"), std::string::npos) << refused;
  EXPECT_TRUE(d.user());
  EXPECT_EQ(documents->documents.value(path), copy) << "the copy is back as it was";
  const auto [summary, _] = runTask(SyncService::download(d.ref()));
  EXPECT_FALSE(summary.isEmpty()) << "and the account still reads it";
}

TEST_F(Account, ABackupMadeOnOneInstallationArrivesWholeInAFreshOne) {
  Device a;
  auto& s = a.home.stores;
  // The second playlist's user name and password hold a space and a slash, which appear
  // percent-encoded in its channel's address as u%20s and p%2Fw. That tests whether the two forms
  // still match after the move.
  runTask(s.playlists->putAll(
      {{"p1", std::make_shared<IptvPlaylist>("p1", "Home", IptvPlaylistType::m3u, "http://h/list.m3u")},
       {"p2", std::make_shared<IptvPlaylist>("p2", "Box", IptvPlaylistType::xtream, "http://x:81", "u s", "p/w")}}));
  runTask(s.channels->putAll(
      {{"p1_a", std::make_shared<Channel>("p1_a", "A", "http://h/a", "p1", std::nullopt, std::nullopt, std::nullopt, true)},
       {"p1_b", std::make_shared<Channel>("p1_b", "B", "http://h/b", "p1", std::nullopt, std::nullopt, std::nullopt, true)},
       {"p2_1", std::make_shared<Channel>("p2_1", "One", "http://x:81/live/u%20s/p%2Fw/1.ts", "p2", std::nullopt,
                                          std::nullopt, std::nullopt, true)}}));
  // Neither alphabetical nor the order in which the channels were added, so a lost order cannot go
  // unnoticed.
  runTask(s.prefs->setStringList("favorite_custom_order", {"p1_b", "p2_1", "p1_a"}));
  runTask(s.prefs->setStringList("hidden_groups_p1", {"Adult"}));
  runTask(s.prefs->setStringList("group_order_p2", {"News", "__favorites__"}));
  runTask(s.prefs->setInt("channel_sort_order", 4));
  runTask(s.prefs->setBool("parental_setup_done", true));
  runTask(SecureStore::writePin(s.secrets, "2468"));
  runTask(SecureStore::writeEpgUrl(s.secrets, "p2", "http://x:81/xmltv.php?username=u&password=p"));

  runTask(a.auth().registerAccount("ola@example.com", "secret-pass"));
  ASSERT_TRUE(waitUntil([&] { return a.user().has_value(); }));
  // Taken with the device's clock, which stands still, and compared at the end with an export made
  // at the same time, so the date inside does not differ.
  const QString exported = runTask(BackupService::exportJson(s, a.clock->now()));
  const QDateTime uploaded = runTask(SyncService::upload(a.ref()));

  Device b;
  runTask(b.auth().login("ola@example.com", "secret-pass"));
  ASSERT_TRUE(waitUntil([&] { return b.user().has_value(); }));
  const auto [summary, when] = runTask(SyncService::download(b.ref()));
  EXPECT_EQ(when, uploaded);
  // The first download into the empty home brings the playlists; the channels that the favourites
  // belong to are not there yet.
  EXPECT_TRUE(summary.startsWith("2 playlist(s)")) << summary.toStdString();
  // The new home's channels arrive with the next load; restore them as that load would.
  runTask(b.home.stores.channels->putAll(
      {{"p1_a", std::make_shared<Channel>("p1_a", "A", "http://h/a", "p1")},
       {"p1_b", std::make_shared<Channel>("p1_b", "B", "http://h/b", "p1")},
       {"p2_1", std::make_shared<Channel>("p2_1", "One", "http://x:81/live/u%20s/p%2Fw/1.ts", "p2")}}));
  // The channels were just stored without their favourite mark, so the three counted here must
  // come from the copy.
  const auto [again, _] = runTask(SyncService::download(b.ref()));
  EXPECT_TRUE(again.contains("3 favorite(s)")) << again.toStdString();
  // Everything came across: the second home exports the same document.
  EXPECT_EQ(runTask(BackupService::exportJson(b.home.stores, a.clock->now())), exported);
}

// The same move through the cloud copy: a download into a fresh home, then the playlists'
// loads, bring the favourites in their order and the guide address the household typed.
TEST_F(Account, ACloudCopyBringsTheFavouriteOrderAndTheTypedGuideWithThePlaylistsLoads) {
  test::TwoProviders providers;
  Device a;
  // Returns the favourites in the order they were left, which the second home has to reproduce.
  const QStringList order = test::liveAMonth(a.ref(), providers);
  runTask(a.auth().registerAccount("mo@example.com", "secret-pass"));
  ASSERT_TRUE(waitUntil([&] { return a.user().has_value(); }));
  runTask(SyncService::upload(a.ref()));

  Device b;
  runTask(b.auth().login("mo@example.com", "secret-pass"));
  ASSERT_TRUE(waitUntil([&] { return b.user().has_value(); }));
  runTask(SyncService::download(b.ref()));
  const auto playlists = b.ref().read(playlistsProvider);
  ASSERT_EQ(playlists.size(), 2u);
  // Both playlists have to be loaded before the favourites are compared. The first must keep the
  // guide address that was typed, the second the one from its provider.
  EXPECT_EQ(test::loadAsTheHomeDoes(b.ref(), playlists[0]), providers.typedGuide());
  EXPECT_EQ(test::loadAsTheHomeDoes(b.ref(), playlists[1]), providers.xtreamGuide());
  EXPECT_EQ(test::favouritesInOrder(b.ref()), order);
  EXPECT_EQ(b.ref().read(channelSortProvider), ChannelSortOrder::custom);
}

bool portRefuses(const QUrl& url) {
  QTcpSocket s;
  s.connectToHost(QHostAddress(url.host()), url.port());
  return !s.waitForConnected(2000);
}

TEST_F(Account, GoogleSignInThroughTheBrowserSignsInWithTheGoogleProvider) {
  testing_support::FakeOAuthServer oauth;
  ASSERT_TRUE(oauth.listen());
  Device d(&oauth);
  // No mail or password is involved: the test browser follows the consent page back to the
  // program, and the account is the one the authorisation server hands out.
  runTask(d.auth().loginWithGoogle());
  ASSERT_TRUE(waitUntil([&] { return d.user().has_value(); }));
  EXPECT_EQ(d.user()->email, "gina@example.com");
  EXPECT_TRUE(d.auth().linkedProviders().contains("google.com"));
  EXPECT_EQ(oauth.lastChallengeMethod, "S256");
  EXPECT_EQ(oauth.lastScope, "openid email profile");
  EXPECT_EQ(oauth.lastRedirectUri.host(), "127.0.0.1");
  EXPECT_TRUE(oauth.tokenExchanged) << "the verifier matched the challenge";

  // Leaving the sign-in page ends a flow that waits for the browser.
  runTask(d.auth().logout());
  oauth.consent = testing_support::FakeOAuthServer::Consent::Ignore;
  // Fires while runTask is turning the event loop for the sign-in below, so the timer has to be
  // set before that call. The consent page does not redirect in this mode, and only the
  // cancellation ends the flow early.
  QTimer::singleShot(300, [&] { d.auth().cancelGoogleSignIn(); });
  EXPECT_NE(failureOf([&] { runTask(d.auth().loginWithGoogle()); }).find("cancelled"), std::string::npos);
  EXPECT_TRUE(portRefuses(oauth.lastRedirectUri));
  oauth.consent = testing_support::FakeOAuthServer::Consent::Grant;
  // A cancelled flow must leave nothing behind that blocks the next one on the same device.
  runTask(d.auth().loginWithGoogle());
  ASSERT_TRUE(waitUntil([&] { return d.user().has_value(); }));

  // Deleting with Google asks for a fresh credential of the same account.
  runTask(SyncService::upload(d.ref()));
  // Runs the browser flow again in place of a password dialog; account and cloud copy must both be
  // gone afterwards.
  runTask(d.auth().deleteAccountWithGoogle());
  EXPECT_FALSE(d.user());
  EXPECT_TRUE(documents->documents.isEmpty());
}

TEST_F(Account, TheGoogleFlowFailsSafely) {
  testing_support::FakeOAuthServer oauth;
  ASSERT_TRUE(oauth.listen());
  auto nam = std::make_shared<QNetworkAccessManager>();
  struct Case {
    testing_support::FakeOAuthServer::Consent consent;
    bool browserOpens;
    const char* expected;
  } cases[] = {
      {testing_support::FakeOAuthServer::Consent::Refuse, true, "cancelled"},
      {testing_support::FakeOAuthServer::Consent::WrongState, true, "did not match"},
      {testing_support::FakeOAuthServer::Consent::Grant, false, "Could not open the browser for login."},
  };
  for (const Case& c : cases) {
    oauth.consent = c.consent;
    // The server is shared by the three cases, so the mark is cleared to keep one case from
    // showing in the next.
    oauth.tokenExchanged = false;
    QUrl opened;
    auto browser = testBrowser(nam);
    DesktopGoogleAuth flow(config(&oauth),
                           [&, browser](QUrl url) -> QCoro::Task<bool> {
                             // Recorded before the browser is said to have failed, so that the
                             // port can be checked in that case too.
                             opened = QUrl(QUrlQuery(url).queryItemValue("redirect_uri", QUrl::FullyDecoded));
                             if (!c.browserOpens) co_return false;
                             co_return co_await browser(url);
                           },
                           std::chrono::milliseconds(1500));
    const std::string failure =
        failureOf([&] { runTask(flow.signIn({"Could not open the browser for login.", "Too late"})); });
    EXPECT_NE(failure.find(c.expected), std::string::npos) << failure;
    if (!c.browserOpens) {
      // This text was handed to signIn by the caller and must come back unchanged, where the other
      // cases only look for a part of the message.
      EXPECT_EQ(failure, c.expected);
    }
    EXPECT_FALSE(oauth.tokenExchanged);
    // The flow object still exists here, so the listener was closed by the failure itself and not
    // by the destructor.
    EXPECT_TRUE(portRefuses(opened)) << "no listener stays open: " << failure;
  }
}

TEST(GoogleFlow, NoAnswerInTimeEndsWithItsOwnMessageAndClosesTheListener) {
  CloudConfig c;
  // Nothing connects to this address: the opener below only notes where the redirect should go.
  c.oauthAuthorizeUrl = QStringLiteral("http://127.0.0.1:9/auth");
  auto clock = std::make_shared<testing_support::FakeClock>();
  QUrl redirect;
  DesktopGoogleAuth flow(
      c,
      [&](QUrl url) -> QCoro::Task<bool> {
        redirect = QUrl(QUrlQuery(url).queryItemValue("redirect_uri", QUrl::FullyDecoded));
        co_return true;  // the browser opened, and the user walked away
      },
      DesktopGoogleAuth::kDefaultTimeLimit, {}, clock);
  // The task starts at once and runs until it waits for the redirect, so redirect is already
  // filled in and the time limit is running when the clock moves.
  QCoro::Task<GoogleCredential> signIn = flow.signIn({"No browser", "Google sign-in timed out. Try again."});
  clock->advance(std::chrono::milliseconds(DesktopGoogleAuth::kDefaultTimeLimit).count() - 1);
  // This check makes a real connection to the listener, and the flow has to go on waiting in spite
  // of it.
  EXPECT_FALSE(portRefuses(redirect)) << "still waiting just before the limit";
  clock->advance(1);
  try {
    runTask(std::move(signIn));
    // Reached only if the sign-in returned a credential; without it a missing exception would pass
    // unnoticed.
    ADD_FAILURE() << "signed in";
  } catch (const GoogleSignInError& e) {
    EXPECT_EQ(e.code(), "timed-out");
    EXPECT_STREQ(e.what(), "Google sign-in timed out. Try again.");
    EXPECT_EQ(googleSignInFailureText(e, "generic"), "Google sign-in timed out. Try again.") << "the screens say it";
  }
  EXPECT_TRUE(portRefuses(redirect));
  // What the sign-in screens make of the other endings.
  EXPECT_EQ(googleSignInFailureText(GoogleSignInError("cancelled", "Google sign-in cancelled."), "generic"), std::nullopt);
  // Three outcomes for the screens: the time limit keeps its own text, a cancellation gives no
  // text, and other failures get the generic one. The last line shows that a plain exception
  // reporting a cancelled request counts as a cancellation too.
  EXPECT_EQ(googleSignInFailureText(GoogleSignInError("oauth-error", "Google sign-in failed (x)."), "generic"), "generic");
  EXPECT_EQ(googleSignInFailureText(std::runtime_error("Request cancelled: http://x"), "generic"), std::nullopt);
}

TEST(GoogleFlow, AStrayRequestIsAnsweredAndTheRedirectStillCounts) {
  // A probe or the browser's icon request never ends the flow; the real redirect does.
  testing_support::FakeOAuthServer oauth;
  ASSERT_TRUE(oauth.listen());
  CloudConfig c;
  c.oauthAuthorizeUrl = oauth.authorizeUrl();
  c.oauthTokenUrl = oauth.tokenUrl();
  c.oauthClientId = oauth.clientId;
  c.oauthClientSecret = oauth.clientSecret;
  auto nam = std::make_shared<QNetworkAccessManager>();
  int strayStatus = 0;
  DesktopGoogleAuth flow(c, [&](QUrl url) -> QCoro::Task<bool> {
    // Resolving the absolute path keeps host and port and replaces the rest, so the stray request
    // reaches the same listener as the redirect.
    const QUrl back(QUrlQuery(url).queryItemValue("redirect_uri", QUrl::FullyDecoded));
    QNetworkReply* stray = nam->get(QNetworkRequest(back.resolved(QUrl("/favicon.ico"))));
    // The consent page is requested only once the stray request has been answered, so the flow has
    // to survive it before the real redirect can arrive. url is captured by value because the
    // opener has returned by then.
    QObject::connect(stray, &QNetworkReply::finished, stray, [&strayStatus, stray, nam, url] {
      strayStatus = stray->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      stray->deleteLater();
      nam->get(QNetworkRequest(url));
    });
    co_return true;
  }, std::chrono::seconds(10));
  const GoogleCredential credential = runTask(flow.signIn({"x", "y"}));
  // The stray request gets a proper answer and is not left hanging, and the credential below
  // proves that the flow went on.
  EXPECT_EQ(strayStatus, 404);
  EXPECT_FALSE(credential.idToken.isEmpty());
  EXPECT_EQ(credential.accessToken, "google-access");
  EXPECT_EQ(DesktopGoogleAuth::challengeOf("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");  // RFC 7636, appendix B
}

}  // namespace
}  // namespace oskelu::core
