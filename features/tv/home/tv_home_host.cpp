#include "features/tv/home/tv_home_host.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QGuiApplication>
#include <QQuickWindow>

#include "features/tv/home/tv_channel_now.h"
#include "features/tv/home/tv_home_screen_state.h"

namespace oskelu::features {

TvHomeHost::TvHomeHost(QQuickItem* parent) : QQuickItem(parent) {
  fallback_.setSingleShot(true);
  fallback_.setInterval(kFrameMs);
  connect(&fallback_, &QTimer::timeout, this, [this] {
    if (state_ && state_->framePending()) state_->frameDone();
  });
}

TvHomeHost::~TvHomeHost() { detach(); }

QObject* TvHomeHost::stateObject() const { return state_; }

void TvHomeHost::setState(QObject* state) {
  auto* s = qobject_cast<TvHomeScreenState*>(state);
  if (s == state_) return;
  if (state_) disconnect(state_, nullptr, this, nullptr);
  state_ = s;
  if (state_) {
    connect(state_, &TvHomeScreenState::frameWanted, this, [this] {
      if (window_) window_->update();
      // A window that draws only when asked (offscreen) brings no frame: the next turn
      // after a frame's time stands in for it.
      if (!fallback_.isActive()) fallback_.start();
    });
    connect(state_, &TvHomeScreenState::quitRequested, this, [this] {
      if (window_) window_->close();
    });
    connect(state_, &TvHomeScreenState::focusRequested, this, &TvHomeHost::applyFocus);
  }
  Q_EMIT stateChanged();
  attach(window());
}

void TvHomeHost::itemChange(ItemChange change, const ItemChangeData& data) {
  if (change == ItemSceneChange) attach(data.window);
  QQuickItem::itemChange(change, data);
}

void TvHomeHost::attach(QQuickWindow* window) {
  if (window == window_ && !connections_.empty()) return;
  detach();
  window_ = window;
  if (!window_ || !state_) return;
  window_->installEventFilter(this);
  connections_.push_back(connect(window_, &QQuickWindow::activeFocusItemChanged, this, &TvHomeHost::onFocusChanged));
  // Emitted on the render thread in the threaded loop: queued to this one.
  connections_.push_back(connect(
      window_, &QQuickWindow::frameSwapped, this, [this] { if (state_) state_->frameDone(); }, Qt::QueuedConnection));
  connections_.push_back(connect(window_, &QWindow::visibilityChanged, this, &TvHomeHost::onVisibility));
  // A node asked for before its item was there takes the focus when the item comes: once
  // the view that makes it is built (a loader still making its columns would set its
  // own focus after ours).
  connections_.push_back(TvFocusAttached::onNodesChanged(this, [this] {
    if (applyQueued_) return;
    applyQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] {
          applyQueued_ = false;
          applyFocus();
        },
        Qt::QueuedConnection);
  }));
  connections_.push_back(connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
    if (state_) state_->onLifecycle(TvHomeScreenState::Detached);
  }));
  // A television shows the home on its whole screen. The offscreen platform has no screen
  // to fill: there the request would only shrink the window to its stand-in screen.
  if (QGuiApplication::platformName() != QLatin1String("offscreen"))
    window_->setWindowStates(window_->windowStates() | Qt::WindowFullScreen);
  hidden_ = window_->visibility() == QWindow::Hidden || window_->visibility() == QWindow::Minimized;
  onFocusChanged();
}

void TvHomeHost::detach() {
  for (auto& c : connections_) disconnect(c);
  connections_.clear();
  if (window_) window_->removeEventFilter(this);
  window_ = nullptr;
}

bool TvHomeHost::eventFilter(QObject* watched, QEvent* event) {
  // Each key event reaches the window once, whatever item then takes it.
  if (watched == window_ && state_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    auto* k = static_cast<QKeyEvent*>(event);
    state_->onAnyKey(k->key(), event->type() == QEvent::KeyPress, k->isAutoRepeat());
  }
  return QQuickItem::eventFilter(watched, event);
}

void TvHomeHost::onFocusChanged() {
  if (!state_ || !window_) return;
  QQuickItem* focused = window_->activeFocusItem();
  state_->setFocusedNode(TvFocusAttached::nodeHolding(focused), TvFocusAttached::overPage(focused));
  if (!focused || focused == window_->contentItem()) state_->onFocusLost();
}

void TvHomeHost::applyFocus() {
  if (!state_ || !window_) return;
  const std::optional<TvFocusNode> node = state_->wantedFocus();
  if (!node) return;
  QQuickItem* target = TvFocusAttached::focusTargetIn(window_, *node);
  if (!target) return;
  if (!target->hasActiveFocus()) target->forceActiveFocus(Qt::OtherFocusReason);
  if (target->hasActiveFocus()) state_->focusGiven(*node);
}

void TvHomeHost::onVisibility(QWindow::Visibility visibility) {
  // Hidden or minimised is the background; losing the keyboard focus is not.
  const bool hidden = visibility == QWindow::Hidden || visibility == QWindow::Minimized;
  if (hidden == hidden_ || !state_) return;
  hidden_ = hidden;
  state_->onLifecycle(hidden ? TvHomeScreenState::Paused : TvHomeScreenState::Resumed);
}

void registerTvHomeTypes() {
  qmlRegisterType<TvHomeHost>("Oskelu.Tv", 1, 0, "TvHomeHost");
  qmlRegisterUncreatableType<TvHomeScreenState>("Oskelu.Tv", 1, 0, "TvHome", "made by the application shell");
  qmlRegisterUncreatableType<TvFocus>("Oskelu.Tv", 1, 0, "TvFocus", "names and attached node declarations only");
  qmlRegisterType<TvChannelNow>("Oskelu.Tv", 1, 0, "TvChannelNow");
}

}  // namespace oskelu::features

#include "moc_tv_home_host.cpp"
