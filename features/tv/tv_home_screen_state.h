#pragma once
// The TV home screen until its full design lands: it keeps the library loaded and lists
// the active playlist's channels in the ten-foot layout.
#include <QObject>
#include <QStringList>

#include "core/state/container.h"
#include "features/home/library_keeper.h"

namespace oskelu::features {

class TvHomeScreenState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList channelTitles READ channelTitles NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool tv READ tv CONSTANT)
  Q_PROPERTY(QStringList dataLossBoxes READ dataLossBoxes NOTIFY changed)

 public:
  explicit TvHomeScreenState(state::Ref ref, QObject* parent = nullptr);

  QStringList channelTitles() const { return keeper_.channelTitles(); }
  bool loading() const { return keeper_.loading(); }
  bool tv() const { return true; }
  QStringList dataLossBoxes() const { return dataLoss_; }
  Q_INVOKABLE void dismissDataLoss();

 Q_SIGNALS:
  void changed();

 private:
  LibraryKeeper keeper_;
  QStringList dataLoss_;
};

}  // namespace oskelu::features
