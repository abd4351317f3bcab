#pragma once
// The contract between the engine and an application library (data/app.so).
//
// The engine is a shared library (libengine.so beside the program) that both
// the program and the application link, so there is one copy of its objects
// and of Qt in the process. The application exports one C function:
//
//   extern "C" int oskelu_app_main(oskelu::engine::AppContext* context);
//
// The engine calls it once, on the UI thread, after every plug-in has
// registered. It must put the application's root item into context->rootItem
// before it returns and answer 0; any other answer means the root could not be
// made, and the program ends without showing its window. Work that waits
// (channel calls, files) continues on the event loop after the return.
// `context` lives as long as the engine.
//
// It may also export
//
//   extern "C" void oskelu_app_prepare(QQmlEngine* engine);
//
// which the engine calls once, on the UI thread, as soon as the library is loaded: before
// the view is made (which takes a while: the graphics stack is probed) and before any
// plug-in has registered. Work that needs neither (reading ahead, compiling QML on the
// engine's loader thread) can run beside the view's making from there.
#include <QString>
#include <QStringList>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace oskelu::engine {

class Messenger;

struct AppContext {
  QStringList entryArguments;  // the program's arguments without its path, in order
  QString assetsPath;          // absolute
  QQmlEngine* qmlEngine = nullptr;
  QQuickWindow* window = nullptr;
  QQuickItem* rootItem = nullptr;  // the window's content item; the app's root goes in here
  Messenger* messenger = nullptr;
};

using AppEntryFunction = int (*)(AppContext* context);
using AppPrepareFunction = void (*)(QQmlEngine* engine);
inline constexpr char kPrepareEntryPoint[] = "oskelu_app_prepare";

}  // namespace oskelu::engine

#define OSKELU_APP_ENTRY_EXPORT extern "C" __attribute__((visibility("default")))
