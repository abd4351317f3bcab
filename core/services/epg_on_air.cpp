/*
 * Finds a channel's programmes in the loaded guide and scans them for a moment in time. The
 * pointers returned point into the guide itself, so they hold only while its lists stay unchanged.
 */
#include "core/services/epg_on_air.h"

namespace oskelu::core {

namespace {
const std::vector<EpgProgram>* programmesOf(const EpgData& guide, const std::optional<QString>& guideId) {
  if (!guideId) return nullptr;
  const auto it = guide.find(*guideId);
  return it == guide.end() ? nullptr : &it->second;
}
}  // namespace

const EpgProgram* programOnAir(const EpgData& guide, const std::optional<QString>& guideId, const QDateTime& at) {
  if (const auto* programmes = programmesOf(guide, guideId))
    for (const EpgProgram& p : *programmes)
      if (p.isLive(at)) return &p;
  return nullptr;
}

const EpgProgram* programAfter(const EpgData& guide, const std::optional<QString>& guideId, const QDateTime& at) {
  const EpgProgram* found = nullptr;
  // Looks through the whole list, so it need not be sorted; of two programmes with the same start,
  // the first listed wins.
  if (const auto* programmes = programmesOf(guide, guideId))
    for (const EpgProgram& p : *programmes)
      if (p.start > at && (!found || p.start < found->start)) found = &p;
  return found;
}

std::optional<QString> guideKeyOf(const Channel& channel, const std::optional<QString>& activePlaylistId) {
  if (!activePlaylistId || channel.playlistId() != *activePlaylistId) return std::nullopt;
  return channel.epgChannelId();
}

}  // namespace oskelu::core
