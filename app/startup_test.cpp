#include "app/startup.h"

#include "engine/messenger.h"
#include "engine/view_controller.h"
#include "testing/case_names.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>

namespace oskelu::app {
namespace {

using testing_support::PrintTo;

QCoro::Task<> markWhenSplashed(QQuickWindow* window, bool* done) {
  co_await splashFirst(window);
  *done = true;
}

// Start-up's steps wait for the first frame of a window that shows, and for nothing
// when there is none or it stays hidden.
TEST(SplashFirst, TheStepsComeAfterTheFirstFrameOfAShownWindow) {
  for (bool shown : {false, true}) {
    QQuickWindow window;
    window.resize(320, 240);
    std::atomic<bool> synced{false};
    QObject::connect(&window, &QQuickWindow::afterSynchronizing, &window, [&] { synced = true; },
                     Qt::DirectConnection);
    bool done = false;
    markWhenSplashed(&window, &done);
    EXPECT_FALSE(done) << "the window is shown after the entry returns";
    if (shown) window.show();
    ASSERT_TRUE(testing_support::waitFor([&] { return done; }, 10000)) << shown;
    EXPECT_EQ(synced.load(), shown);
  }
  bool done = false;
  markWhenSplashed(nullptr, &done);
  EXPECT_TRUE(done);
}

// A step after the next frame waits for a frame synchronised after it was asked for, runs
// once, and never after its context is gone; without a shown window it runs on the next
// turn of the loop.
TEST(AfterNextFrame, RunsOnceAFrameSynchronisedSinceTheCallIsOut) {
  for (bool shown : {false, true}) {
    QQuickWindow window;
    window.resize(320, 240);
    if (shown) {
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    std::atomic<int> syncs{0};
    QObject::connect(&window, &QQuickWindow::afterSynchronizing, &window, [&] { ++syncs; }, Qt::DirectConnection);
    QObject context;
    auto gone = std::make_unique<QObject>();
    int runs = 0, syncsWhenRun = -1, goneRuns = 0;
    afterNextFrame(&window, &context, [&] {
      ++runs;
      syncsWhenRun = syncs;
    });
    afterNextFrame(&window, gone.get(), [&] { ++goneRuns; });
    gone.reset();
    EXPECT_EQ(runs, 0) << "never within the call";
    ASSERT_TRUE(testing_support::waitFor([&] { return runs > 0; }, 10000)) << shown;
    if (shown) EXPECT_GE(syncsWhenRun, 1);
    else EXPECT_EQ(syncs.load(), 0);
    window.update();
    QTest::qWait(100);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(goneRuns, 0);
  }
}

struct IsTvCase {
  const char* name;
  engine::MethodHandler handler;  // empty: nothing answers, as on a desktop
  bool expected;
};

class IsTvTest : public ::testing::TestWithParam<IsTvCase> {};

TEST_P(IsTvTest, OnlyATrueAnswerMakesATv) {
  engine::Messenger messenger;
  if (GetParam().handler) messenger.setMethodHandler(kPipChannel, GetParam().handler);
  EXPECT_EQ(QCoro::waitFor(queryIsTV(messenger)), GetParam().expected);
}

engine::MethodHandler answers(QVariant v) {
  return [v](const engine::MethodCall& call, engine::MethodReply reply) {
    if (call.method == "isTV")
      reply.success(v);
    else
      reply.notImplemented();
  };
}

INSTANTIATE_TEST_SUITE_P(
    Answers, IsTvTest,
    ::testing::Values(
        IsTvCase{"true", answers(true), true},
        IsTvCase{"false", answers(false), false},
        IsTvCase{"empty", answers(QVariant()), false},
        IsTvCase{"notABoolean", answers(QStringLiteral("true")), false},
        IsTvCase{"error", [](const engine::MethodCall&, engine::MethodReply r) { r.error("E", "x"); }, false},
        IsTvCase{"nothingAnswers", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The real application library, as the program loads it.
// Start-up writes into the home folder and asks the session bus for secrets: keep both
// away from the user's.
void isolateHome(const testing_support::TempDir& home) {
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
}

TEST(AppEntry, ShowsTheSplashAndAsksTheHostWhetherItIsATv) {
  testing_support::TempDir home;
  isolateHome(home);
  engine::EngineProject project;
  project.applicationLibraryPath = QStringLiteral("data/app.so");
  auto engine = std::make_unique<engine::Engine>(project);
  QStringList asked;
  engine->messenger().setMethodHandler(kPipChannel, [&](const engine::MethodCall& c, engine::MethodReply r) {
    asked << c.method;
    r.notImplemented();
  });
  engine::ViewController vc(std::move(engine), QSize(1280, 720));
  ASSERT_NE(vc.view(), nullptr) << vc.errorString().toStdString();
  ASSERT_TRUE(vc.run());
  auto* splash = vc.view()->contentItem()->findChild<QQuickItem*>("splash");
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->property("color").value<QColor>(), QColor(0x14, 0x18, 0x24));
  EXPECT_EQ(splash->width(), vc.view()->width());  // fills the window
  auto* icon = splash->findChild<QQuickItem*>("splashIcon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width(), 120);
  // Image.Ready: the icon is inside the library.
  EXPECT_TRUE(testing_support::waitFor([&] { return icon->property("status").toInt() == 1; }, 5000));
  EXPECT_TRUE(testing_support::waitFor([&] { return !asked.isEmpty(); }, 5000));
  EXPECT_EQ(asked, QStringList{"isTV"});
}

// The splash view alone, made in the program's own engine once the library is in.
struct LoneSplash {
  testing_support::TempDir home;
  std::unique_ptr<engine::ViewController> vc;
  std::unique_ptr<QObject> object;
  QQuickItem* item = nullptr;

  void make() {
    isolateHome(home);
    engine::EngineProject project;
    project.applicationLibraryPath = QStringLiteral("data/app.so");
    vc = std::make_unique<engine::ViewController>(std::make_unique<engine::Engine>(project), QSize(1280, 720));
    ASSERT_NE(vc->view(), nullptr) << vc->errorString().toStdString();
    ASSERT_TRUE(vc->run());  // the library's resources and texts are in from here on
    QQmlComponent component(&vc->engine()->qmlEngine(), QUrl(QStringLiteral("qrc:/Oskelu/App/qml/BootScreen.qml")));
    object.reset(component.create());
    item = qobject_cast<QQuickItem*>(object.get());
    ASSERT_NE(item, nullptr) << component.errorString().toStdString();
  }
};

// The splash starts as one still frame, its icon decoded at the size it is drawn; the
// spinner comes only once start-up has taken a while, and gives way to the error view.
TEST(AppEntry, TheSplashSpinsOnlyOnceStartUpTakesAWhile) {
  LoneSplash lone;
  ASSERT_NO_FATAL_FAILURE(lone.make());
  QQuickItem* splash = lone.item;
  auto spinner = [&] { return splash->findChild<QQuickItem*>("bootSpinner"); };
  EXPECT_EQ(spinner(), nullptr);
  auto* icon = splash->findChild<QQuickItem*>("splashIcon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->property("sourceSize").toSize(), QSize(120, 120) * qRound(qGuiApp->devicePixelRatio()));
  EXPECT_FALSE(icon->property("mipmap").toBool());

  ASSERT_TRUE(testing_support::waitFor([&] { return spinner() != nullptr; }, 10000));
  EXPECT_EQ(spinner()->width(), 36);
  splash->setProperty("failed", true);
  EXPECT_TRUE(testing_support::waitFor([&] { return spinner() == nullptr; }, 10000));
  auto* error = splash->findChild<QQuickItem*>("bootError");
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->isVisible());
  // A retry spins again at once: start-up has already taken a while.
  splash->setProperty("failed", false);
  EXPECT_NE(spinner(), nullptr);
  EXPECT_FALSE(error->isVisible());
  // Once the home shows, nothing of the splash turns on behind it.
  splash->setVisible(false);
  EXPECT_TRUE(testing_support::waitFor([&] { return spinner() == nullptr; }, 10000));
}

// The line about a stalled secret store sits below icon and spinner without moving them,
// wraps inside a narrow window, and gives way to the error view.
TEST(AppEntry, TheSecretStoreLineWrapsBelowTheSpinner) {
  LoneSplash lone;
  ASSERT_NO_FATAL_FAILURE(lone.make());
  QQuickItem* splash = lone.item;
  splash->setSize(QSizeF(320, 640));
  auto* icon = splash->findChild<QQuickItem*>("splashIcon");
  ASSERT_NE(icon, nullptr);
  // Made only once start-up waits: a start that does not wait draws no text.
  EXPECT_EQ(splash->findChild<QQuickItem*>("bootSecretsWait"), nullptr);
  auto spinner = [&] { return splash->findChild<QQuickItem*>("bootSpinner"); };
  ASSERT_TRUE(testing_support::waitFor([&] { return spinner() != nullptr; }, 10000));
  const QPointF iconAt = icon->mapToItem(splash, QPointF());

  splash->setProperty("waitingForSecrets", true);
  auto* line = splash->findChild<QQuickItem*>("bootSecretsWait");
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->isVisible());
  EXPECT_FALSE(line->property("text").toString().isEmpty());
  EXPECT_EQ(icon->mapToItem(splash, QPointF()), iconAt);
  const QRectF box = line->mapRectToItem(splash, line->boundingRect());
  EXPECT_GE(box.top(), spinner()->mapRectToItem(splash, spinner()->boundingRect()).bottom());
  EXPECT_GE(box.left(), 0);
  EXPECT_LE(box.right(), splash->width());
  EXPECT_LE(line->property("contentWidth").toReal(), line->width());
  EXPECT_GT(line->property("lineCount").toInt(), 1);

  splash->setProperty("failed", true);
  EXPECT_FALSE(line->isVisible());
}

}  // namespace
}  // namespace oskelu::app
