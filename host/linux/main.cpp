// The Linux program: collects the arguments, opens the main window with the
// application in it and runs the event loop until the window closes (or a stop by
// signal closes it).
#include "host/linux/entry_arguments.h"
#include "host/linux/first_frame_report.h"
#include "host/linux/main_window.h"
#include "host/linux/quit_signals.h"

#include <QGuiApplication>
#include <QIcon>
#include <QWindow>

#include <clocale>

int main(int argc, char** argv) {
  using namespace oskelu::host;
  // Before Qt sees them: Qt takes out the options it knows.
  const QStringList entryArguments = collectEntryArguments(argc, argv);

  QGuiApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Oskelu"));
  QCoreApplication::setApplicationName(QStringLiteral("Oskelu"));
  QCoreApplication::setApplicationVersion(QStringLiteral(OSKELU_VERSION_TEXT));
  QGuiApplication::setDesktopFileName(QStringLiteral("oskelu"));
  QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/oskelu/host/oskelu_icon.png")));
  // The main window's close ends the program (setQuitWhenClosed), nothing else.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
  // libmpv refuses to start under any other numeric locale.
  std::setlocale(LC_NUMERIC, "C");

  MainWindow window(hostEngineProject(entryArguments));
  // A stop by signal takes the close's way out; read once the loop runs.
  QuitSignals quitOnSignal(QuitSignals::closing([&window] { return window.window(); }));
  if (qEnvironmentVariableIsSet(kFirstFrameReportVariable)) installFirstFrameReport(window, entryArguments);
  if (!window.openWindow(QString::fromLatin1(kWindowTitle), kWindowOrigin, kWindowSize)) return 1;
  window.setQuitWhenClosed(true);
  return app.exec();
}
