#pragma once
// Where the TV home meets the window: every key event of the window goes to the home's
// key observer before any item sees it, the focus holder is reported by its declared
// node, the node the home asks for gets the focus once its item is there, a lost focus
// is reported, frames run what waited for them, the window's visibility and
// the end of the program are the lifecycle, and a request to leave closes the window
// (which ends the program).
//
//   TvHomeHost { state: home.state }
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QWindow>

namespace oskelu::features {

class TvHomeScreenState;

class TvHomeHost : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(QObject* state READ stateObject WRITE setState NOTIFY stateChanged)

 public:
  static constexpr int kFrameMs = 20;

  explicit TvHomeHost(QQuickItem* parent = nullptr);
  ~TvHomeHost() override;

  QObject* stateObject() const;
  void setState(QObject* state);

  bool eventFilter(QObject* watched, QEvent* event) override;

 Q_SIGNALS:
  void stateChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& data) override;

 private:
  void attach(QQuickWindow* window);
  void detach();
  void onFocusChanged();
  // Gives the focus to the node the page asks for, once its item is in the window.
  void applyFocus();
  void onVisibility(QWindow::Visibility visibility);

  QPointer<TvHomeScreenState> state_;
  QPointer<QQuickWindow> window_;
  std::vector<QMetaObject::Connection> connections_;
  QTimer fallback_;
  bool hidden_ = false;
  bool applyQueued_ = false;
};

void registerTvHomeTypes();

}  // namespace oskelu::features
