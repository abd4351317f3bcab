#include "app/startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QtDebug>

#include <clocale>
#include <stdexcept>

#include <mpv/client.h>

#include "app/app_shell.h"
#include "app/is_tv.h"
#include "core/providers/locale_notifier.h"
#include "core/services/migrations.h"
#include "core/state/preferences.h"
#include "engine/app_entry.h"
#include "engine/messenger.h"

namespace oskelu::app {

QCoro::Task<bool> queryIsTV(engine::Messenger& messenger) {
  const engine::MethodResult r =
      co_await messenger.invokeMethod(QString::fromLatin1(kPipChannel), QStringLiteral("isTV"));
  co_return r.isSuccess() && r.value().typeId() == QMetaType::Bool && r.value().toBool();
}

void initMediaEngine() {
  // libmpv refuses to create a handle under any other numeric locale.
  std::setlocale(LC_NUMERIC, "C");
  mpv_handle* handle = mpv_create();
  if (!handle) throw std::runtime_error("the media engine could not be created");
  mpv_destroy(handle);
}

QString appSupportFolder() {
  // The host names the process the same way; this keeps the folder right under any host.
  QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganisation));
  QCoreApplication::setApplicationName(QString::fromLatin1(kApplication));
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(folder);
  return folder;
}

StartupSteps defaultStartupSteps(engine::Messenger& messenger) {
  QPointer<engine::Messenger> m(&messenger);
  return StartupSteps{
      [m]() -> QCoro::Task<bool> {
        if (!m) co_return false;
        co_return co_await queryIsTV(*m);
      },
      &initMediaEngine,
      [] { return state::Preferences::openInSettingAsideDamaged(appSupportFolder()); },
      [](std::shared_ptr<state::Preferences> prefs) -> QCoro::Task<void> {
        co_await core::migrateGroupSentinels(prefs);
        co_await core::reprobeContentOnce(prefs);
      },
  };
}

QCoro::Task<StartupResult> runStartup(StartupSteps steps) {
  StartupResult result;
  try {
    result.isTV = co_await steps.queryIsTV();
  } catch (const std::exception&) {
    result.isTV = false;
  }
  steps.initMediaEngine();
  result.prefs = steps.openPreferences();
  co_await steps.migrate(result.prefs);
  result.theme = core::themeStateFromPreferences(*result.prefs);
  result.locale = core::localeFromPreferences(*result.prefs);
  co_return result;
}

QCoro::Task<> startUp(engine::AppContext& context, AppShell* shell) {
  QPointer<AppShell> guard(shell);
  StartupResult result;
  try {
    result = co_await runStartup(defaultStartupSteps(*context.messenger));
  } catch (const std::exception& e) {
    qCritical("Start-up failed: %s", e.what());
    QCoreApplication::exit(1);
    co_return;
  }
  isTV = result.isTV;
  if (guard) guard->start(std::move(result), {});
}

}  // namespace oskelu::app
