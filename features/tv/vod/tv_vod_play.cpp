/*
 * Flips a channel's favourite flag, tells the outcome in the snack bar, and feeds two row models
 * to list views. The toggle goes through the channels notifier and then reads the provider again,
 * so the notice follows the resulting state and not the request. Both models answer by role, and
 * the channel one handles a single extra role while its base class does the rest.
 */
#include "features/tv/vod/tv_vod_play.h"

#include "core/providers/channel_notifier.h"
#include "features/ui/screen_services.h"

namespace oskelu::tv {

using namespace oskelu::core;

void toggleFavorite(ui::ScreenServices& services, const QString& channelId) {
  state::Ref& ref = services.ref();
  try {
    ref.notifier(channelsProvider).toggleFavorite(channelId);
  } catch (const std::exception& e) {
    // Not stored: the mark stayed as it was, and so does the notice.
    services.snackBar().show(QString::fromUtf8(e.what()), ui::SnackBarQueue::Failure, kFavoriteNoticeMs);
    return;
  }
  const auto channel = channelWithId(ref.read(channelsProvider), channelId);
  // A channel that cannot be found after the toggle counts as not favourite, so the removal text
  // is shown.
  const bool now = channel && channel->isFavorite();
  auto t = services.texts();
  services.snackBar().show(now ? t->addedToFavorites() : t->removedFromFavorites(), ui::SnackBarQueue::Neutral,
                           kFavoriteNoticeMs);
}

QVariant TvVodRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  const Row& r = rows_[size_t(index.row())];
  switch (role) {
    case NameRole: return r.name;
    case CoverRole: return r.cover;
    case RatingRole: return r.rating;
    default: return {};
  }
}

QHash<int, QByteArray> TvVodRows::roleNames() const {
  return {{NameRole, "name"}, {CoverRole, "cover"}, {RatingRole, "rating"}};
}

void TvVodRows::setRows(std::vector<Row> rows) {
  // Compared before the move overwrites the old rows. Replacing 20 rows with 20 others resets the
  // model but leaves bindings on count alone.
  const bool countChanges = rows.size() != rows_.size();
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
  if (countChanges) Q_EMIT countChanged();
}

QVariant TvChannelResultRows::data(const QModelIndex& index, int role) const {
  if (role != FavoriteRole) return features::TvChannelRows::data(index, role);
  if (!index.isValid() || index.row() >= count()) return {};
  return at(index.row())->isFavorite();
}

QHash<int, QByteArray> TvChannelResultRows::roleNames() const {
  auto names = features::TvChannelRows::roleNames();
  names.insert(FavoriteRole, "favorite");
  return names;
}

}  // namespace oskelu::tv

#include "moc_tv_vod_play.cpp"
