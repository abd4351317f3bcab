/*
 * Sets up console and COM, opens the main window on the data folder and the command line's
 * arguments, then dispatches messages until the window's closing ends the loop.
 */
#include <windows.h>
#include <objbase.h>

#include <cstdlib>
#include <memory>

#include "host/win32/console.h"
#include "host/win32/engine_project.h"
#include "host/win32/entry_arguments.h"
#include "host/win32/main_window.h"

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  using namespace oskelu::host;

  SetUpConsole(RealConsoleSystem());
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  EngineProject project = EngineProject::ForDataFolder(L"data");
  project.entryArguments = CollectEntryArguments();

  auto window = std::make_unique<MainWindow>(project);
  if (!window->OpenWindow(L"Oskelu", Point{10, 10}, Size{1280, 720})) {
    window.reset();
    return EXIT_FAILURE;
  }
  // Set only once the window is open; closing it then posts the WM_QUIT that makes GetMessageW
  // return 0.
  window->SetQuitWhenClosed(true);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  CoUninitialize();
  window.reset();
  return EXIT_SUCCESS;
}
