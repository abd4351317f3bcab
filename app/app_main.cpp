// Entry point of the application library (data/app.so); the contract with the
// engine is in engine/app_entry.h.
#include "app/startup.h"
#include "engine/app_entry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include <cstdio>

namespace {

// The splash: the icon on the splash colour, filling the window.
bool showSplash(oskelu::engine::AppContext& context) {
  QQmlComponent component(context.qmlEngine, QUrl(QStringLiteral("qrc:/Oskelu/App/qml/Splash.qml")));
  QObject* object = component.beginCreate(context.qmlEngine->rootContext());
  auto* root = qobject_cast<QQuickItem*>(object);
  if (!root) {
    delete object;
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return false;
  }
  root->setParent(context.rootItem);      // lives and dies with the window
  root->setParentItem(context.rootItem);  // before completion, so bindings see the parent
  component.completeCreate();
  return true;
}

}  // namespace

OSKELU_APP_ENTRY_EXPORT int oskelu_app_main(oskelu::engine::AppContext* context) {
  if (!context || !context->qmlEngine || !context->rootItem || !context->messenger) return 2;
  if (!showSplash(*context)) return 1;
  // Runs on after this returns; the context outlives it.
  oskelu::app::startUp(*context);
  return 0;
}
