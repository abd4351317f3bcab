#pragma once
// What the engine is started with: where the application's files are and how to
// enter it. Relative paths are resolved against the folder that holds the
// program, never against the current directory, so a stray data/app.so in the
// working folder can never be loaded.
#include <QString>
#include <QStringList>

namespace oskelu::engine {

// Name of the entry function that an application library exports (extern "C").
inline constexpr const char kDefaultEntryPoint[] = "oskelu_app_main";

struct EngineProject {
  QString assetsPath;              // e.g. "data/assets"
  QString applicationLibraryPath;  // e.g. "data/app.so"
  QString entryPoint;              // empty: kDefaultEntryPoint
  QStringList entryArguments;      // handed to the entry point unchanged, in order

  // The folder of the running program (QCoreApplication::applicationDirPath).
  static QString programFolder();
  // `path` made absolute against the program folder; absolute paths stay.
  static QString resolve(const QString& path);
};

}  // namespace oskelu::engine
