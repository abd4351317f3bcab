/*
 * Turns a UTF-16 command line into UTF-8 arguments: the system splits it, then each piece after
 * the first is converted on its own, so one bad piece does not affect the others.
 */
#include "host/win32/entry_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

namespace oskelu::host {

std::string WideToUtf8(const wchar_t* text) {
  if (!text) return {};
  int withTerminator =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
  // 1 means only the terminator and 0 a failed conversion; both end as an empty text.
  if (withTerminator <= 1) return {};
  const int length = withTerminator - 1;
  std::string utf8(length, '\0');
  const int written =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(wcslen(text)),
                          utf8.data(), length, nullptr, nullptr);
  if (written == 0) return {};
  return utf8;
}

std::vector<std::string> EntryArgumentsFrom(const wchar_t* commandLine) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(commandLine, &count);
  if (!arguments) return {};
  std::vector<std::string> result;
  for (int i = 1; i < count; ++i) result.push_back(WideToUtf8(arguments[i]));
  // The pointer array and its strings are one block, so a single call frees both.
  LocalFree(arguments);
  return result;
}

std::vector<std::string> CollectEntryArguments() { return EntryArgumentsFrom(GetCommandLineW()); }

}  // namespace oskelu::host
