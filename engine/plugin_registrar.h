#pragma once
// What a native plug-in gets when it registers: its own name, the message
// channels, the QML engine (for image providers and the like) and a place to
// keep its objects for as long as the engine runs.
#include <QString>

#include <memory>
#include <vector>

class QQmlEngine;

namespace oskelu::engine {

class Messenger;

// Base of a plug-in object that the registrar keeps alive.
class Plugin {
 public:
  virtual ~Plugin() = default;
};

class PluginRegistrar {
 public:
  PluginRegistrar(QString pluginName, Messenger* messenger, QQmlEngine* qmlEngine)
      : name_(std::move(pluginName)), messenger_(messenger), qmlEngine_(qmlEngine) {}
  PluginRegistrar(const PluginRegistrar&) = delete;
  PluginRegistrar& operator=(const PluginRegistrar&) = delete;

  const QString& pluginName() const { return name_; }
  Messenger& messenger() const { return *messenger_; }
  QQmlEngine& qmlEngine() const { return *qmlEngine_; }
  // Destroyed, newest first, when the engine ends.
  void addPlugin(std::unique_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }

  ~PluginRegistrar() {
    while (!plugins_.empty()) plugins_.pop_back();
  }

 private:
  QString name_;
  Messenger* messenger_;
  QQmlEngine* qmlEngine_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

}  // namespace oskelu::engine
