/*
 * Chooses a console through a table of function pointers, so the order also holds for
 * replacements: attach to the parent's, ask about a debugger only if that fails, and open a new
 * console last.
 */
#include "host/win32/console.h"

#include <windows.h>
#include <io.h>

#include <cstdio>
#include <iostream>

#include "host/win32/engine_api.h"

namespace oskelu::host {

namespace {

bool AttachToParent() { return AttachConsole(ATTACH_PARENT_PROCESS) != 0; }
bool DebuggerPresent() { return IsDebuggerPresent() != 0; }

}  // namespace

ConsoleSystem RealConsoleSystem() { return {&AttachToParent, &DebuggerPresent, &OpenDebugConsole}; }

void SetUpConsole(const ConsoleSystem& system) {
  if (!system.attachToParentConsole() && system.debuggerPresent()) system.openDebugConsole();
}

void OpenDebugConsole() {
  if (!AllocConsole()) return;
  FILE* stream = nullptr;
  if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0) {
    _dup2(_fileno(stdout), 1);
  }
  if (freopen_s(&stream, "CONOUT$", "w", stderr) != 0) {
    // Errors then go wherever normal output goes.
    _dup2(_fileno(stdout), 2);
  }
  std::ios::sync_with_stdio();
  // Comes last, when both streams have already been reopened.
  OskResyncOutputStreams();
}

}  // namespace oskelu::host
