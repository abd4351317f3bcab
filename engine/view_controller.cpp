#include "engine/view_controller.h"

#include "engine/messenger.h"

#include <QLibrary>
#include <QQuickItem>
#include <QQuickWindow>

namespace oskelu::engine {

ViewController::ViewController(std::unique_ptr<Engine> engine, QSize physicalSize)
    : engine_(std::move(engine)) {
  if (!engine_) { fail(QStringLiteral("no engine")); return; }
  const EngineProject& project = engine_->project();
  const QString path = EngineProject::resolve(project.applicationLibraryPath);
  if (path.isEmpty()) { fail(QStringLiteral("no application library given")); return; }

  // Never unloaded: the application's code runs until the process ends. All
  // symbols are bound now so that a broken library fails here, not mid-run.
  QLibrary library(path);
  library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
  if (!library.load()) { fail(library.errorString()); return; }
  const QByteArray symbol =
      project.entryPoint.isEmpty() ? QByteArray(kDefaultEntryPoint) : project.entryPoint.toUtf8();
  entry_ = reinterpret_cast<AppEntryFunction>(library.resolve(symbol.constData()));
  if (!entry_) { fail(library.errorString()); return; }
  // What the application can start before there is a view runs beside the view's making.
  if (auto prepare = reinterpret_cast<AppPrepareFunction>(library.resolve(kPrepareEntryPoint)))
    prepare(&engine_->qmlEngine());

  view_ = std::make_unique<QQuickWindow>();
  const double dpr = view_->devicePixelRatio();
  if (physicalSize.isValid())
    view_->resize(qRound(physicalSize.width() / dpr), qRound(physicalSize.height() / dpr));
  // The content item follows the window only once it is on screen; the root
  // the application puts in before that already sees the right size.
  view_->contentItem()->setSize(view_->size());
}

ViewController::~ViewController() {
  if (engine_ && applicationMessenger() == &engine_->messenger()) setApplicationMessenger(nullptr);
  // Items made by the QML engine go before the engine itself.
  view_.reset();
  engine_.reset();
}

void ViewController::fail(const QString& why) {
  error_ = why;
  if (engine_ && applicationMessenger() == &engine_->messenger()) setApplicationMessenger(nullptr);
  entry_ = nullptr;
  view_.reset();
  engine_.reset();
}

bool ViewController::run() {
  if (!entry_ || !engine_ || !view_) return false;
  const EngineProject& project = engine_->project();
  context_.entryArguments = project.entryArguments;
  context_.assetsPath = EngineProject::resolve(project.assetsPath);
  context_.qmlEngine = &engine_->qmlEngine();
  context_.window = view_.get();
  context_.rootItem = view_->contentItem();
  context_.messenger = &engine_->messenger();
  engine_->pluginsAtEntry_ = engine_->pluginNames().size();
  setApplicationMessenger(&engine_->messenger());
  AppEntryFunction entry = std::exchange(entry_, nullptr);
  const int rc = entry(&context_);
  if (rc != 0) {
    fail(QStringLiteral("the application could not create its root view (code %1)").arg(rc));
    return false;
  }
  return true;
}

void ViewController::setNextFrameCallback(std::function<void()> callback) {
  if (!view_ || !callback) return;
  // frameSwapped may come from the render thread; the window as context brings
  // the call to the UI thread.
  QObject::connect(view_.get(), &QQuickWindow::frameSwapped, view_.get(),
                   [callback = std::move(callback)] { callback(); }, Qt::SingleShotConnection);
}

void ViewController::forceRedraw() {
  if (view_) view_->update();
}

}  // namespace oskelu::engine
