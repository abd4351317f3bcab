#pragma once
// The phone and desktop home screen until its full design lands: it keeps the library
// loaded and lists the active playlist's channels.
#include <QObject>
#include <QStringList>

#include "core/state/container.h"
#include "features/home/library_keeper.h"

namespace oskelu::features {

class HomeScreenState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList channelTitles READ channelTitles NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool tv READ tv CONSTANT)
  // Boxes whose key was lost and that start-up recreated empty ("playlists", "channels"),
  // taken once from the preferences so the warning shows once.
  Q_PROPERTY(QStringList dataLossBoxes READ dataLossBoxes NOTIFY changed)

 public:
  explicit HomeScreenState(state::Ref ref, QObject* parent = nullptr);

  QStringList channelTitles() const { return keeper_.channelTitles(); }
  bool loading() const { return keeper_.loading(); }
  virtual bool tv() const { return false; }
  LibraryKeeper& keeper() { return keeper_; }
  QStringList dataLossBoxes() const { return dataLoss_; }
  Q_INVOKABLE void dismissDataLoss();

 Q_SIGNALS:
  void changed();

 private:
  LibraryKeeper keeper_;
  QStringList dataLoss_;
};

}  // namespace oskelu::features
