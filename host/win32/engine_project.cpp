/*
 * Builds the three engine paths by appending fixed names to the data folder; entry point and
 * arguments stay empty.
 */
#include "host/win32/engine_project.h"

namespace oskelu::host {

EngineProject EngineProject::ForDataFolder(const std::wstring& dataFolder) {
  EngineProject project;
  project.assetsPath = dataFolder + L"\\assets";
  project.icuDataPath = dataFolder + L"\\icudtl.dat";
  project.applicationLibraryPath = dataFolder + L"\\app.so";
  return project;
}

}  // namespace oskelu::host
