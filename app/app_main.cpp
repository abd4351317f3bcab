// Entry point of the application library (data/app.so); the contract with the
// engine is in engine/app_entry.h.
#include "app/app_shell.h"
#include "app/startup.h"
#include "core/providers/media3_video.h"
#include "engine/app_entry.h"
#include "engine/messenger.h"
#include "features/guide/guide_grid_row_item.h"
#include "features/search/content_screens.h"
#include "features/tv/tv_types.h"
#include "features/ui/image_cache.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <QVariantMap>

#include <cstdio>

namespace {

// The root shows the splash until start-up has settled the shell.
bool showRoot(oskelu::engine::AppContext& context, oskelu::app::AppShell* shell) {
  QQmlComponent component(context.qmlEngine, QUrl(QString::fromLatin1(oskelu::app::kRootUrl)));
  QObject* object = component.beginCreate(context.qmlEngine->rootContext());
  auto* root = qobject_cast<QQuickItem*>(object);
  if (!root) {
    delete object;
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return false;
  }
  component.setInitialProperties(root, QVariantMap{{QStringLiteral("shell"), QVariant::fromValue<QObject*>(shell)}});
  root->setParent(context.rootItem);      // lives and dies with the window
  root->setParentItem(context.rootItem);  // before completion, so bindings see the parent
  component.completeCreate();
  return true;
}

}  // namespace

// While the engine makes the view: the root is compiled on the engine's loader thread, where
// the entry would otherwise wait for it.
OSKELU_APP_ENTRY_EXPORT void oskelu_app_prepare(QQmlEngine* engine) {
  if (engine) oskelu::app::compileRootAhead(engine);
}

OSKELU_APP_ENTRY_EXPORT int oskelu_app_main(oskelu::engine::AppContext* context) {
  if (!context || !context->qmlEngine || !context->rootItem || !context->messenger) return 2;
  oskelu::app::readFontsAhead();
  oskelu::app::setUpCryptoAhead();
  oskelu::core::registerMedia3VideoTypes();
  oskelu::features::registerContentScreenTypes();
  oskelu::features::registerGuideQmlTypes();
  oskelu::tv::registerTvQmlTypes();
  // Owned by the window's root item, so it outlives every screen bound to it.
  // Logos and posters go through a bounded disk cache; the engine keeps the factory.
  static auto* images = new oskelu::ui::ImageCacheFactory();  // never freed: engines may outlive statics
  context->qmlEngine->setNetworkAccessManagerFactory(images);
  auto* shell = new oskelu::app::AppShell(context->qmlEngine, context->messenger);
  shell->setParent(context->rootItem);
  // Read while the splash comes up: the keyring takes several round trips on the bus.
  shell->readBoxKeysAhead();
  if (context->window) {
    context->window->setTitle(shell->title());
    shell->followWindow(context->window);
  }
  if (!showRoot(*context, shell)) return 1;
  // Nothing answers the TV device channel: this is no TV, and the desktop interface can
  // compile while the splash comes up.
  if (!context->messenger->hasMethodHandler(QString::fromLatin1(oskelu::app::kPipChannel)))
    shell->compileInterface(false);
  // Runs on after this returns; the context outlives it.
  oskelu::app::startUp(*context, shell);
  return 0;
}
