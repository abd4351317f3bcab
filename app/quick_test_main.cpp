// Main of every feature's Qt Quick Test executable (oskelu_quick_tests): the engine of
// each test file gets the project's QML modules as the program registers them — the
// language and theme singletons and the player types through the shell, the views from
// the application library's resources — plus the navigator, so views run on their real
// route stack.
#include <QCoreApplication>
#include <QLibrary>
#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

#include <cstdio>

#include "app/app_shell.h"
#include "core/theme/theme_font.h"
#include "features/ui/navigator.h"

namespace {

class QuickTestSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    qmlRegisterType<oskelu::ui::Navigator>("Oskelu.Testing", 1, 0, "Navigator");
    // The views are compiled into data/app.so; loading it registers its resources.
    // Its entry point never runs here.
    library_.setFileName(QCoreApplication::applicationDirPath() + QStringLiteral("/data/app.so"));
    if (!library_.load()) std::fprintf(stderr, "quick tests: %s\n", qPrintable(library_.errorString()));
    // The views are measured in the font the program draws them in.
    oskelu::theme::loadThemeFont();
    oskelu::theme::useThemeFontByDefault();
  }

  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/"));
    // Installs L10n and Theme into this engine and registers Oskelu.Player; not started,
    // so the theme and texts are the defaults and there is no player.
    new oskelu::app::AppShell(engine, nullptr, engine);
  }

 private:
  QLibrary library_;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTEST_SET_MAIN_SOURCE_PATH
  QuickTestSetup setup;
  return quick_test_main_with_setup(argc, argv, OSKELU_QUICK_TEST_NAME, OSKELU_QUICK_TEST_DIR, &setup);
}

#include "quick_test_main.moc"
