#pragma once
// The programmes a guide grid shows: those of each guide channel that reach into the grid's
// window of time. Picked for a whole guide in one pass, on a worker, so that the grids find a
// row's programmes by its channel's guide id without walking a guide on the UI thread.
#include <QHash>
#include <QStringView>

#include <memory>
#include <vector>

#include "core/services/epg_parser.h"

namespace oskelu::core {

// The programmes of one channel's list that end after `fromMs` and start before `toMs`, by
// start (programmes with equal starts keep their order).
std::vector<const EpgProgram*> programmesInWindow(const std::vector<EpgProgram>& list, qint64 fromMs, qint64 toMs);

class GuideWindow {
 public:
  struct Channel {
    const std::vector<EpgProgram>* all;      // the channel's whole list, never empty
    std::vector<const EpgProgram*> inWindow;  // programmesInWindow of it
  };

  // An empty window: no channel has programmes.
  GuideWindow() = default;
  // Goes through every programme of the guide: a worker's job for a large one. The window
  // keeps the guide, which its lists point into.
  GuideWindow(std::shared_ptr<const EpgData> guide, qint64 fromMs, qint64 toMs);

  // The channel's programmes, or null when the guide has none for that key.
  const Channel* find(QStringView guideChannel) const;
  // The channel's programmes inside the window; empty when it has none there.
  const std::vector<const EpgProgram*>& inWindow(QStringView guideChannel) const;
  const std::shared_ptr<const EpgData>& guide() const { return guide_; }

 private:
  std::shared_ptr<const EpgData> guide_;
  // Keyed by views of the guide's own keys.
  QHash<QStringView, Channel> channels_;
};

}  // namespace oskelu::core
