#include "core/models/epg_program.h"

namespace oskelu::core {

using namespace json_fields;

bool EpgProgram::isLive(const QDateTime& now) const {
    return now > start && now < end;
}

double EpgProgram::progress(const QDateTime& now) const {
    if (now < start) {
        return 0.0;
    }
    if (now > end) {
        return 1.0;
    }
    // Whole seconds, truncated toward zero like the elapsed part.
    const qint64 total = (end.toMSecsSinceEpoch() - start.toMSecsSinceEpoch()) / 1000;
    if (total == 0) {
        return 0.0;
    }
    const qint64 elapsed = (now.toMSecsSinceEpoch() - start.toMSecsSinceEpoch()) / 1000;
    return double(elapsed) / double(total);
}

QString EpgProgram::duration() const {
    const qint64 ms = end.toMSecsSinceEpoch() - start.toMSecsSinceEpoch();
    const qint64 minutes = ms / 60000;
    const qint64 hours = ms / 3600000;
    const qint64 m = minutes - 60 * hours;
    if (hours == 0) {
        return QString::number(m) + QStringLiteral("min");
    }
    return QString::number(hours) + QStringLiteral("h ") + QString::number(m) + QStringLiteral("min");
}

Json EpgProgram::toJson() const {
    Json j = Json::object();
    j["c"] = fromQString(channel);
    j["t"] = fromQString(title);
    if (description) {
        j["d"] = fromQString(*description);
    }
    // QDateTime holds whole milliseconds, so this is already rounded down.
    j["s"] = start.toMSecsSinceEpoch();
    j["e"] = end.toMSecsSinceEpoch();
    return j;
}

EpgProgram EpgProgram::fromJson(const Json& json) {
    EpgProgram p;
    p.channel = text(json, "c");
    p.title = text(json, "t");
    if (json.contains("d")) {
        p.description = text(json, "d");
    }
    p.start = QDateTime::fromMSecsSinceEpoch(integer(json, "s"));
    p.end = QDateTime::fromMSecsSinceEpoch(integer(json, "e"));
    return p;
}

} // namespace oskelu::core
