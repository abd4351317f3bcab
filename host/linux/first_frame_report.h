#pragma once
// Test hook: with OSKELU_TEST_FIRST_FRAME_REPORT set, the program prints one
// JSON line describing its window after the first frame (and after the
// desktop's colour preference was read), then closes the window as a user
// would. The tests of the program read it.
#include <QStringList>

namespace oskelu::host {

class MainWindow;

inline constexpr char kFirstFrameReportVariable[] = "OSKELU_TEST_FIRST_FRAME_REPORT";

void installFirstFrameReport(MainWindow& window, const QStringList& entryArguments);

}  // namespace oskelu::host
