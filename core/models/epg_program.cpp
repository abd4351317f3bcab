#include "core/models/epg_program.h"

#include <cstring>
#include <string>

namespace oskelu::core {

using namespace json_fields;

namespace {
constexpr char kDescriptionMark = '\xFF';
}

EpgProgram::EpgProgram(QString channel, const QString& title, const std::optional<QString>& description,
                       QDateTime start, QDateTime end)
    : channel(std::move(channel)), start(start), end(end) {
    const QByteArray t = title.toUtf8();
    const QByteArray d = description ? description->toUtf8() : QByteArray();
    setTexts(std::string_view(t.constData(), size_t(t.size())),
             description ? std::optional<std::string_view>(std::string_view(d.constData(), size_t(d.size())))
                         : std::nullopt);
}

std::string_view EpgProgram::titleUtf8() const {
    const std::string_view all(texts_.constData(), size_t(texts_.size()));
    return all.substr(0, all.find(kDescriptionMark));
}

std::optional<std::string_view> EpgProgram::descriptionUtf8() const {
    const std::string_view all(texts_.constData(), size_t(texts_.size()));
    const size_t mark = all.find(kDescriptionMark);
    if (mark == std::string_view::npos) return std::nullopt;
    return all.substr(mark + 1);
}

bool EpgProgram::hasDescription() const {
    return texts_.contains(kDescriptionMark);
}

QString EpgProgram::title() const {
    const std::string_view t = titleUtf8();
    // Never null: an untitled programme still has a (empty) title.
    if (t.empty()) return QStringLiteral("");
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

std::optional<QString> EpgProgram::description() const {
    const auto d = descriptionUtf8();
    if (!d) return std::nullopt;
    return QString::fromUtf8(d->data(), qsizetype(d->size()));
}

namespace {
qsizetype textsSize(std::string_view title, std::optional<std::string_view> description) {
    return qsizetype(title.size() + (description ? description->size() + 1 : 0));
}

void writeTexts(char* out, std::string_view title, std::optional<std::string_view> description) {
    std::memcpy(out, title.data(), title.size());
    if (description) {
        out[title.size()] = kDescriptionMark;
        std::memcpy(out + title.size() + 1, description->data(), description->size());
    }
}
}  // namespace

void EpgProgram::setTexts(std::string_view title, std::optional<std::string_view> description) {
    // Sized exactly: a guide keeps every block for as long as it is shown.
    const qsizetype size = textsSize(title, description);
    if (size == 0) {
        texts_ = QByteArray();
        return;
    }
    QByteArray block(size, Qt::Uninitialized);
    writeTexts(block.data(), title, description);
    texts_ = std::move(block);
}

void EpgProgram::setTexts(EpgTextBlocks& blocks, std::string_view title, std::optional<std::string_view> description) {
    const qsizetype size = textsSize(title, description);
    if (size == 0) {
        texts_ = QByteArray();
        return;
    }
    char* out = nullptr;
    texts_ = blocks.take(size, out);
    writeTexts(out, title, description);
}

QByteArray EpgTextBlocks::take(qsizetype bytes, char*& out) {
    // Past an eighth of a block a text gets its own, so no block is left mostly empty.
    if (bytes >= kBlockBytes / 8) {
        QByteArray own(bytes, Qt::Uninitialized);
        out = own.data();
        return own;
    }
    if (left_ < bytes + 1) {
        block_ = QByteArray(kBlockBytes, Qt::Uninitialized);
        // Taken while nothing shares the block yet: later slices only add references.
        free_ = block_.data();
        left_ = kBlockBytes;
    }
    out = free_;
    out[bytes] = '\0';  // QByteArray's data ends in a zero, slices included
    QByteArray::DataPointer slice = block_.data_ptr();
    slice.ptr = free_;
    slice.size = bytes;
    free_ += bytes + 1;
    left_ -= bytes + 1;
    return QByteArray(std::move(slice));
}

void EpgProgram::setTitle(const QString& title) {
    const QByteArray t = title.toUtf8();
    const auto d = descriptionUtf8();
    const std::string description = d ? std::string(*d) : std::string();
    setTexts(std::string_view(t.constData(), size_t(t.size())),
             d ? std::optional<std::string_view>(description) : std::nullopt);
}

void EpgProgram::setDescription(const std::optional<QString>& description) {
    const std::string title(titleUtf8());
    if (!description) {
        setTexts(title, std::nullopt);
        return;
    }
    const QByteArray d = description->toUtf8();
    setTexts(title, std::string_view(d.constData(), size_t(d.size())));
}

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
    j["t"] = std::string(titleUtf8());
    if (const auto d = descriptionUtf8()) {
        j["d"] = std::string(*d);
    }
    // QDateTime holds whole milliseconds, so this is already rounded down.
    j["s"] = start.toMSecsSinceEpoch();
    j["e"] = end.toMSecsSinceEpoch();
    return j;
}

EpgProgram EpgProgram::fromJson(const Json& json) {
    EpgProgram p;
    p.channel = text(json, "c");
    p.setTitle(text(json, "t"));
    if (json.contains("d")) {
        p.setDescription(text(json, "d"));
    }
    const qint64 s = integer(json, "s"), e = integer(json, "e");
    p.start = EpgTime(QDateTime::fromMSecsSinceEpoch(s), s);
    p.end = EpgTime(QDateTime::fromMSecsSinceEpoch(e), e);
    return p;
}

} // namespace oskelu::core
