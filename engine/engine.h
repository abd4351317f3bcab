#pragma once
// The engine: message channels, plug-in registrars and the QML engine that the
// application's screens run in. A ViewController (view_controller.h) starts it
// with an application library.
#include "engine/engine_project.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QQmlEngine;
class QScreen;

namespace oskelu::engine {

class Messenger;
class PluginRegistrar;

class Engine {
 public:
  explicit Engine(EngineProject project);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  const EngineProject& project() const { return project_; }
  Messenger& messenger() const { return *messenger_; }
  QQmlEngine& qmlEngine() const { return *qmlEngine_; }

  // The registrar of the plug-in `name`; asking again gives the same one.
  PluginRegistrar* registrarForPlugin(const QString& name);
  // Plug-in names in the order they first asked for their registrar.
  QStringList pluginNames() const;
  // How many plug-ins had registered when the application's entry ran (-1: not yet).
  int pluginsRegisteredAtEntry() const { return pluginsAtEntry_; }

  // fontconfig picks up new fonts by itself; kept for the host's font-change path.
  void reloadSystemFonts() {}
  // Dots per inch of a screen in the Windows sense: 96 is 100 %.
  static double dotsPerInch(const QScreen* screen);

 private:
  friend class ViewController;
  EngineProject project_;
  std::unique_ptr<Messenger> messenger_;
  std::unique_ptr<QQmlEngine> qmlEngine_;
  std::vector<std::unique_ptr<PluginRegistrar>> registrars_;  // in registration order
  int pluginsAtEntry_ = -1;
};

}  // namespace oskelu::engine
