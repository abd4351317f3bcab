/*
 * Waits for two events that may come in either order, the first frame and the end of the colour
 * preference read, then writes the window's state as one JSON line and closes it. Both signals run
 * the same check, which goes on only when the window says that both have happened.
 */
#include "host/linux/first_frame_report.h"

#include "engine/engine.h"
#include "host/linux/main_window.h"
#include "host/linux/x11_window.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>

namespace oskelu::host {

namespace {

QJsonArray rectJson(const QRect& r) { return QJsonArray{r.x(), r.y(), r.width(), r.height()}; }

void report(MainWindow& window, const QStringList& entryArguments) {
  // The cast holds because the window handed out is the view controller's Qt Quick view.
  auto* view = static_cast<QQuickWindow*>(window.window());
  engine::Engine* engine = window.viewController()->engine();
  QJsonObject o;
  o["title"] = view->title();
  o["visible"] = view->isVisible();
  o["color"] = view->color().name(QColor::HexArgb);
  o["dpr"] = view->devicePixelRatio();
  o["logicalGeometry"] = rectJson(view->geometry());
  o["physicalGeometry"] = rectJson(window.physicalGeometry());
  o["nativeGeometry"] = rectJson(x11::nativeGeometry(view));
  o["decoration"] = x11::themeVariant(view);
  o["uiLanguage"] = engine->qmlEngine().uiLanguage();
  o["arguments"] = QJsonArray::fromStringList(entryArguments);
  o["plugins"] = QJsonArray::fromStringList(engine->pluginNames());
  o["pluginsAtEntry"] = engine->pluginsRegisteredAtEntry();
  // The compact form has no line breaks, so the report stays on one line for its reader.
  std::fputs(QJsonDocument(o).toJson(QJsonDocument::Compact).constData(), stdout);
  std::fputs("\n", stdout);
  // Output to a pipe is buffered; the flush hands the line over before the window starts to close.
  std::fflush(stdout);
  view->close();
}

}  // namespace

// Install it before openWindow(): without a session bus the colour read ends inside that call, and
// its signal would be missed.
void installFirstFrameReport(MainWindow& window, const QStringList& entryArguments) {
  // The arguments are copied because the lambda outlives this call. The window is held by
  // reference, which works as it is also the context object, so the connections end with it.
  auto maybeReport = [&window, entryArguments] {
    static bool done = false;
    if (done || !window.firstFrameDrawn() || !window.colorSchemeSettled()) return;
    done = true;
    report(window, entryArguments);
  };
  QObject::connect(&window, &MainWindow::firstFrame, &window, maybeReport);
  QObject::connect(&window, &MainWindow::colorSchemeRead, &window, maybeReport);
}

}  // namespace oskelu::host
