/*
 * Owns the messenger, the QML engine and one registrar per plug-in name. Registrars receive raw
 * pointers to the other two, so teardown drops them first, then the QML engine and the messenger
 * last.
 */
#include "engine/engine.h"

#include "engine/messenger.h"
#include "engine/plugin_registrar.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>

namespace oskelu::engine {

Engine::Engine(EngineProject project)
    : project_(std::move(project)),
      messenger_(std::make_unique<Messenger>()),
      qmlEngine_(std::make_unique<QQmlEngine>()) {}

Engine::~Engine() {
  // Plug-ins go first, newest first: they may still hold channels and QML objects.
  while (!registrars_.empty()) registrars_.pop_back();
  qmlEngine_.reset();
  messenger_.reset();
}

PluginRegistrar* Engine::registrarForPlugin(const QString& name) {
  for (auto& r : registrars_)
    if (r->pluginName() == name) return r.get();
  // Each registrar sits behind its own unique_ptr, so pointers handed out earlier stay valid when
  // the vector grows.
  registrars_.push_back(std::make_unique<PluginRegistrar>(name, messenger_.get(), qmlEngine_.get()));
  return registrars_.back().get();
}

QStringList Engine::pluginNames() const {
  QStringList names;
  for (const auto& r : registrars_) names << r->pluginName();
  return names;
}

double Engine::dotsPerInch(const QScreen* screen) {
  // A null screen means the primary one; with no screen at all the ratio is 1.0. A ratio of 1.5
  // gives 144.
  if (!screen) screen = QGuiApplication::primaryScreen();
  return 96.0 * (screen ? screen->devicePixelRatio() : 1.0);
}

}  // namespace oskelu::engine
