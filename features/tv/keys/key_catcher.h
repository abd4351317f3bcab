#pragma once
// The item a ten-foot screen's keys arrive at: it classifies each Qt key event and hands
// {kind, key, text} to its handler's `bool key(int kind, int key, QString text)`, usually
// the screen's state class; the answer says whether the key was taken (taken keys stop,
// others go on to the enclosing items). Releases between auto-repeated presses never
// reach the handler. A focus scope, so a screen can put it at its root.
//
//   TvKeyCatcher { anchors.fill: parent; focus: true; handler: screen.state }
#include <QPointer>
#include <QQuickItem>

namespace oskelu::tv {

class TvKeyCatcher : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(QObject* handler READ handler WRITE setHandler NOTIFY handlerChanged)

 public:
  explicit TvKeyCatcher(QQuickItem* parent = nullptr);

  QObject* handler() const { return handler_; }
  void setHandler(QObject* handler);

  // What the item does with one event; true when the handler took it.
  bool dispatch(QKeyEvent* event);

 Q_SIGNALS:
  void handlerChanged();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  QPointer<QObject> handler_;
};

}  // namespace oskelu::tv
