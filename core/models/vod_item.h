#pragma once

#include "core/models/json_fields.h"

#include <QString>
#include <optional>

namespace oskelu::core {

// One film of an Xtream-Codes account.
struct VodItem {
    QString id;                          // playlist id + "_vod_" + stream id
    QString name;
    std::optional<QString> cover;
    std::optional<QString> category;
    QString streamUrl;
    std::optional<QString> rating;
    QString playlistId;

    // Every key written; "streamUrl" without the account's credentials.
    Json toJson() const;
    static VodItem fromJson(const Json& json);   // throws RecordTypeError

    friend bool operator==(const VodItem&, const VodItem&) = default;
};

// Details of one film; built from the server's answer, never stored.
struct VodInfo {
    std::optional<QString> plot;
    std::optional<QString> cast;
    std::optional<QString> director;
    std::optional<QString> genre;
    std::optional<QString> releasedate;
    std::optional<QString> duration;
    std::optional<QString> rating;
    std::optional<QString> backdrop;     // first backdrop image address

    friend bool operator==(const VodInfo&, const VodInfo&) = default;
};

} // namespace oskelu::core
