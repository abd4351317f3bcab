// A tiny application library for the engine's tests.
#include "engine/app_entry.h"
#include "engine/messenger.h"

#include <QQuickItem>
#include <QVariantMap>

namespace {
oskelu::engine::AppContext* g_context = nullptr;
}

// Puts a root item in place and reports what it was given on "test/entry".
OSKELU_APP_ENTRY_EXPORT int oskelu_app_main(oskelu::engine::AppContext* context) {
  g_context = context;
  auto* root = new QQuickItem(context->rootItem);
  root->setObjectName(QStringLiteral("testRoot"));
  QVariantMap report{{QStringLiteral("arguments"), context->entryArguments},
                     {QStringLiteral("assetsPath"), context->assetsPath},
                     {QStringLiteral("hasEngine"), context->qmlEngine != nullptr},
                     {QStringLiteral("hasWindow"), context->window != nullptr}};
  context->messenger->sendMethod(QStringLiteral("test/entry"), QStringLiteral("started"), report, {});
  return 0;
}

// Fails to make its root.
OSKELU_APP_ENTRY_EXPORT int test_app_fails(oskelu::engine::AppContext*) { return 3; }
