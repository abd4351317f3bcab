/*
 * Drives ViewController with real application libraries, from loading through the entry point to
 * frames on screen, and checks what remains of engine and view after success and after failure.
 * makeEngine builds the engine that a controller then takes over, and the test library reports
 * what it was given over the "test/entry" channel. The application messenger and the current
 * directory belong to the whole process, so the tests that touch them reset or restore them. The
 * last test needs no controller and looks at registrars and plug-in lifetimes in Engine alone.
 */
#include "engine/view_controller.h"

#include "engine/messenger.h"
#include "engine/plugin_registrar.h"
#include "testing/case_names.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace oskelu::engine {
namespace {

using testing_support::PrintTo;

const QString kTestApp = QStringLiteral("engine_testdata/engine_test_app.so");

// An empty `entryPoint` makes the controller look up its default entry point, so tests name one
// only to provoke a failure.
std::unique_ptr<Engine> makeEngine(QString library, QString entryPoint = {},
                                   QStringList arguments = {}) {
  EngineProject p;
  p.assetsPath = QStringLiteral("data/assets");
  p.applicationLibraryPath = std::move(library);
  p.entryPoint = std::move(entryPoint);
  p.entryArguments = std::move(arguments);
  return std::make_unique<Engine>(std::move(p));
}

TEST(ViewController, StartsTheApplicationWithItsArgumentsIntactAndInOrder) {
  // The blank, the quotes, the empty string and the non-ASCII text would each suffer if the
  // arguments were joined into one line and split again.
  const QStringList args{QStringLiteral("plain"), QStringLiteral("with space"),
                         QStringLiteral("\"quoted\""), QString(), QStringLiteral("Zürich 東京 €")};
  auto engine = makeEngine(kTestApp, {}, args);
  QVariantMap report;
  // Set before the engine moves into the controller, because `engine` is null afterwards. The
  // handler writes to `report` by reference, so `report` is declared before the controller and
  // outlives it.
  engine->messenger().setMethodHandler("test/entry", [&](const MethodCall& call, MethodReply r) {
    report = call.arguments.toMap();
    r.success();
  });
  ViewController vc(std::move(engine), QSize(640, 360));
  ASSERT_NE(vc.view(), nullptr) << vc.errorString().toStdString();
  EXPECT_FALSE(vc.view()->isVisible());  // the host decides when to show it
  ASSERT_TRUE(vc.run());
  EXPECT_NE(vc.view()->contentItem()->findChild<QQuickItem*>("testRoot"), nullptr);
  // Leaves room for the report to arrive after run() has returned.
  ASSERT_TRUE(testing_support::waitFor([&] { return !report.isEmpty(); }, 5000));
  EXPECT_EQ(report["arguments"].toStringList(), args);
  EXPECT_EQ(report["assetsPath"].toString(), QCoreApplication::applicationDirPath() + "/data/assets");
  EXPECT_TRUE(report["hasEngine"].toBool());
  EXPECT_TRUE(report["hasWindow"].toBool());
  // It prepared first, with the same engine, while no view existed yet.
  EXPECT_TRUE(report["preparedWithItsEngine"].toBool());
  // The library starts this count at -1, so 0 proves both that prepare ran and that it ran before
  // the constructor made its window. A window left over from another test would raise it.
  EXPECT_EQ(report["windowsWhenPrepared"].toInt(), 0);
  EXPECT_FALSE(vc.run());  // the entry runs once
}

TEST(ViewController, PublishesTheRunningApplicationsMessengerUntilItEnds) {
  // Clears whatever an earlier test left in the process-wide pointer, so the next check speaks for
  // this controller alone.
  setApplicationMessenger(nullptr);
  auto vc = std::make_unique<ViewController>(makeEngine(kTestApp), QSize(100, 100));
  EXPECT_EQ(applicationMessenger(), nullptr);  // not before the application runs
  ASSERT_TRUE(vc->run());
  EXPECT_EQ(applicationMessenger(), &vc->engine()->messenger());
  vc.reset();
  EXPECT_EQ(applicationMessenger(), nullptr);

  // This entry point returns 3 after run() has already published the messenger, so the null below
  // shows that the failure path withdraws it.
  ViewController failing(makeEngine(kTestApp, "test_app_fails"), QSize(100, 100));
  EXPECT_FALSE(failing.run());
  EXPECT_EQ(applicationMessenger(), nullptr);
}

TEST(ViewController, RelativeLibraryPathIsNeverTakenFromTheCurrentDirectory) {
  testing_support::TempDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath("elsewhere"));
  // A copy of the working library: if the path were looked up in the current directory, loading
  // would succeed and the test would notice.
  ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/" + kTestApp,
                          dir.file("elsewhere/engine_test_app.so")));
  const QString oldCwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  ViewController vc(makeEngine("elsewhere/engine_test_app.so"), QSize(100, 100));
  // Restored before the checks, so later tests find their relative paths again whatever the
  // outcome here.
  QDir::setCurrent(oldCwd);
  EXPECT_EQ(vc.view(), nullptr);
  EXPECT_EQ(vc.engine(), nullptr);
}

struct FailureCase {
  const char* name;
  QString library;  // "<garbage>": a file that is no library
  QString entryPoint;
  // True when the constructor succeeds and only run() fails; otherwise the constructor has already
  // dropped engine and view.
  bool failsAtRun;
};

class ViewControllerFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ViewControllerFailure, LeavesNoEngineAndNoView) {
  const FailureCase& c = GetParam();
  testing_support::TempDir dir;
  QString library = c.library;
  if (library == "<garbage>") {
    library = dir.file("app.so");
    // Closed at the end of this block, so the bytes are written out before the controller tries to
    // load the file.
    QFile f(library);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The literal is split because E is a hex digit and would otherwise be read as part of the \x
    // escape.
    f.write("\x7f" "ELF but not really a library");
  }
  ViewController vc(makeEngine(library, c.entryPoint), QSize(100, 100));
  if (c.failsAtRun) {
    ASSERT_NE(vc.view(), nullptr);
    EXPECT_FALSE(vc.run());
  } else {
    // Without an entry function run() returns false at once and leaves the constructor's error
    // text in place.
    EXPECT_FALSE(vc.run());
  }
  EXPECT_EQ(vc.view(), nullptr);
  EXPECT_EQ(vc.engine(), nullptr);
  EXPECT_FALSE(vc.errorString().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewControllerFailure,
    ::testing::Values(FailureCase{"missingLibrary", "data/no-such-app.so", {}, false},
                      FailureCase{"notALibrary", "<garbage>", {}, false},
                      FailureCase{"unresolvedSymbol", "engine_testdata/engine_test_broken_app.so", {}, false},
                      FailureCase{"noSuchEntryPoint", kTestApp, "no_such_entry", false},
                      FailureCase{"entryCannotMakeItsRoot", kTestApp, "test_app_fails", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ViewController, NextFrameCallbackRunsOnceAndRedrawCanBeForced) {
  ViewController vc(makeEngine(kTestApp), QSize(200, 100));
  ASSERT_TRUE(vc.run());
  int frames = 0;
  // Connected before the window is shown, so the very first frame can trigger it.
  vc.setNextFrameCallback([&] { ++frames; });
  vc.view()->show();
  ASSERT_TRUE(testing_support::waitFor([&] { return frames == 1; }, 5000));
  QSignalSpy swapped(vc.view(), &QQuickWindow::frameSwapped);
  vc.forceRedraw();
  EXPECT_TRUE(testing_support::waitFor([&] { return swapped.count() >= 1; }, 5000));
  // Time for further frames to come in: a callback still connected after its first call would push
  // the count past 1.
  QTest::qWait(50);
  EXPECT_EQ(frames, 1);
}

TEST(Engine, RegistrarsAreKeptPerNameInOrderAndPluginsEndWithTheEngine) {
  struct Tracked : Plugin {
    QStringList* log;
    QString name;
    Tracked(QStringList* l, QString n) : log(l), name(std::move(n)) {}
    ~Tracked() override { *log << name; }
  };
  // Outlives the engine's block, because the plug-ins write their names here while the engine is
  // being destroyed.
  QStringList destroyed;
  {
    Engine engine{EngineProject{}};
    PluginRegistrar* a = engine.registrarForPlugin("A");
    PluginRegistrar* b = engine.registrarForPlugin("B");
    EXPECT_EQ(engine.registrarForPlugin("A"), a);
    EXPECT_EQ(a->pluginName(), "A");
    EXPECT_EQ(&a->messenger(), &engine.messenger());
    a->addPlugin(std::make_unique<Tracked>(&destroyed, "A"));
    b->addPlugin(std::make_unique<Tracked>(&destroyed, "B"));
    EXPECT_EQ(engine.pluginNames(), (QStringList{"A", "B"}));
    // -1 stands until a controller's run() stores the number of plug-ins present at entry; no
    // application runs here.
    EXPECT_EQ(engine.pluginsRegisteredAtEntry(), -1);
  }
  // Each registrar holds one plug-in, so this order shows that the registrars themselves end
  // newest first.
  EXPECT_EQ(destroyed, (QStringList{"B", "A"}));
}

}  // namespace
}  // namespace oskelu::engine
