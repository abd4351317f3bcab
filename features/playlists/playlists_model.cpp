/*
 * Answers a view's questions from the list that set() last stored. Values are read from the shared
 * playlists on demand, not copied into rows.
 */
#include "features/playlists/playlists_model.h"

namespace oskelu::features {

QVariant PlaylistsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  const core::IptvPlaylist& p = *list_[size_t(index.row())];
  switch (role) {
    case IdRole: return p.id;
    case NameRole: return p.name;
    case TypeRole: return p.type == core::IptvPlaylistType::xtream ? QStringLiteral("xtream") : QStringLiteral("m3u");
    case UrlRole: return p.url;
    default: return {};
  }
}

QHash<int, QByteArray> PlaylistsModel::roleNames() const {
  return {{IdRole, "playlistId"}, {NameRole, "name"}, {TypeRole, "type"}, {UrlRole, "url"}};
}

void PlaylistsModel::set(core::PlaylistList list) {
  // The list may change only between these two calls. They make views drop their old indexes,
  // which could otherwise point past the end of a shorter list.
  beginResetModel();
  list_ = std::move(list);
  endResetModel();
  Q_EMIT countChanged();
}

// Gives the first match, or -1, which callers must check before they use it as a row.
int PlaylistsModel::indexOf(const QString& id) const {
  for (int i = 0; i < count(); ++i)
    if (list_[size_t(i)]->id == id) return i;
  return -1;
}

}  // namespace oskelu::features

#include "moc_playlists_model.cpp"
