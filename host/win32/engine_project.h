#pragma once

#include <string>
#include <vector>

namespace oskelu::host {

// What the engine is started with. The paths are relative to the folder of the
// program file, so the program finds its data wherever it is installed.
struct EngineProject {
  std::wstring assetsPath;
  std::wstring icuDataPath;
  std::wstring applicationLibraryPath;
  std::string entryPoint;                  // empty: the library's default entry point
  std::vector<std::string> entryArguments; // UTF-8

  // The project for the data folder `dataFolder` ("data" in the program).
  static EngineProject ForDataFolder(const std::wstring& dataFolder);
};

}  // namespace oskelu::host
