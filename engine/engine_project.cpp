/*
 * Turns a path into a cleaned absolute one under the program folder; an empty path stays empty
 * instead of naming that folder.
 */
#include "engine/engine_project.h"

#include <QCoreApplication>
#include <QDir>

namespace oskelu::engine {

QString EngineProject::programFolder() { return QCoreApplication::applicationDirPath(); }

QString EngineProject::resolve(const QString& path) {
  if (path.isEmpty()) return {};
  if (QDir::isAbsolutePath(path)) return QDir::cleanPath(path);
  return QDir::cleanPath(programFolder() + QLatin1Char('/') + path);
}

}  // namespace oskelu::engine
