/*
 * Serves the channel list to the view as model rows, working out each role's value at the moment
 * it is asked for. The channels and the playing id are pushed in by setters that announce the
 * change, while the guide and the time are pulled through callbacks on each read. Those two can
 * change without the model noticing, so the owner calls refreshMarks() to have the rows read
 * again.
 */
#include "features/tv/player/tv_player_rows.h"

#include "core/models/channel.h"
#include "core/services/epg_on_air.h"

namespace oskelu::tv {

QVariant TvPlayerRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const core::Channel& c = *source_[size_t(index.row())];
  switch (role) {
    case IdRole: return c.id();
    case TitleRole: return c.title();
    case LogoRole: return c.logo().value_or(QString());
    case FavoriteRole: return c.isFavorite();
    case PlayingRole: return c.id() == playing_;
    case ProgramRole:
    case ProgressRole: {
      // One instant serves both the lookup and the progress, so the fraction belongs to the
      // programme that was found.
      const QDateTime now = now_ ? now_() : QDateTime::currentDateTime();
      const core::EpgData* guide = guide_ ? guide_() : nullptr;
      const core::EpgProgram* p = guide ? core::programOnAir(*guide, c.epgChannelId(), now) : nullptr;
      if (role == ProgramRole) return p ? p->title() : QString();
      return p ? p->progress(now) : 0.0;
    }
  }
  return {};
}

QHash<int, QByteArray> TvPlayerRows::roleNames() const {
  return {{IdRole, "channelId"}, {TitleRole, "title"},     {LogoRole, "logo"},        {FavoriteRole, "favorite"},
          {PlayingRole, "playing"}, {ProgramRole, "program"}, {ProgressRole, "progress"}};
}

void TvPlayerRows::setChannels(const core::ChannelList& channels) {
  if (channels == source_) {
    refreshMarks();
    return;
  }
  const int before = count();
  beginResetModel();
  source_ = channels;
  endResetModel();
  // Five channels replaced by five others reset the rows but leave the count unannounced.
  if (before != count()) Q_EMIT countChanged();
}

void TvPlayerRows::setPlaying(const QString& channelId) {
  if (channelId == playing_) return;
  playing_ = channelId;
  // The old row loses the mark and the new one gains it, so the whole range is announced instead
  // of searching for both. An empty list has no last row to name.
  if (count() > 0) Q_EMIT dataChanged(index(0), index(count() - 1), {PlayingRole});
}

// Nothing is announced here: rows already drawn keep their values until the next refreshMarks() or
// reset.
void TvPlayerRows::setGuide(std::function<const core::EpgData*()> guide, std::function<QDateTime()> now) {
  guide_ = std::move(guide);
  now_ = std::move(now);
}

void TvPlayerRows::refreshMarks() {
  if (count() > 0) Q_EMIT dataChanged(index(0), index(count() - 1), {FavoriteRole, ProgramRole, ProgressRole});
}

}  // namespace oskelu::tv

#include "moc_tv_player_rows.cpp"
