/*
 * Starts this test program a second time, without a console and with its output on pipes, and has
 * that copy open a console and print through C and C++ streams. An environment variable tells the
 * copy which branch to take. The parent then checks the copy's exit code and that none of the
 * printed texts came through the pipes.
 */
#include "host/win32/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "host/win32/test_support.h"

namespace oskelu::host {
namespace {

constexpr const wchar_t* kChildSwitch = L"OSKELU_CONSOLE_TEST_CHILD";

std::string ReadPipe(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  return text;
}

// Runs in a copy of this test program that was started without a console and
// with its standard streams on pipes.
void RunAsChild() {
  ASSERT_EQ(GetConsoleWindow(), nullptr);
  OpenDebugConsole();
  EXPECT_NE(GetConsoleWindow(), nullptr);
  EXPECT_EQ(testing::StubEventsStartingWith("resync-output-streams").size(), 1u);
  std::printf("c-stdout\n");
  std::fprintf(stderr, "c-stderr\n");
  std::cout << "cpp-stdout" << std::endl;
  std::cerr << "cpp-stderr" << std::endl;
  std::fflush(nullptr);
}

TEST(OpenDebugConsoleTest, RoutesBothStreamsToANewConsole) {
  // With no buffer the call returns the size needed, so anything but 0 means the variable is set.
  if (GetEnvironmentVariableW(kChildSwitch, nullptr, 0) != 0) {
    RunAsChild();
    return;
  }
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  ASSERT_TRUE(CreatePipe(&outRead, &outWrite, &inherit, 1 << 16));
  ASSERT_TRUE(CreatePipe(&errRead, &errWrite, &inherit, 1 << 16));
  // The child inherits only the write ends.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;

  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring commandLine = L"\"" + std::wstring(self) +
                             L"\" --gtest_filter=OpenDebugConsoleTest.RoutesBothStreamsToANewConsole";
  SetEnvironmentVariableW(kChildSwitch, L"1");
  PROCESS_INFORMATION process{};
  // DETACHED_PROCESS leaves the child without a console, which RunAsChild() checks first. The
  // command line is passed as writable memory because CreateProcessW may modify it.
  const BOOL started = CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE,
                                      DETACHED_PROCESS, nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableW(kChildSwitch, nullptr);
  // ReadPipe() ends only when every write end is closed, including the parent's own.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  ASSERT_TRUE(started);
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
  // Starts at a value that can't pass for success if the query fails.
  DWORD exitCode = 99;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const std::string output = ReadPipe(outRead);
  const std::string errors = ReadPipe(errRead);
  CloseHandle(outRead);
  CloseHandle(errRead);

  // The child's checks passed, and nothing it wrote after opening the console
  // reached the pipes it was started with.
  EXPECT_EQ(exitCode, 0u) << output << errors;
  for (const char* text : {"c-stdout", "c-stderr", "cpp-stdout", "cpp-stderr"}) {
    EXPECT_EQ(output.find(text), std::string::npos) << text;
    EXPECT_EQ(errors.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace oskelu::host
