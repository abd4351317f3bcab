#pragma once

#include "core/models/json_fields.h"

#include <QString>
#include <optional>

namespace oskelu::core {

// One series of an Xtream-Codes account.
struct SeriesItem {
    QString id;                          // the server's series id
    QString name;
    std::optional<QString> cover;
    std::optional<QString> category;
    QString playlistId;

    Json toJson() const;
    static SeriesItem fromJson(const Json& json);   // throws RecordTypeError

    friend bool operator==(const SeriesItem&, const SeriesItem&) = default;
};

// One episode of a series.
struct SeriesEpisode {
    QString id;
    QString title;
    qint64 season = 0;
    qint64 episode = 0;
    QString streamUrl;

    // "streamUrl" without the account's credentials.
    Json toJson() const;
    static SeriesEpisode fromJson(const Json& json);   // throws RecordTypeError

    friend bool operator==(const SeriesEpisode&, const SeriesEpisode&) = default;
};

} // namespace oskelu::core
