/*
 * Copies the channels into plain rows once, in the constructor, and serves them to a view by role.
 * Each programme is looked up for the one `now` passed in, so the rows stay fixed afterwards and
 * no change signal is needed.
 */
#include "features/player/zap_list_model.h"

#include "core/services/epg_on_air.h"

namespace oskelu::features {

ZapListModel::ZapListModel(const core::ChannelList& channels, const QString& currentId, const core::EpgData& guide,
                           const QDateTime& now, QObject* parent)
    : QAbstractListModel(parent) {
  rows_.reserve(channels.size());
  for (const auto& c : channels) {
    const core::EpgProgram* onAir = core::programOnAir(guide, c->epgChannelId(), now);
    const QString program = onAir ? onAir->title() : QString();
    // The size before the push is the index this row will get. Without a match `current_` stays
    // -1; if an id occurs twice, the last one wins.
    if (c->id() == currentId) current_ = int(rows_.size());
    rows_.push_back({c->id(), c->title(), program});
  }
}

int ZapListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant ZapListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const Row& r = rows_[std::size_t(index.row())];
  switch (role) {
    case IdRole: return r.id;
    case TitleRole: return r.title;
    case ProgramRole: return r.program;
    case CurrentRole: return index.row() == current_;
    default: return {};
  }
}

QHash<int, QByteArray> ZapListModel::roleNames() const {
  return {{IdRole, "channelId"}, {TitleRole, "title"}, {ProgramRole, "program"}, {CurrentRole, "current"}};
}

}  // namespace oskelu::features

#include "moc_zap_list_model.cpp"
