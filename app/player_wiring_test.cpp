// The shell hands the screens the one player: the QML singleton Player, bound to the
// player control, which speaks "oskelu/pip" through the shell's messenger.
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest.h>

#include "app/app_shell.h"
#include "core/providers/global_player.h"
#include "core/state/preferences.h"
#include "engine/messenger.h"
#include "player/media_player.h"
#include "player/player_object.h"
#include "testing/temp_dir.h"

namespace oskelu::app {
namespace {

// Reaches the player by two routes, a QML object bound to the singleton and the notifier in the
// shell's container, and compares them by address, since equal states alone could come from two
// players.
TEST(PlayerWiring, ScreensReachTheOnePlayerOfThePlayerControl) {
  testing_support::TempDir dir;
  // The engine and messenger are declared before the shell, which gets plain pointers to them, so
  // they are destroyed after it.
  QQmlEngine qml;
  engine::Messenger messenger;
  QStringList pip;
  messenger.setMethodHandler(QString::fromLatin1(kPipChannel),
                             [&](const engine::MethodCall& call, engine::MethodReply reply) {
                               pip << call.method;
                               reply.success();
                             });
  AppShell shell(&qml, &messenger);
  EXPECT_EQ(shell.playerObject(), nullptr);  // nothing before start
  StartupResult result;
  result.prefs = state::Preferences::openIn(dir.path());
  ShellOptions options;
  // The co_return makes the lambda a coroutine; it ends at once, so both bootstrap steps complete
  // without doing anything.
  auto nothing = [](state::Ref) -> QCoro::Task<void> { co_return; };
  options.steps = core::BootstrapSteps{nothing, nothing};
  shell.start(std::move(result), std::move(options));

  QQmlComponent component(&qml);
  component.setData("import QtQml\nimport Oskelu.Player\n"
                    "QtObject { property int state: Player.state; property int error: Player.error;"
                    " property var surface: Player.surface }",
                    QUrl());
  // A failed import or syntax error gives a null object here, with the reason in errorString().
  std::unique_ptr<QObject> object(component.create());
  ASSERT_TRUE(object) << component.errorString().toStdString();
  EXPECT_EQ(object->property("state").toInt(), player::PlayerObject::Stopped);
  EXPECT_EQ(object->property("error").toInt(), player::PlayerObject::NoError);
  EXPECT_NE(object->property("surface").value<QObject*>(), nullptr);

  // The same player as the control's.
  auto& control = shell.container()->notifier(core::globalPlayerProvider);
  EXPECT_EQ(shell.playerObject()->surface()->property("controller").value<QObject*>(), static_cast<QObject*>(&control.player()));
  // Each pass handles what is pending without waiting for more; repeated passes also reach events
  // queued by earlier ones.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  // The whole list is compared, so a missing call, a second setPipAllowed or another method fails.
  EXPECT_EQ(pip, QStringList{"setPipAllowed"});
  // The bindings read Player, so their object goes while the shell and engine still exist.
  object.reset();
}

}  // namespace
}  // namespace oskelu::app
