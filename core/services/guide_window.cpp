/*
 * Selects the programmes of each guide channel that overlap a time window and finds them again by
 * channel key. The results are pointers into the guide's own lists, so they stay valid only while
 * those lists live unchanged.
 */
#include "core/services/guide_window.h"

#include <algorithm>

namespace oskelu::core {

std::vector<const EpgProgram*> programmesInWindow(const std::vector<EpgProgram>& list, qint64 fromMs, qint64 toMs) {
  std::vector<const EpgProgram*> found;
  for (const EpgProgram& p : list)
    if (p.end.toMSecsSinceEpoch() > fromMs && p.start.toMSecsSinceEpoch() < toMs) found.push_back(&p);
  // Guides come sorted by start; a list that is not is sorted here.
  const auto byStart = [](const EpgProgram* a, const EpgProgram* b) { return a->start < b->start; };
  if (!std::is_sorted(found.begin(), found.end(), byStart)) std::stable_sort(found.begin(), found.end(), byStart);
  return found;
}

GuideWindow::GuideWindow(std::shared_ptr<const EpgData> guide, qint64 fromMs, qint64 toMs) : guide_(std::move(guide)) {
  // With a null guide the map stays empty and every lookup misses.
  if (!guide_) return;
  channels_.reserve(qsizetype(guide_->size()));
  // A channel with programmes only outside the window still gets an entry; an empty list gets
  // none.
  for (const auto& [key, list] : *guide_)
    if (!list.empty()) channels_.emplace(QStringView(key), Channel{&list, programmesInWindow(list, fromMs, toMs)});
}

const GuideWindow::Channel* GuideWindow::find(QStringView guideChannel) const {
  const auto it = channels_.constFind(guideChannel);
  return it == channels_.cend() ? nullptr : &*it;
}

const std::vector<const EpgProgram*>& GuideWindow::inWindow(QStringView guideChannel) const {
  // Static, so the reference returned for a missing channel outlives the call.
  static const std::vector<const EpgProgram*> none;
  const Channel* c = find(guideChannel);
  return c ? c->inWindow : none;
}

}  // namespace oskelu::core
