#pragma once
// A player control under test: a fake clock, a real preferences file, a scripted
// native side on "oskelu/pip" and a visibility the test sets.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

#include "core/providers/global_player.h"
#include "core/providers/preference_test_support.h"
#include "engine/messenger.h"
#include "player/app_lifecycle.h"
#include "player/media_player.h"

namespace oskelu::core::test {

// A media player that records the calls it gets and plays what the test sets.
class ScriptedPlayer : public player::MediaPlayer {
 public:
  QStringList calls;
  bool isPlaying = false;
  bool isBuffering = false;
  std::chrono::microseconds pos{0};
  std::chrono::microseconds dur{0};
  bool disposedFlag = false;
  int failAfterProperties = -1;  // the player is disposed after this many property sets

  void open(const QString& url) override {
    calls << "open " + url;
    isPlaying = true;
  }
  void play() override {
    calls << "play";
    isPlaying = true;
  }
  void pause() override {
    calls << "pause";
    isPlaying = false;
  }
  void stop() override {
    calls << "stop";
    isPlaying = false;
  }
  void seek(std::chrono::microseconds p) override { calls << QStringLiteral("seek %1").arg(p.count()); }
  void setVolume(double v) override { calls << QStringLiteral("volume %1").arg(v); }
  int setPropertyText(const QString& name, const QString& value) override {
    if (disposedFlag || failAfterProperties == 0) throw player::PlayerDisposedError();
    if (failAfterProperties > 0) --failAfterProperties;
    calls << "set " + name + '=' + value;
    return 0;
  }
  void dispose() override { disposedFlag = true; }
  bool playing() const override { return isPlaying; }
  bool buffering() const override { return isBuffering; }
  std::chrono::microseconds position() const override { return pos; }
  std::chrono::microseconds duration() const override { return dur; }

  void setDuration(std::chrono::microseconds d) {
    dur = d;
    emit durationChanged();
  }
  int count(const QString& call) const { return calls.count(call); }
  QStringList take() { return std::exchange(calls, {}); }
};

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

// The player environment of a container whose players are scripted; `*made` points at the
// last one made.
inline PlayerEnvironment scriptedPlayers(ScriptedPlayer** made) {
  PlayerEnvironment env;
  env.makePlayer = [made] {
    auto p = std::make_unique<ScriptedPlayer>();
    *made = p.get();
    return p;
  };
  return env;
}

inline Channel channelAt(const QString& id, const QString& url) {
  return Channel(id, QStringLiteral("Title ") + id, url, QStringLiteral("p1"));
}

}  // namespace oskelu::core::test
