#pragma once

#include "store/kest_object.h"

#include <QString>
#include <optional>

namespace oskelu::core {

// One playable item: a live channel of a playlist as kept in the "channels" box,
// or a film, episode, catch-up programme or recording wrapped for the players.
// Once put into a box it knows its box and key (save() writes it back); a copy
// is in no box.
class Channel : public store::KestObject {
public:
    Channel(QString id, QString title, QString streamUrl, QString playlistId,
            std::optional<QString> logo = std::nullopt, std::optional<QString> group = std::nullopt,
            std::optional<QString> epgChannelId = std::nullopt, bool isFavorite = false,
            std::optional<qint64> number = std::nullopt, qint64 archiveDays = 0,
            std::optional<qint64> sortIndex = std::nullopt)
        : id(std::move(id)), title(std::move(title)), streamUrl(std::move(streamUrl)),
          logo(std::move(logo)), group(std::move(group)), epgChannelId(std::move(epgChannelId)),
          playlistId(std::move(playlistId)), isFavorite(isFavorite), number(number),
          archiveDays(archiveDays), sortIndex(sortIndex) {}

    QString id;
    QString title;
    QString streamUrl;
    std::optional<QString> logo;
    std::optional<QString> group;          // none: the "__no_category__" group
    std::optional<QString> epgChannelId;   // compared with EpgProgram::channel
    QString playlistId;
    bool isFavorite = false;               // the only field changed after construction
    std::optional<qint64> number;
    qint64 archiveDays = 0;                // catch-up days kept by the server; 0 = none
    std::optional<qint64> sortIndex;       // position in the source document or server list

    // Field-by-field comparison; box binding is not part of a record's value.
    friend bool operator==(const Channel& a, const Channel& o) {
        return a. id == o.id && a.title == o.title && a.streamUrl == o.streamUrl && a.logo == o.logo &&
               a.group == o.group && a.epgChannelId == o.epgChannelId &&
               a.playlistId == o.playlistId && a.isFavorite == o.isFavorite && a.number == o.number &&
               a.archiveDays == o.archiveDays && a.sortIndex == o.sortIndex;
    }
};

} // namespace oskelu::core

OSKELU_KEST_TYPE(oskelu::core::Channel, "Channel")
