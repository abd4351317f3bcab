/*
 * Turns the user values arriving on a messenger channel into an AuthState, and sends account
 * operations the other way as named method calls. Sign-in, sign-up and sign-out publish nothing
 * themselves: the new state comes back through the subscription opened in the constructor. Account
 * deletion also publishes the signed-out state directly. The coroutines hold their own copy of the
 * ref and test it for being mounted after a suspension, before they touch the notifier again.
 */
#include "core/providers/auth_notifier.h"

#include <QGuiApplication>
#include <QVariantMap>

#include "core/l10n/text_helpers.h"
#include "core/providers/cloud_channels.h"
#include "core/services/cloud_error.h"
#include "core/state/clock.h"
#include "core/state/preferences.h"
#include "engine/messenger.h"

namespace oskelu::core {

// Tests only for an @, so "@" alone passes and an empty string does not.
bool isValidEmail(const QString& text) { return text.contains(u'@'); }

QString cloudDocumentPath(const QString& uid) { return QStringLiteral("users/%1/config/backup").arg(uid); }

const state::Provider<std::shared_ptr<AppLifecycle>> appLifecycleProvider{
    [](state::Ref) {
      auto lifecycle = std::make_shared<AppLifecycle>();
      if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The lifecycle object is also the connection's context, so the connection ends with it
        // and the raw pointer is not used afterwards. Capturing the shared pointer instead would
        // let the connection keep its own receiver alive.
        QObject::connect(app, &QGuiApplication::applicationStateChanged, lifecycle.get(),
                         [l = lifecycle.get()](Qt::ApplicationState s) {
                           if (s == Qt::ApplicationActive) emit l->resumed();
                         });
      }
      return lifecycle;
    },
    "appLifecycle"};

GoogleSignIn makeGoogleSignIn(CloudConfig config, DesktopGoogleAuth::UrlOpener opener,
                              std::function<DesktopGoogleAuth::Texts()> texts, std::chrono::milliseconds timeLimit,
                              std::shared_ptr<state::Clock> clock) {
  // One slot shared by signIn and cancel, pointing at the flow in progress or null. The flow
  // itself lives in the coroutine frame, so the slot must be emptied before that frame goes.
  auto running = std::make_shared<DesktopGoogleAuth*>(nullptr);
  GoogleSignIn g;
  g.signIn = [=]() -> QCoro::Task<GoogleCredential> {
    DesktopGoogleAuth flow(config, opener, timeLimit, {}, clock);
    // A new sign-in displaces the one still running.
    if (*running) (*running)->cancel();
    *running = &flow;
    // Declared after flow, so it is destroyed first and the slot never outlives its target. The
    // comparison matters when sign-ins overlap: if B has replaced A in the slot and A then
    // unwinds, A finds B there and leaves it, so B can still be cancelled.
    struct Clear {
      std::shared_ptr<DesktopGoogleAuth*> running;
      DesktopGoogleAuth* self;
      ~Clear() {
        if (*running == self) *running = nullptr;
      }
    } clear{running, &flow};
    co_return co_await flow.signIn(texts());
  };
  g.cancel = [running] {
    if (*running) (*running)->cancel();
  };
  return g;
}

const state::Provider<GoogleSignIn> googleSignInProvider{
    [](state::Ref ref) -> GoogleSignIn {
      engine::Messenger* messenger = ref.read(cloudMessengerProvider);
      std::shared_ptr<state::Preferences> prefs;
      // Preferences that fail to load do not block sign-in; the pointer stays null and the texts
      // are looked up without a stored locale.
      try {
        prefs = ref.read(state::preferencesProvider);
      } catch (const std::exception&) {
      }
      auto opener = [messenger](QUrl url) -> QCoro::Task<bool> {
        if (!messenger) co_return false;
        const engine::MethodResult r = co_await messenger->invokeMethod(
            QString::fromLatin1(kUrlLauncherChannel), QStringLiteral("openUrl"), url.toString(QUrl::FullyEncoded));
        co_return r.isSuccess() && r.value().toBool();
      };
      // A function rather than ready strings, so the locale preference is read when a sign-in
      // starts, not when the provider is built.
      auto texts = [prefs] {
        const auto l10n = l10n::currentL10n([prefs]() -> std::optional<QString> {
          return prefs ? prefs->stringOrAbsent(QString::fromLatin1(l10n::kAppLocalePreference)) : std::nullopt;
        });
        return DesktopGoogleAuth::Texts{l10n->couldNotOpenBrowserLogin(), l10n->googleSignInTimedOut()};
      };
      return makeGoogleSignIn(ref.read(cloudConfigProvider), opener, texts, DesktopGoogleAuth::kDefaultTimeLimit,
                              ref.read(state::clockProvider));
    },
    "googleSignIn"};

// The parameter has been moved into the base class, hence this->ref() in the body. Without a
// messenger the state settles at signed out and nothing is subscribed.
AuthNotifier::AuthNotifier(state::Ref ref) : Notifier(std::move(ref), AuthState()), context_(std::make_unique<QObject>()) {
  engine::Messenger* messenger = this->ref().read(cloudMessengerProvider);
  if (!messenger) {
    publish(AuthState::data(std::nullopt));
    return;
  }
  subscription_ = messenger->listen(
      QString::fromLatin1(kCloudAuthStateChannel), {}, context_.get(), [this](const QVariant& user) { onUser(user); },
      // Not initialised, or an error on the stream: signed out.
      [this](const engine::MethodResult&) { publish(AuthState::data(std::nullopt)); });
  auto lifecycle = this->ref().read(appLifecycleProvider);
  // Returning to the foreground asks for a reload, which picks up changes made outside the app,
  // such as a confirmed email address.
  QObject::connect(lifecycle.get(), &AppLifecycle::resumed, context_.get(), [this] { reloadUser(); });
}

// Both callbacks capture this, so the subscription and the context object that carries the
// lifecycle connection are released before the other members.
AuthNotifier::~AuthNotifier() {
  subscription_.reset();
  context_.reset();
}

void AuthNotifier::onUser(const QVariant& user) {
  if (!user.isValid() || user.isNull()) {
    providers_.clear();
    publish(AuthState::data(std::nullopt));
    return;
  }
  const QVariantMap m = user.toMap();
  // Set before publishing, so whoever reacts to the new state finds the matching provider list.
  providers_ = m.value(QStringLiteral("providers")).toStringList();
  publish(AuthState::data(AppUser{m.value(QStringLiteral("uid")).toString(), m.value(QStringLiteral("email")).toString(),
                                  m.value(QStringLiteral("emailVerified")).toBool()}));
}

QCoro::Task<void> AuthNotifier::call(QString method, QVariantMap arguments) {
  engine::Messenger* messenger = ref().read(cloudMessengerProvider);
  co_await callCloud(messenger, QString::fromLatin1(kCloudAuthChannel), method, arguments);
}

namespace {
QVariantMap credentials(const QString& email, const QString& password) {
  QVariantMap m;
  m.insert(QStringLiteral("email"), email);
  m.insert(QStringLiteral("password"), password);
  return m;
}
QVariantMap googleArgs(const GoogleCredential& c) {
  QVariantMap m;
  m.insert(QStringLiteral("idToken"), c.idToken);
  m.insert(QStringLiteral("accessToken"), c.accessToken);
  return m;
}
}  // namespace

QCoro::Task<void> AuthNotifier::login(QString email, QString password) {
  co_await call(QStringLiteral("signInWithPassword"), credentials(email, password));
}

QCoro::Task<void> AuthNotifier::registerAccount(QString email, QString password) {
  state::Ref r = ref();
  co_await call(QStringLiteral("signUp"), credentials(email, password));
  if (!r.mounted()) co_return;
  // The account already exists here, so a failed verification mail is swallowed; a failed signUp
  // still reaches the caller.
  try {
    co_await call(QStringLiteral("sendEmailVerification"));
  } catch (const std::exception&) {
  }
}

QCoro::Task<void> AuthNotifier::resetPassword(QString email) {
  QVariantMap m;
  m.insert(QStringLiteral("email"), email);
  co_await call(QStringLiteral("sendPasswordReset"), m);
}

QCoro::Task<void> AuthNotifier::loginWithGoogle() {
  state::Ref r = ref();
  const GoogleSignIn google = r.read(googleSignInProvider);
  const GoogleCredential credential = co_await google.signIn();
  if (!r.mounted()) co_return;
  co_await call(QStringLiteral("signInWithGoogle"), googleArgs(credential));
}

QCoro::Task<void> AuthNotifier::logout() { co_await call(QStringLiteral("signOut")); }

QCoro::Task<void> AuthNotifier::resendVerification() {
  // The outer pointer is null while there is no value, and the inner optional is empty when signed
  // out; both end the call.
  if (!state().valueOrNull() || !*state().valueOrNull()) co_return;
  try {
    co_await call(QStringLiteral("sendEmailVerification"));
  } catch (const std::exception&) {
  }
}

QCoro::Task<void> AuthNotifier::reloadUser() {
  // The plug-in republishes the user when the flag (or anything else) changed.
  if (!state().valueOrNull() || !*state().valueOrNull()) co_return;
  try {
    co_await call(QStringLiteral("reload"));
  } catch (const std::exception&) {
  }
}

QCoro::Task<void> AuthNotifier::deleteAccount(std::optional<QString> password) {
  state::Ref r = ref();
  const AuthState s = state();
  if (!s.valueOrNull() || !*s.valueOrNull()) co_return;
  // Copied, because the state may change during the awaits below while the email and uid are still
  // needed.
  const AppUser user = **s.valueOrNull();
  // The Google path passes no password, having reauthenticated already.
  if (password && !user.email.isEmpty())
    co_await call(QStringLiteral("reauthenticateWithPassword"), credentials(user.email, *password));
  if (!r.mounted()) co_return;
  // The service refuses to delete an account after an old sign-in; that refusal must come
  // before the cloud copy goes, or a cancelled re-authentication would leave the account
  // without it.
  co_await call(QStringLiteral("requireRecentSignIn"));
  if (!r.mounted()) co_return;
  // The copy is kept in hand until the account is gone: the service may still refuse the
  // deletion (its idea of a recent sign-in is not ours, a clock is off), and the copy
  // then goes back.
  const QString path = cloudDocumentPath(user.uid);
  std::optional<QVariantMap> copy;
  bool removed = false;
  try {
    copy = co_await CloudDocuments::get(r, path);
  } catch (const std::exception&) {
  }
  if (!r.mounted()) co_return;
  // A failed removal does not stop the deletion; it only leaves removed false, so nothing is
  // written back later.
  try {
    co_await CloudDocuments::remove(r, path);
    removed = true;
  } catch (const std::exception&) {
  }
  if (!r.mounted()) co_return;
  // A handler cannot contain co_await, so the exception is stored and the copy is restored after
  // the catch block.
  std::exception_ptr refused;
  try {
    co_await call(QStringLiteral("delete"));
  } catch (...) {
    refused = std::current_exception();
  }
  if (refused) {
    if (removed && copy && r.mounted()) {
      // A failed restore is swallowed so that the caller receives the original refusal.
      try {
        co_await CloudDocuments::set(r, path, *copy);
      } catch (const std::exception&) {
      }
    }
    std::rethrow_exception(refused);
  }
  if (!r.mounted()) co_return;
  providers_.clear();
  publish(AuthState::data(std::nullopt));
}

QCoro::Task<void> AuthNotifier::deleteAccountWithGoogle() {
  state::Ref r = ref();
  if (!state().valueOrNull() || !*state().valueOrNull()) co_return;
  const GoogleSignIn google = r.read(googleSignInProvider);
  const GoogleCredential credential = co_await google.signIn();
  if (!r.mounted()) co_return;
  co_await call(QStringLiteral("reauthenticateWithGoogle"), googleArgs(credential));
  // deleteAccount is a member call and needs the notifier to be alive.
  if (!r.mounted()) co_return;
  co_await deleteAccount();
}

void AuthNotifier::cancelGoogleSignIn() {
  // Reaches a running sign-in because both closures from the provider share one slot; with nothing
  // running it does nothing.
  const GoogleSignIn& google = ref().read(googleSignInProvider);
  if (google.cancel) google.cancel();
}

const state::NotifierProvider<AuthNotifier> authProvider{
    [](state::Ref ref) { return std::make_unique<AuthNotifier>(ref); }, "auth"};

// Flattens the state: no value yet and signed out both become nullopt, so readers cannot tell them
// apart here.
const state::Provider<std::optional<AppUser>> currentUserProvider{
    [](state::Ref ref) -> std::optional<AppUser> {
      const AuthState& s = ref.watch(authProvider);
      const auto* v = s.valueOrNull();
      return v ? *v : std::nullopt;
    },
    "currentUser"};

}  // namespace oskelu::core

#include "moc_auth_notifier.cpp"
