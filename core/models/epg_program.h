#pragma once

#include "core/models/json_fields.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <atomic>
#include <chrono>
#include <optional>
#include <string_view>
#include <utility>

namespace oskelu::core {

class EpgTextBlocks;

// The UTF-8 of a programme's texts: a slice of a block that the texts of many programmes
// share, or bytes of its own. Copies share the block, which lives as long as any of them.
class EpgTextBytes {
public:
    EpgTextBytes() = default;
    EpgTextBytes(const EpgTextBytes& other) noexcept
        : block_(other.block_), data_(other.data_), size_(other.size_) {
        if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    EpgTextBytes(EpgTextBytes&& other) noexcept
        : block_(std::exchange(other.block_, nullptr)), data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)) {}
    EpgTextBytes& operator=(EpgTextBytes other) noexcept {
        std::swap(block_, other.block_);
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    ~EpgTextBytes() {
        if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) release(block_);
    }

    std::string_view view() const { return std::string_view(data_, size_t(size_)); }
    qsizetype size() const { return size_; }
    friend bool operator==(const EpgTextBytes& a, const EpgTextBytes& b) { return a.view() == b.view(); }

    // Room for `bytes` of the programme's own; `out` is where they go.
    static EpgTextBytes own(qsizetype bytes, char*& out);

private:
    friend class EpgTextBlocks;
    // Sits at the start of the bytes it counts for.
    struct Block {
        std::atomic<qsizetype> refs{1};
        qsizetype mappedBytes = 0;  // a mapping of its own of this size; 0: from the heap
    };
    // Takes one of the block's references.
    EpgTextBytes(Block* block, const char* data, qsizetype size) : block_(block), data_(data), size_(size) {}
    static void release(Block* block);

    Block* block_ = nullptr;
    const char* data_ = nullptr;
    qsizetype size_ = 0;
};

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
    EpgTextBytes texts_;
};

// Where a reader of a whole guide keeps its programmes' texts: large blocks filled
// one after the other, so a guide costs a few hundred allocations instead of one a
// programme. A block lives as long as any programme that reads from it.
//
// Each block is a mapping of its own, outside every heap: a guide let go hands these
// (most of its memory) straight back to the system, where in a heap they would stay
// until a trim walked it under the heap's lock while other threads wait to allocate.
class EpgTextBlocks {
public:
    static constexpr qsizetype kBlockBytes = qsizetype(1) << 20;

    EpgTextBlocks() = default;
    EpgTextBlocks(const EpgTextBlocks&) = delete;
    EpgTextBlocks& operator=(const EpgTextBlocks&) = delete;

private:
    friend struct EpgProgram;
    // Room for `bytes`: a slice of the current block, or bytes of their own for a text
    // too large to share one without wasting much.
    EpgTextBytes take(qsizetype bytes, char*& out);

    EpgTextBytes block_;  // the block being filled, held while it is
    char* free_ = nullptr;
    qsizetype left_ = 0;
};

} // namespace oskelu::core
