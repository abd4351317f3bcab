#pragma once

#include "core/models/json_fields.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace oskelu::core {

// One programme of the guide. Guide data maps a guide channel key to that
// channel's programmes sorted by start.
struct EpgProgram {
    QString channel;                      // guide channel key (Channel::epgChannelId)
    QString title;
    std::optional<QString> description;
    QDateTime start;                      // local time
    QDateTime end;

    // Strictly between start and end.
    bool isLive(const QDateTime& now) const;
    bool isLive() const { return isLive(QDateTime::currentDateTime()); }

    // 0 before the start, 1 after the end, else elapsed / total in whole seconds.
    // A programme shorter than one second has progress 0 inside it.
    double progress(const QDateTime& now) const;
    double progress() const { return progress(QDateTime::currentDateTime()); }

    // "45min", "1h 5min", "2h 0min".
    QString duration() const;

    // {"c", "t", "d"?, "s", "e"} with times in whole milliseconds since the epoch.
    Json toJson() const;
    static EpgProgram fromJson(const Json& json);   // throws RecordTypeError

    friend bool operator==(const EpgProgram&, const EpgProgram&) = default;
};

} // namespace oskelu::core
