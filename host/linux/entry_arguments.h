#pragma once
// The program's command-line arguments, as the application's entry arguments.
#include <QStringList>

namespace oskelu::host {

// argv[1..] in order, never the program path. An argument that is not valid
// UTF-8 becomes an empty text in its place, so the ones after it keep their
// positions.
QStringList collectEntryArguments(int argc, const char* const* argv);

}  // namespace oskelu::host
