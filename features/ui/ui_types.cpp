/*
 * Registers one QML singleton type per process but lets each engine supply its own object: the
 * theme is kept in a property of the engine, and the factory looks it up there when QML asks for
 * Theme.
 */
#include "features/ui/ui_types.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>
#include <QtDebug>

#include <mutex>

#include "features/ui/rounded_texture.h"

namespace oskelu::ui {

namespace {

constexpr char kEngineProperty[] = "_oskelu_theme";

void registerOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    qmlRegisterSingletonType<QObject>("Oskelu.Ui", 1, 0, "Theme", [](QQmlEngine* engine, QJSEngine*) -> QObject* {
      auto* theme = engine->property(kEngineProperty).value<QObject*>();
      if (!theme) {
        qWarning("Theme: none installed in this engine");
        return nullptr;
      }
      // The QML engine would otherwise take ownership of the singleton and delete it; the theme
      // stays the caller's.
      QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
      return theme;
    });
  });
}

}  // namespace

// Call it before loading QML that uses Theme, as the factory returns null while the property is
// unset.
void installTheme(QQmlEngine* engine, QObject* theme) {
  registerOnce();
  registerRoundedTexture();
  engine->setProperty(kEngineProperty, QVariant::fromValue(theme));
}

}  // namespace oskelu::ui
