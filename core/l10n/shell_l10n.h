#pragma once
// The shell's language for QML, registered as the singleton L10n of the module
// Oskelu.L10n. Screens bind `L10n.t.<key>` (or call `L10n.t.<key>(...)`); a
// language change swaps the whole table, so every text switches at once.
#include <map>
#include <optional>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "core/l10n/l10n_table.h"
#include "core/l10n/locale_id.h"

class QQmlEngine;

namespace oskelu::l10n {

class ShellL10n : public QObject {
  Q_OBJECT
  Q_PROPERTY(oskelu::l10n::L10nTable* t READ t NOTIFY changed)
  Q_PROPERTY(QString localeName READ localeName NOTIFY changed)
  Q_PROPERTY(bool isRtl READ isRtl NOTIFY changed)

 public:
  explicit ShellL10n(QStringList systemLocales, QObject* parent = nullptr);
  ~ShellL10n() override;

  // The user's choice (a language code) or none to follow the system.
  void setChosenLocale(std::optional<QString> languageCode);
  void setSystemLocales(QStringList locales);

  L10nTable* t() const { return current_; }
  const AppLocalizations& localizations() const { return current_->localizations(); }
  QString localeName() const { return localizations().localeName(); }
  bool isRtl() const;

  // Makes this the L10n singleton of `engine` and registers the module's types
  // (L10n, L10nTable, LocaleDirected).
  void install(QQmlEngine* engine);
  // The instance installed in the engine that owns `context`, or nullptr.
  static ShellL10n* forContext(const QObject* context);

 signals:
  void changed();

 private:
  void resolve();
  void publishUiLanguage();

  std::optional<QString> chosen_;
  QStringList system_;
  std::map<QString, L10nTable*> tables_;  // children, made on first use
  L10nTable* current_ = nullptr;
  QList<QPointer<QQmlEngine>> engines_;
};

// Whether the shell's language, for an object inside the shell, is written
// right to left. Throws std::logic_error for an object outside the shell.
bool isRtlLocale(const QObject* context);

}  // namespace oskelu::l10n
