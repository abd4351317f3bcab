#pragma once
// The introduction's page: four slides in the current language, the slide shown, and the
// page's answer (true: add a playlist now) handed to whoever opened it.
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include "features/ui/watched_screen_state.h"

namespace oskelu::ui {
class DialogRequests;
}  // namespace oskelu::ui

namespace oskelu::features {

class OnboardingState : public ui::WatchedScreenState {
  Q_OBJECT
  Q_PROPERTY(QVariantList slides READ slides NOTIFY changed)
  Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
  Q_PROPERTY(bool last READ last NOTIFY indexChanged)

 public:
  static constexpr int kSlides = 4;

  // `reply` is the opener's rendezvous (may be null); `routeKey` the page's route.
  OnboardingState(ui::ScreenServices* services, QObject* reply, int routeKey, QObject* parent = nullptr);

  QVariantList slides() const { return slides_; }
  int index() const { return index_; }
  void setIndex(int index);
  bool last() const { return index_ == kSlides - 1; }

  // Next slide, or on the last one closes with "add a playlist".
  Q_INVOKABLE void next();
  // Closes without adding; not on the last slide.
  Q_INVOKABLE void skip();

 Q_SIGNALS:
  void indexChanged();

 protected:
  // Answers the opener (true: add a playlist now) and closes the page.
  void finish(bool addPlaylist);

 private:
  void refresh() override;

  QPointer<ui::DialogRequests> reply_;
  int routeKey_;
  QVariantList slides_;
  int index_ = 0;
};

}  // namespace oskelu::features
