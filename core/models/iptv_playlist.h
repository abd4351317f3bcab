#pragma once

#include "store/kest_object.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace oskelu::core {

enum class IptvPlaylistType : quint8 { m3u = 0, xtream = 1 };

// "m3u" / "xtream": the names used in playlist identities and backups.
QString iptvPlaylistTypeName(IptvPlaylistType type);

// One source: an M3U address or an Xtream-Codes account.
// Once put into a box it knows its box and key (save() writes it back).
class IptvPlaylist : public store::KestObject {
public:
    IptvPlaylist(QString id, QString name, IptvPlaylistType type, QString url,
                 std::optional<QString> username = std::nullopt,
                 std::optional<QString> password = std::nullopt,
                 std::optional<QDateTime> lastUpdated = std::nullopt)
        : id(std::move(id)), name(std::move(name)), type(type), url(std::move(url)),
          username(std::move(username)), password(std::move(password)),
          lastUpdated(lastUpdated ? *lastUpdated : QDateTime::currentDateTime()) {}

    QString id;
    QString name;
    IptvPlaylistType type;
    QString url;                        // M3U address or Xtream-Codes server base address
    std::optional<QString> username;
    std::optional<QString> password;    // never log
    QDateTime lastUpdated;              // local time; the only field changed after construction

    friend bool operator==(const IptvPlaylist& a, const IptvPlaylist& b) {
        return a.id == b.id && a.name == b.name && a.type == b.type && a.url == b.url &&
               a.username == b.username && a.password == b.password &&
               a.lastUpdated == b.lastUpdated;
    }
};

} // namespace oskelu::core

OSKELU_KEST_TYPE(oskelu::core::IptvPlaylistType, "IptvPlaylistType")
OSKELU_KEST_TYPE(oskelu::core::IptvPlaylist, "IptvPlaylist")
