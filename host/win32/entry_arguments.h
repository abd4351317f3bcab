#pragma once

#include <string>
#include <vector>

namespace oskelu::host {

// UTF-8 form of a zero-terminated UTF-16 text; empty for an absent text and for
// one that is not valid UTF-16 (an unpaired surrogate).
std::string WideToUtf8(const wchar_t* text);

// The arguments of `commandLine` after the program path, split by the system's
// rules, as UTF-8. An argument that cannot be converted keeps its place as an
// empty text; an unsplittable command line gives no arguments.
std::vector<std::string> EntryArgumentsFrom(const wchar_t* commandLine);

// EntryArgumentsFrom the process command line.
std::vector<std::string> CollectEntryArguments();

}  // namespace oskelu::host
