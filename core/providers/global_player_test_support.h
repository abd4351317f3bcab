#pragma once
// A player control under test: a fake clock, a real preferences file, a scripted
// native side on "oskelu/pip" and a visibility the test sets.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <functional>
#include <memory>

#include "core/providers/global_player.h"
#include "core/providers/preference_test_support.h"
#include "engine/messenger.h"
#include "player/app_lifecycle.h"
#include "player/media_player.h"

namespace oskelu::core::test {

struct PlayerHarness {
  Installation inst;
  engine::Messenger messenger;
  QStringList pip;  // "method arg" as the native side received them
  std::shared_ptr<player::AppLifecycle> lifecycle = std::make_shared<player::AppLifecycle>();
  std::unique_ptr<state::Container> container;

  PlayerHarness(std::function<std::unique_ptr<player::MediaPlayer>()> makePlayer, bool isTV = false) {
    messenger.setMethodHandler(QString::fromLatin1(kPipChannel),
                               [this](const engine::MethodCall& call, engine::MethodReply reply) {
                                 pip << (call.arguments.isValid() ? call.method + ' ' + call.arguments.toString()
                                                                  : call.method);
                                 reply.success();
                               });
    PlayerEnvironment env{std::move(makePlayer), isTV, &messenger, lifecycle};
    container = inst.start({state::overrideWithValue(playerEnvironmentProvider, env)});
  }
  GlobalPlayerNotifier& notifier() { return container->notifier(globalPlayerProvider); }
  const GlobalPlayerState& state() { return container->read(globalPlayerProvider); }
  std::shared_ptr<state::Preferences> prefs() { return container->read(state::preferencesProvider); }
  // Lets queued messages and preference writes land.
  void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // Runs the event loop until `done` holds (preference writes finish on a worker).
  bool until(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  }
};

inline Channel channelAt(const QString& id, const QString& url) {
  return Channel(id, QStringLiteral("Title ") + id, url, QStringLiteral("p1"));
}

}  // namespace oskelu::core::test
