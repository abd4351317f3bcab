// GoogleTest main inside a Qt GUI application, so that tests can run event loops,
// await QCoro tasks and create Qt Quick items (offscreen platform under CTest).
#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Tests find the repository (and the shared data beside it) through this.
  if (qEnvironmentVariableIsEmpty("OSKELU_SOURCE_DIR")) qputenv("OSKELU_SOURCE_DIR", OSKELU_SOURCE_DIR);
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
