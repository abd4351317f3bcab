// Runs the program itself, beside this test, with the stub engine steered
// through the environment.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/win32/test_support.h"

namespace oskelu::host {
namespace {

using testing::ScopedUserRegistryValue;

// The exit code the system's loader gives a process when a library it imports cannot be found.
constexpr DWORD kDllNotFound = 0xC0000135;

// The folder of the running test program, without a trailing separator; the program under test is
// expected there.
std::wstring TestFolder() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/"));
}

// Creates a new empty folder, which the caller has to remove. GetTempFileNameW reserves a unique
// name by creating a file, and that file must go before a folder can take the name.
std::wstring TempFolder() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  wchar_t name[MAX_PATH];
  GetTempFileNameW(base, L"osk", 0, name);
  DeleteFileW(name);
  CreateDirectoryW(name, nullptr);
  return name;
}

// Reads until the pipe has no writer left. The caller must have closed its own write end, or the
// last read would wait forever.
std::string ReadAll(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  return text;
}

struct ProgramRun {
  DWORD exitCode = 0;
  std::string output;
  std::string errors;
  // Tells a log that was never created from one that is empty; MissingLibraryTest depends on the
  // difference.
  bool logWritten = false;
  std::vector<std::string> log;

  // Matches a whole line, whereas StartingWith compares only the beginning.
  bool Logged(const std::string& event) const {
    for (const std::string& line : log) {
      if (line == event) return true;
    }
    return false;
  }
  std::vector<std::string> StartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : log) {
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
  }
};

struct Options {
  std::wstring folder = TestFolder();
  // Added to the command line as it stands, so each test controls the quoting itself.
  std::wstring arguments;
  std::wstring workingFolder;
  bool failView = false;
};

// Starts `oskelu.exe` in `folder`, lets the stub engine close the window after
// the first frame and collects exit code, output and the engine's events.
ProgramRun RunProgram(const Options& options) {
  // Each run gets a folder of its own, so an existing log can only come from this run.
  const std::wstring logPath = TempFolder() + L"\\events.log";
  std::vector<std::pair<std::wstring, std::wstring>> variables = {
      {L"OSKELU_STUB_ENGINE_LOG", logPath},
      {L"OSKELU_STUB_ENGINE_CLOSE_AFTER_FRAME", L"1"},
      {L"OSKELU_STUB_ENGINE_FAIL_VIEW", options.failView ? L"1" : L"0"}};
  // The new process inherits this process's environment, so the settings have to be in place
  // before it is created.
  for (auto& [name, value] : variables) SetEnvironmentVariableW(name.c_str(), value.c_str());

  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  // Output is read only after the program has ended, so it has to fit in the pipe's buffer,
  // requested here as 65536 bytes.
  CreatePipe(&outRead, &outWrite, &inherit, 1 << 16);
  CreatePipe(&errRead, &errWrite, &inherit, 1 << 16);
  // Handles are inherited by the new process, but only the write ends are meant for it.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  const std::wstring program = options.folder + L"\\oskelu.exe";
  // The quotes keep a program path with spaces in one piece. The text is held in a string because
  // CreateProcessW may write to its command line buffer.
  std::wstring commandLine = L"\"" + program + L"\"";
  if (!options.arguments.empty()) commandLine += L" " + options.arguments;
  PROCESS_INFORMATION process{};
  ProgramRun run;
  const BOOL started = CreateProcessW(
      program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
      options.workingFolder.empty() ? nullptr : options.workingFolder.c_str(), &startup, &process);
  // The new process already has its own copy, so clearing the variables here affects only later
  // runs.
  for (auto& [name, value] : variables) SetEnvironmentVariableW(name.c_str(), nullptr);
  // Closes this process's copies of the write ends, so that ReadAll sees the end once the program
  // has exited.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  EXPECT_TRUE(started) << "CreateProcess failed: " << GetLastError();
  if (started) {
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "the program did not end";
      // 99 differs from the 0 and 1 the tests expect from the program. TerminateProcess does not
      // wait, so the wait after it is needed before the exit code is read.
      TerminateProcess(process.hProcess, 99);
      WaitForSingleObject(process.hProcess, INFINITE);
    }
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  run.output = ReadAll(outRead);
  run.errors = ReadAll(errRead);
  CloseHandle(outRead);
  CloseHandle(errRead);

  std::ifstream log{std::filesystem::path(logPath)};
  run.logWritten = log.is_open();
  for (std::string line; std::getline(log, line);) run.log.push_back(line);
  // The log is closed before it is deleted, and deleted before its folder, because
  // RemoveDirectoryW takes only an empty folder.
  log.close();
  DeleteFileW(logPath.c_str());
  RemoveDirectoryW(logPath.substr(0, logPath.find_last_of(L'\\')).c_str());
  return run;
}

TEST(ProgramTest, ClosingTheWindowEndsWithCodeZero) {
  ProgramRun run = RunProgram({});
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(run.Logged("first-frame-callback visible-before=0 visible-after=1"));
  EXPECT_TRUE(run.Logged("controller-destroy"));
  EXPECT_TRUE(run.Logged("engine-destroy"));
  EXPECT_EQ(run.errors, "");
  // One registrar for each row of kNativePlugins; a new row changes this number.
  EXPECT_EQ(run.StartingWith("registrar").size(), 9u);
}

TEST(ProgramTest, FailedViewEndsWithCodeOneAndAMessage) {
  Options options;
  options.failView = true;
  ProgramRun run = RunProgram(options);
  EXPECT_EQ(run.exitCode, 1u);
  // Standard error is in text mode: a Windows line end.
  EXPECT_EQ(run.errors, "Failed to create view controller.\r\n");
  EXPECT_TRUE(run.Logged("controller-create-failed"));
  EXPECT_TRUE(run.StartingWith("registrar").empty());
  EXPECT_TRUE(run.StartingWith("first-frame-callback").empty());
}

struct ArgumentsCase {
  const char* name;
  const wchar_t* arguments;
  std::vector<std::string> logged;
};

class ProgramArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ProgramArgumentsTest, ReachTheApplicationAsUtf8) {
  Options options;
  options.arguments = GetParam().arguments;
  ProgramRun run = RunProgram(options);
  ASSERT_EQ(run.exitCode, 0u);
  std::vector<std::string> expected = GetParam().logged;
  EXPECT_TRUE(run.Logged(
      "engine-create assets=data\\assets icu=data\\icudtl.dat app=data\\app.so entry-point= "
      "arguments=" +
      std::to_string(expected.size())));
  // Rebuilds the complete list of argument lines, so a missing, extra or reordered argument fails
  // the comparison.
  std::vector<std::string> lines;
  for (size_t i = 0; i < expected.size(); ++i) {
    lines.push_back("argument " + std::to_string(i) + " hex=" + expected[i]);
  }
  EXPECT_EQ(run.StartingWith("argument "), lines);
}

// The expected values are UTF-8 bytes in hex: 6f6e65 is "one". The unpaired surrogate is logged as
// "argument 1 hex=" with nothing after it, and "three" stays at index 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"none", L"", {}},
        ArgumentsCase{"quoted_with_space", L"\"with space\" second",
                      {"77697468207370616365", "7365636f6e64"}},
        ArgumentsCase{"non_ascii", L"\u00e9\u20ac", {"c3a9e282ac"}},
        ArgumentsCase{"unpaired_surrogate", L"one \xd800 three", {"6f6e65", "", "7468726565"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ProgramDpiCase {
  DWORD dpi;
  const char* window;
};

class ProgramDpiTest : public ::testing::TestWithParam<ProgramDpiCase> {};

TEST_P(ProgramDpiTest, MainWindowIsScaledToTheMonitor) {
  ScopedUserRegistryValue logPixels(L"Control Panel\\Desktop", L"LogPixels");
  // Must be set before the program starts, since the window is scaled while it is being opened.
  logPixels.SetDword(GetParam().dpi);
  ProgramRun run = RunProgram({});
  ASSERT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(run.Logged("dpi " + std::to_string(GetParam().dpi)));
  EXPECT_TRUE(run.Logged(std::string("create-window ") + GetParam().window +
                         " style=0xcf0000 title=Oskelu"));
}

// Position and size are multiplied by dpi / 96 and fractions are cut off. At 168 the factor is
// 1.75: 10 becomes 17.5 and then 17, 1280 becomes 2240 and 720 becomes 1260.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramDpiTest,
    ::testing::Values(ProgramDpiCase{96, "x=10 y=10 width=1280 height=720"},
                      ProgramDpiCase{120, "x=12 y=12 width=1600 height=900"},
                      ProgramDpiCase{144, "x=15 y=15 width=1920 height=1080"},
                      ProgramDpiCase{168, "x=17 y=17 width=2240 height=1260"}),
    [](const auto& info) { return "dpi" + std::to_string(info.param.dpi); });

TEST(ProgramTest, DataIsFoundBesideTheProgramWhateverTheCurrentFolder) {
  Options options;
  options.workingFolder = TempFolder();
  ProgramRun run = RunProgram(options);
  // Done after the run, because a folder cannot be removed while it is a process's current folder.
  RemoveDirectoryW(options.workingFolder.c_str());
  ASSERT_EQ(run.exitCode, 0u);
  std::string folder;
  for (wchar_t c : TestFolder()) folder += static_cast<char>(c);
  // The project passes only "data\app.so"; the logged full path shows that it was resolved against
  // the program's folder and not the current one.
  EXPECT_EQ(run.StartingWith("app-library "),
            std::vector<std::string>{"app-library " + folder + "\\data\\app.so"});
}

// The engine and the six plug-in libraries. The three cloud plug-ins are linked into the program
// file and so have no entry. Each entry is also a case of MissingLibraryTest.
const wchar_t* const kLibraries[] = {
    L"oskelu_engine.dll",           L"oskelu_dnssd.dll",        L"oskelu_secure_storage.dll",
    L"oskelu_media_engine.dll",     L"oskelu_video_output.dll", L"oskelu_screen_brightness.dll",
    L"oskelu_url_launcher.dll"};

// A copy of the program with every library beside it except `missing`.
std::wstring CopyProgramWithout(const wchar_t* missing) {
  std::wstring folder = TempFolder();
  CopyFileW((TestFolder() + L"\\oskelu.exe").c_str(), (folder + L"\\oskelu.exe").c_str(), FALSE);
  for (const wchar_t* library : kLibraries) {
    // With a null `missing`, nothing is skipped and the copy is complete.
    if (missing && std::wstring(library) == missing) continue;
    CopyFileW((TestFolder() + L"\\" + library).c_str(), (folder + L"\\" + library).c_str(), FALSE);
  }
  return folder;
}

void RemoveCopy(const std::wstring& folder) {
  DeleteFileW((folder + L"\\oskelu.exe").c_str());
  // Tries every library, including the one left out of the copy; that deletion fails without
  // consequence.
  for (const wchar_t* library : kLibraries) DeleteFileW((folder + L"\\" + library).c_str());
  RemoveDirectoryW(folder.c_str());
}

// The counterpart to MissingLibraryTest: a complete copy runs, so a failure there comes from the
// one absent library and not from copying.
TEST(ProgramTest, CompleteCopyStarts) {
  Options options;
  options.folder = CopyProgramWithout(nullptr);
  ProgramRun run = RunProgram(options);
  RemoveCopy(options.folder);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(run.Logged("engine-destroy"));
}

class MissingLibraryTest : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(MissingLibraryTest, KeepsTheProcessFromStarting) {
  Options options;
  options.folder = CopyProgramWithout(GetParam());
  ProgramRun run = RunProgram(options);
  RemoveCopy(options.folder);
  // The process is still created, and the loader ends it before its entry point, so the failure
  // shows in the exit code and not in CreateProcessW.
  EXPECT_EQ(run.exitCode, kDllNotFound);
  // Nothing of the program ran.
  EXPECT_FALSE(run.logWritten);
}

INSTANTIATE_TEST_SUITE_P(Each, MissingLibraryTest, ::testing::ValuesIn(kLibraries),
                         [](const auto& info) {
                           std::string name;
                           // Stops at the dot because a test name may hold only letters, digits
                           // and underscores: "oskelu_dnssd.dll" gives "oskelu_dnssd".
                           for (const wchar_t* c = info.param; *c && *c != L'.'; ++c) {
                             name += static_cast<char>(*c);
                           }
                           return name;
                         });

}  // namespace
}  // namespace oskelu::host
