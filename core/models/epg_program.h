#pragma once

#include "core/models/json_fields.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>
#include <string_view>

namespace oskelu::core {

class EpgTextBlocks;

// A programme's start or end: a local date-time with its instant worked out once, when
// the guide is read. Turning a local time into an instant asks the time zone each time,
// and screens and the cache do it for every programme of guides a million strong. Every
// change goes through the assignments here (QDateTime's setters are closed), so the two
// always agree.
class EpgTime : public QDateTime {
public:
    EpgTime() = default;
    explicit EpgTime(const QDateTime& t) : QDateTime(t), ms_(instantOf(t)) {}
    // `ms` must be t's instant: readers that know it spare the time-zone lookup.
    EpgTime(QDateTime t, qint64 ms) : QDateTime(std::move(t)), ms_(ms) {}
    EpgTime& operator=(const QDateTime& t) {
        QDateTime::operator=(t);
        ms_ = instantOf(t);
        return *this;
    }

    qint64 toMSecsSinceEpoch() const { return ms_; }
    qint64 toSecsSinceEpoch() const { return ms_ / 1000; }
    using QDateTime::msecsTo;
    using QDateTime::secsTo;
    qint64 msecsTo(const EpgTime& other) const { return isValid() && other.isValid() ? other.ms_ - ms_ : 0; }
    qint64 secsTo(const EpgTime& other) const { return msecsTo(other) / 1000; }

    friend bool operator==(const EpgTime& a, const EpgTime& b) {
        return a.isValid() == b.isValid() && a.ms_ == b.ms_;
    }
    friend bool operator!=(const EpgTime& a, const EpgTime& b) { return !(a == b); }
    friend bool operator<(const EpgTime& a, const EpgTime& b) { return a.ms_ < b.ms_; }
    friend bool operator>(const EpgTime& a, const EpgTime& b) { return b.ms_ < a.ms_; }
    friend bool operator<=(const EpgTime& a, const EpgTime& b) { return !(b.ms_ < a.ms_); }
    friend bool operator>=(const EpgTime& a, const EpgTime& b) { return !(a.ms_ < b.ms_); }

    void setDate(QDate) = delete;
    void setTime(QTime) = delete;
    void setTimeSpec(Qt::TimeSpec) = delete;
    void setOffsetFromUtc(int) = delete;
    void setTimeZone(const QTimeZone&) = delete;
    void setMSecsSinceEpoch(qint64) = delete;
    void setSecsSinceEpoch(qint64) = delete;
    void swap(QDateTime&) = delete;
    EpgTime& operator+=(std::chrono::milliseconds) = delete;
    EpgTime& operator-=(std::chrono::milliseconds) = delete;

private:
    static qint64 instantOf(const QDateTime& t) { return t.isValid() ? t.toMSecsSinceEpoch() : 0; }
    qint64 ms_ = 0;
};

// One programme of the guide. Guide data maps a guide channel key to that
// channel's programmes sorted by start.
//
// A guide holds hundreds of thousands of these, so the title and description
// live as UTF-8 and become QStrings only when read; a reader of a whole guide
// packs the texts of many programmes into one shared block (EpgTextBlocks).
struct EpgProgram {
    QString channel;                      // guide channel key (Channel::epgChannelId)
    EpgTime start;                        // local time
    EpgTime end;

    EpgProgram() = default;
    EpgProgram(QString channel, const QString& title, const std::optional<QString>& description, QDateTime start,
               QDateTime end);

    QString title() const;
    std::optional<QString> description() const;
    bool hasDescription() const;
    void setTitle(const QString& title);
    void setDescription(const std::optional<QString>& description);
    // Both at once from UTF-8 (valid UTF-8 only), in one allocation.
    void setTexts(std::string_view title, std::optional<std::string_view> description);
    // The same, the bytes kept in the blocks' current block.
    void setTexts(EpgTextBlocks& blocks, std::string_view title, std::optional<std::string_view> description);
    std::string_view titleUtf8() const;
    std::optional<std::string_view> descriptionUtf8() const;
    // Bytes the texts take.
    qsizetype textBytes() const { return texts_.size(); }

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

private:
    // The title's UTF-8, then, when there is a description, 0xFF and the
    // description's UTF-8. 0xFF never occurs in UTF-8, so it cannot be mistaken.
    // May be a slice of a block that other programmes share.
    QByteArray texts_;
};

// Where a reader of a whole guide keeps its programmes' texts: large blocks filled
// one after the other, so a guide costs a few hundred allocations instead of one a
// programme. A block lives as long as any programme that reads from it.
class EpgTextBlocks {
public:
    static constexpr qsizetype kBlockBytes = 64 * 1024 - 64;  // under the allocator's own map threshold

private:
    friend struct EpgProgram;
    // Room for `bytes` and its terminating zero: a slice of the current block, or a
    // block of its own for a text too large to share one without wasting much.
    QByteArray take(qsizetype bytes, char*& out);

    QByteArray block_;
    char* free_ = nullptr;
    qsizetype left_ = 0;
};

} // namespace oskelu::core
