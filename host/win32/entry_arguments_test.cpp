/*
 * Checks the text conversion, the command line splitting, the project paths and the choice of
 * console with tables of inputs and expected results. The first three call the code directly. The
 * console cases instead pass in a ConsoleSystem made of lambdas, which answer from variables at
 * namespace scope and count their calls there.
 */
#include "host/win32/entry_arguments.h"

#include <gtest/gtest.h>

#include "host/win32/console.h"
#include "host/win32/engine_project.h"

namespace oskelu::host {
namespace {

struct Utf8Case {
  const char* name;
  const wchar_t* text;
  std::string utf8;
};

class WideToUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(WideToUtf8Test, ConvertsOrGivesEmpty) {
  EXPECT_EQ(WideToUtf8(GetParam().text), GetParam().utf8);
}

// The surrogate rows separate a valid pair, which becomes one four-byte character, from broken
// ones. For a broken one the whole text is lost: the lone high surrogate between "a" and "z" gives
// an empty result, not "az".
INSTANTIATE_TEST_SUITE_P(
    Cases, WideToUtf8Test,
    ::testing::Values(Utf8Case{"absent", nullptr, ""}, Utf8Case{"empty", L"", ""},
                      Utf8Case{"ascii", L"plain", "plain"},
                      Utf8Case{"two_and_three_byte", L"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac"},
                      Utf8Case{"surrogate_pair", L"\xd83d\xde00", "\xf0\x9f\x98\x80"},
                      Utf8Case{"lone_high_surrogate", L"a\xd800z", ""},
                      Utf8Case{"lone_low_surrogate", L"\xdc00", ""},
                      Utf8Case{"swapped_pair", L"\xde00\xd83d", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct CommandLineCase {
  const char* name;
  const wchar_t* commandLine;
  std::vector<std::string> arguments;
};

class EntryArgumentsTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(EntryArgumentsTest, SplitsAfterTheProgramPath) {
  EXPECT_EQ(EntryArgumentsFrom(GetParam().commandLine), GetParam().arguments);
}

// The backslash row follows the system's quoting rules: three backslashes and a quote give one
// backslash and a literal quote, two backslashes before a letter stay two, and two before a
// closing quote become one. The last row shows that a failed conversion does not shift the
// arguments after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryArgumentsTest,
    ::testing::Values(
        CommandLineCase{"no_arguments", L"\"C:\\Program Files\\Oskelu\\oskelu.exe\"", {}},
        CommandLineCase{"program_path_with_space_is_skipped",
                        L"\"C:\\Program Files\\Oskelu\\oskelu.exe\" one",
                        {"one"}},
        CommandLineCase{"quoted_argument_keeps_its_space",
                        L"oskelu.exe \"with space\" second",
                        {"with space", "second"}},
        CommandLineCase{"escaped_quote_and_backslashes",
                        L"oskelu.exe a\\\\\\\"b c\\\\d \"e\\\\\"",
                        {"a\\\"b", "c\\\\d", "e\\"}},
        CommandLineCase{"empty_quoted_argument", L"oskelu.exe \"\" last", {"", "last"}},
        CommandLineCase{"non_ascii", L"oskelu.exe \u00e9\u20ac \u65e5\u672c",
                        {"\xc3\xa9\xe2\x82\xac", "\xe6\x97\xa5\xe6\x9c\xac"}},
        CommandLineCase{"unpaired_surrogate_keeps_its_place",
                        L"oskelu.exe one \xd800 three",
                        {"one", "", "three"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineProjectTest, PathsAreRelativeToTheDataFolder) {
  EngineProject project = EngineProject::ForDataFolder(L"data");
  EXPECT_EQ(project.assetsPath, L"data\\assets");
  EXPECT_EQ(project.icuDataPath, L"data\\icudtl.dat");
  EXPECT_EQ(project.applicationLibraryPath, L"data\\app.so");
  EXPECT_EQ(project.entryPoint, "");
  EXPECT_TRUE(project.entryArguments.empty());
}

// Console set-up, driven through replaceable system calls.
struct ConsoleCase {
  const char* name;
  bool attaches;
  bool debugger;
  bool opensOwn;
};

// The lambdas given to ConsoleSystem capture nothing, so they reach their answers and counters
// through these variables.
bool attaches = false;
bool debugger = false;
int attachCalls = 0;
int openCalls = 0;

class ConsoleTest : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleTest, OpensOwnConsoleOnlyUnderADebuggerWithoutParent) {
  attaches = GetParam().attaches;
  debugger = GetParam().debugger;
  // The counters outlive a single case, so without this reset the calls of earlier cases would be
  // added in.
  attachCalls = 0;
  openCalls = 0;
  ConsoleSystem system{[] {
                         ++attachCalls;
                         return attaches;
                       },
                       [] { return debugger; }, [] { ++openCalls; }};
  SetUpConsole(system);
  // Attaching is tried exactly once in each case, with or without a debugger.
  EXPECT_EQ(attachCalls, 1);
  EXPECT_EQ(openCalls, GetParam().opensOwn ? 1 : 0);
}

// Only the third row opens a console of its own: attaching fails and a debugger is present.
INSTANTIATE_TEST_SUITE_P(Cases, ConsoleTest,
                         ::testing::Values(ConsoleCase{"parent_console", true, false, false},
                                           ConsoleCase{"parent_console_debugger", true, true, false},
                                           ConsoleCase{"no_parent_debugger", false, true, true},
                                           ConsoleCase{"no_parent_no_debugger", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oskelu::host
