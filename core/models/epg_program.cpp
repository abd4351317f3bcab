/*
 * Stores a programme's title and description as one run of UTF-8 bytes and works out its live
 * state, progress, duration and JSON form. Both setTexts() versions measure the texts, get room
 * for them and write them there; the readers find the parts again by the mark between them. The
 * room is either an allocation of its own or a slice of a large block that EpgTextBlocks fills in
 * order. Reference counts in the block headers decide when the memory is freed or unmapped.
 */
#include "core/models/epg_program.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace oskelu::core {

using namespace json_fields;

namespace {
constexpr char kDescriptionMark = '\xFF';
}

EpgProgram::EpgProgram(QString channel, const QString& title, const std::optional<QString>& description,
                       QDateTime start, QDateTime end)
    : channel(std::move(channel)), start(start), end(end) {
    // Both arrays must outlive the setTexts() call, which gets only views of their bytes.
    const QByteArray t = title.toUtf8();
    const QByteArray d = description ? description->toUtf8() : QByteArray();
    setTexts(std::string_view(t.constData(), size_t(t.size())),
             description ? std::optional<std::string_view>(std::string_view(d.constData(), size_t(d.size())))
                         : std::nullopt);
}

std::string_view EpgProgram::titleUtf8() const {
    const std::string_view all = texts_.view();
    // Without a mark find() returns npos and the whole text is the title. "News", the mark and
    // "Live" give "News".
    return all.substr(0, all.find(kDescriptionMark));
}

std::optional<std::string_view> EpgProgram::descriptionUtf8() const {
    const std::string_view all = texts_.view();
    const size_t mark = all.find(kDescriptionMark);
    if (mark == std::string_view::npos) return std::nullopt;
    // A mark at the very end gives an empty description, which is not the same as none.
    return all.substr(mark + 1);
}

bool EpgProgram::hasDescription() const {
    return texts_.view().find(kDescriptionMark) != std::string_view::npos;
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
    // The extra byte is the mark: "News" with "Live" takes 9 bytes, and an empty title with an
    // empty description takes 1, so size 0 means no description either.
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

// The views must not point into this programme's own texts: the assignment to texts_ can free the
// old block before writeTexts() reads them. If the allocation throws, the old texts stay.
void EpgProgram::setTexts(std::string_view title, std::optional<std::string_view> description) {
    // Sized exactly: a guide keeps every block for as long as it is shown.
    const qsizetype size = textsSize(title, description);
    if (size == 0) {
        texts_ = EpgTextBytes();
        return;
    }
    char* out = nullptr;
    texts_ = EpgTextBytes::own(size, out);
    writeTexts(out, title, description);
}

void EpgProgram::setTexts(EpgTextBlocks& blocks, std::string_view title, std::optional<std::string_view> description) {
    const qsizetype size = textsSize(title, description);
    if (size == 0) {
        texts_ = EpgTextBytes();
        return;
    }
    char* out = nullptr;
    texts_ = blocks.take(size, out);
    writeTexts(out, title, description);
}

EpgTextBytes EpgTextBytes::own(qsizetype bytes, char*& out) {
    void* raw = std::malloc(sizeof(Block) + size_t(bytes));
    if (!raw) throw std::bad_alloc();
    auto* block = new (raw) Block;
    // The texts start right behind the header. The block's count begins at 1, and the returned
    // object takes over that reference.
    out = reinterpret_cast<char*>(block + 1);
    return EpgTextBytes(block, out, bytes);
}

void EpgTextBytes::release(Block* block) {
    // Read before the destructor ends the header's life; the size also tells whether the block
    // goes back through munmap() or free().
    const qsizetype mapped = block->mappedBytes;
    block->~Block();
#ifdef __linux__
    if (mapped > 0) {
        munmap(block, size_t(mapped));
        return;
    }
#endif
    (void)mapped;
    std::free(block);
}

// The counts are atomic but free_ and left_ are not, so one EpgTextBlocks may serve only one
// thread at a time.
EpgTextBytes EpgTextBlocks::take(qsizetype bytes, char*& out) {
    // Past an eighth of a block a text gets its own, so no block is left mostly empty.
    if (bytes >= kBlockBytes / 8) return EpgTextBytes::own(bytes, out);
    if (left_ < bytes) {
        using Block = EpgTextBytes::Block;
        void* raw = nullptr;
        qsizetype mapped = 0;
#ifdef __linux__
        // Mapped here, not asked of the heap: the heap would carve a block this size out
        // of free room it already has, where only a trim gives it back.
        raw = mmap(nullptr, size_t(kBlockBytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        mapped = kBlockBytes;
#else
        raw = std::malloc(size_t(kBlockBytes));
        if (!raw) throw std::bad_alloc();
#endif
        auto* block = new (raw) Block;
        block->mappedBytes = mapped;
        // Takes the new block's first reference and drops the hold on the previous block, which
        // then lives through its slices alone. A failed allocation throws before this, leaving the
        // current block usable.
        block_ = EpgTextBytes(block, reinterpret_cast<char*>(block + 1), 0);
        free_ = reinterpret_cast<char*>(block + 1);
        left_ = kBlockBytes - qsizetype(sizeof(Block));
    }
    out = free_;
    // The slice's constructor adopts a reference without counting it, so it is counted here first;
    // block_ keeps its own.
    block_.block_->refs.fetch_add(1, std::memory_order_relaxed);
    EpgTextBytes slice(block_.block_, free_, bytes);
    free_ += bytes;
    left_ -= bytes;
    return slice;
}

void EpgProgram::setTitle(const QString& title) {
    const QByteArray t = title.toUtf8();
    const auto d = descriptionUtf8();
    // A copy, because the view points into the old block, which setTexts() may free before it
    // writes the new one.
    const std::string description = d ? std::string(*d) : std::string();
    setTexts(std::string_view(t.constData(), size_t(t.size())),
             d ? std::optional<std::string_view>(description) : std::nullopt);
}

void EpgProgram::setDescription(const std::optional<QString>& description) {
    // Copied for the same reason as the description in setTitle().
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
    // Guards the division: a start and end 900 ms apart give a total of 0.
    if (total == 0) {
        return 0.0;
    }
    const qint64 elapsed = (now.toMSecsSinceEpoch() - start.toMSecsSinceEpoch()) / 1000;
    // With 1350 of 5400 seconds gone this is 0.25. At the exact end both counts are equal, which
    // gives 1.
    return double(elapsed) / double(total);
}

QString EpgProgram::duration() const {
    const qint64 ms = end.toMSecsSinceEpoch() - start.toMSecsSinceEpoch();
    const qint64 minutes = ms / 60000;
    const qint64 hours = ms / 3600000;
    // For 3900000 ms there are 65 minutes and 1 hour, so 5 minutes remain. Seconds are cut off,
    // not rounded: 119 s counts as 1 minute.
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
    // An empty description is still written as "d", so that reading it back does not turn it into
    // none.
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
    // setTitle() and setDescription() each read the other text back and rebuild both, so neither
    // call loses what the other set.
    p.setTitle(text(json, "t"));
    if (json.contains("d")) {
        p.setDescription(text(json, "d"));
    }
    const qint64 s = integer(json, "s"), e = integer(json, "e");
    // The date-time is made from s, so s is its instant and can be handed over without working it
    // out again.
    p.start = EpgTime(QDateTime::fromMSecsSinceEpoch(s), s);
    p.end = EpgTime(QDateTime::fromMSecsSinceEpoch(e), e);
    return p;
}

} // namespace oskelu::core
