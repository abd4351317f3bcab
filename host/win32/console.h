#pragma once

namespace oskelu::host {

// The system calls that decide where diagnostics go, replaceable so that every
// branch can be exercised.
struct ConsoleSystem {
  bool (*attachToParentConsole)();
  bool (*debuggerPresent)();
  void (*openDebugConsole)();
};

ConsoleSystem RealConsoleSystem();

// Attaches to the console the program was started from; without one, and only
// under a debugger, opens a console of its own.
void SetUpConsole(const ConsoleSystem& system);

// Opens a console of the program's own and routes standard output and error
// to it.
void OpenDebugConsole();

}  // namespace oskelu::host
