/*
 * Keeps one language table current and offers it to QML engines. The constructor and both locale
 * setters end in resolve(), which picks a code, takes or builds its table, swaps current_ and then
 * tells engines and bindings. install() stores the shell as a property of the engine, and both the
 * QML singleton and forContext() read it back from there. It has to run before QML that imports
 * Oskelu.L10n is loaded, because it also registers the types.
 */
#include "core/l10n/shell_l10n.h"

#include <mutex>
#include <stdexcept>

#include <QJSEngine>
#include <QQmlEngine>

#include "core/l10n/localizations.h"
#include "core/l10n/text_helpers.h"

// Resources of a static library are pulled in by name, outside any namespace.
static void initL10nResources() { Q_INIT_RESOURCE(l10n_qml); }

namespace oskelu::l10n {
namespace {

constexpr char kEngineProperty[] = "_oskelu_shell_l10n";
constexpr char kModule[] = "Oskelu.L10n";

void registerTypesOnce() {
  // Type registration holds for the whole process, so it happens once however many engines are
  // installed. The factory captures nothing and finds its shell through the engine's property.
  static std::once_flag once;
  std::call_once(once, [] {
    initL10nResources();
    qmlRegisterUncreatableType<L10nTable>(kModule, 1, 0, "L10nTable",
                                          QStringLiteral("tables come from L10n.t"));
    qmlRegisterSingletonType<ShellL10n>(kModule, 1, 0, "L10n",
                                        [](QQmlEngine* engine, QJSEngine*) -> ShellL10n* {
                                          auto* shell = engine->property(kEngineProperty)
                                                            .value<ShellL10n*>();
                                          if (!shell) {
                                            qWarning("L10n: no shell language installed in this engine");
                                            return nullptr;
                                          }
                                          // Without this the engine would own the object its
                                          // factory returned and delete it on shutdown, although
                                          // C++ code owns the shell.
                                          QJSEngine::setObjectOwnership(shell, QJSEngine::CppOwnership);
                                          return shell;
                                        });
    qmlRegisterType(QUrl(QStringLiteral("qrc:/oskelu/l10n/LocaleDirected.qml")), kModule, 1, 0,
                    "LocaleDirected");
  });
}

}  // namespace

ShellL10n::ShellL10n(QStringList systemLocales, QObject* parent)
    : QObject(parent), system_(std::move(systemLocales)) {
  // Leaves current_ set, which localizations() dereferences without a check.
  resolve();
}

ShellL10n::~ShellL10n() {
  // Engines that outlive this object must not hand out a dangling pointer.
  for (const auto& engine : engines_) {
    // The comparison spares a different shell that was installed in the same engine later.
    if (engine && engine->property(kEngineProperty).value<ShellL10n*>() == this) {
      engine->setProperty(kEngineProperty, QVariant());
    }
  }
}

void ShellL10n::setChosenLocale(std::optional<QString> languageCode) {
  chosen_ = std::move(languageCode);
  resolve();
}

void ShellL10n::setSystemLocales(QStringList locales) {
  system_ = std::move(locales);
  resolve();
}

bool ShellL10n::isRtl() const { return isRtlLocale(LocaleId::fromLanguageCode(localeName())); }

void ShellL10n::resolve() {
  QList<LocaleId> preferred;
  for (const QString& tag : system_) preferred.append(LocaleId::parse(tag));
  std::optional<LocaleId> chosen;
  if (chosen_) chosen = LocaleId::fromLanguageCode(*chosen_);
  const QString code = resolveShellLanguage(chosen, preferred).toString();
  // The table is kept until the resolved language changes.
  if (current_ && current_->localizations().localeName() == code) return;
  // Tables stay cached as children of the shell, so switching es, de, es builds two, and a table
  // that QML still holds from before a switch stays valid.
  auto it = tables_.find(code);
  if (it == tables_.end()) {
    auto* table = new L10nTable(lookupAppLocalizations(LocaleId::fromLanguageCode(code)), this);
    it = tables_.emplace(code, table).first;
  }
  // current_ has to change first, because publishUiLanguage() and handlers of changed() read the
  // language through it.
  current_ = it->second;
  publishUiLanguage();
  emit changed();
}

void ShellL10n::publishUiLanguage() {
  // Qt.uiLanguage follows the resolved language.
  for (const auto& engine : engines_) {
    if (engine) engine->setUiLanguage(localeName());
  }
}

void ShellL10n::install(QQmlEngine* engine) {
  registerTypesOnce();
  engine->setProperty(kEngineProperty, QVariant::fromValue(this));
  engines_.append(engine);
  // resolve() stays silent while the language is unchanged, so a newly added engine gets the
  // current one here.
  publishUiLanguage();
}

ShellL10n* ShellL10n::forContext(const QObject* context) {
  QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
  return engine ? engine->property(kEngineProperty).value<ShellL10n*>() : nullptr;
}

const AppLocalizations& AppLocalizations::of(const QObject* context) {
  // The reference belongs to the table current at this call; after a language switch it still
  // gives the old texts, so callers ask again.
  if (ShellL10n* shell = ShellL10n::forContext(context)) return shell->localizations();
  throw std::logic_error("AppLocalizations::of: the object is not inside the application shell");
}

bool isRtlLocale(const QObject* context) {
  if (ShellL10n* shell = ShellL10n::forContext(context)) return shell->isRtl();
  throw std::logic_error("isRtlLocale: the object is not inside the application shell");
}

}  // namespace oskelu::l10n

#include "moc_shell_l10n.cpp"
