// A tiny application library for the engine's tests.
#include "engine/app_entry.h"
#include "engine/messenger.h"

#include <QQuickItem>
#include <QVariantMap>

#include <QGuiApplication>

namespace {
oskelu::engine::AppContext* g_context = nullptr;
QQmlEngine* g_preparedWith = nullptr;
int g_windowsWhenPrepared = -1;
}

// Notes what it was given and whether a window existed yet.
OSKELU_APP_ENTRY_EXPORT void oskelu_app_prepare(QQmlEngine* engine) {
  g_preparedWith = engine;
  g_windowsWhenPrepared = int(QGuiApplication::allWindows().size());
}

// Puts a root item in place and reports what it was given on "test/entry".
OSKELU_APP_ENTRY_EXPORT int oskelu_app_main(oskelu::engine::AppContext* context) {
  g_context = context;
  auto* root = new QQuickItem(context->rootItem);
  root->setObjectName(QStringLiteral("testRoot"));
  QVariantMap report{{QStringLiteral("arguments"), context->entryArguments},
                     {QStringLiteral("assetsPath"), context->assetsPath},
                     {QStringLiteral("hasEngine"), context->qmlEngine != nullptr},
                     {QStringLiteral("hasWindow"), context->window != nullptr},
                     {QStringLiteral("preparedWithItsEngine"), g_preparedWith && g_preparedWith == context->qmlEngine},
                     {QStringLiteral("windowsWhenPrepared"), g_windowsWhenPrepared}};
  context->messenger->sendMethod(QStringLiteral("test/entry"), QStringLiteral("started"), report, {});
  return 0;
}

// Fails to make its root.
OSKELU_APP_ENTRY_EXPORT int test_app_fails(oskelu::engine::AppContext*) { return 3; }
