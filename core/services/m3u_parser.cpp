#include "core/services/m3u_parser.h"

#include <QException>

#include "core/models/channel_runs.h"
#include "core/models/channel_text.h"
#include "core/services/http_client.h"
#include "core/services/outside_int.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <string_view>
#include <unordered_map>

namespace oskelu::core {

namespace {

using Span = std::string_view;

// ---- White space: the Unicode white-space set plus U+FEFF, on UTF-8 bytes ----

inline bool isAsciiSpace(unsigned char c) { return c == 0x20 || (c >= 0x09 && c <= 0x0D); }

inline bool isSpace3(unsigned char a, unsigned char b, unsigned char c) {
    if (a == 0xE2) {
        if (b == 0x80) {
            return (c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF;   // U+2000-200A, 2028, 2029, 202F
        }
        return b == 0x81 && c == 0x9F;                                                // U+205F
    }
    return (a == 0xE1 && b == 0x9A && c == 0x80)                                      // U+1680
        || (a == 0xE3 && b == 0x80 && c == 0x80)                                      // U+3000
        || (a == 0xEF && b == 0xBB && c == 0xBF);                                     // U+FEFF
}

// Byte length of a white-space character at the start of s, or 0.
inline size_t leadingSpace(Span s) {
    if (s.empty()) {
        return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    if (p[0] < 0x80) {
        return isAsciiSpace(p[0]) ? 1 : 0;
    }
    if (p[0] == 0xC2) {
        return s.size() >= 2 && (p[1] == 0x85 || p[1] == 0xA0) ? 2 : 0;   // U+0085, U+00A0
    }
    return s.size() >= 3 && isSpace3(p[0], p[1], p[2]) ? 3 : 0;
}

// Byte length of a white-space character at the end of s, or 0. Lead bytes never
// occur as continuation bytes, so a match here is a whole character.
inline size_t trailingSpace(Span s) {
    const size_t n = s.size();
    if (n == 0) {
        return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    if (p[n - 1] < 0x80) {
        return isAsciiSpace(p[n - 1]) ? 1 : 0;
    }
    if (n >= 2 && p[n - 2] == 0xC2 && (p[n - 1] == 0x85 || p[n - 1] == 0xA0)) {
        return 2;
    }
    return n >= 3 && isSpace3(p[n - 3], p[n - 2], p[n - 1]) ? 3 : 0;
}

inline Span trimLeft(Span s) {
    while (size_t k = leadingSpace(s)) {
        s.remove_prefix(k);
    }
    return s;
}

inline Span trim(Span s) {
    s = trimLeft(s);
    while (size_t k = trailingSpace(s)) {
        s.remove_suffix(k);
    }
    return s;
}

// ---- Attributes: name="value", first occurrence anywhere, case-sensitive ----

struct AttrName {
    const char* text;
    size_t size;
};

template <size_t N>
void findAttributes(Span line, const AttrName (&names)[N], std::optional<Span> (&found)[N]) {
    size_t missing = N;
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    const char* pos = begin;
    while (missing > 0 && pos < end) {
        const char* eq = static_cast<const char*>(std::memchr(pos, '=', size_t(end - pos)));
        if (!eq) {
            break;
        }
        pos = eq + 1;
        if (pos >= end || *pos != '"') {
            continue;
        }
        const char* close = nullptr;
        for (size_t k = 0; k < N; ++k) {
            if (found[k] || size_t(eq - begin) < names[k].size ||
                std::memcmp(eq - names[k].size, names[k].text, names[k].size) != 0) {
                continue;
            }
            if (!close) {
                close = static_cast<const char*>(std::memchr(pos + 1, '"', size_t(end - pos - 1)));
                if (!close) {
                    // No quote follows, so no later occurrence can close either.
                    return;
                }
            }
            found[k] = Span(pos + 1, size_t(close - pos - 1));
            --missing;
        }
    }
}

constexpr AttrName kEntryAttrs[] = {
    {"tvg-name", 8}, {"tvg-logo", 8}, {"group-title", 11}, {"tvg-id", 6}, {"tvg-chno", 8},
};
enum { kName, kLogo, kGroup, kId, kChno };

constexpr AttrName kHeaderAttrs[] = {{"url-tvg", 7}, {"x-tvg-url", 9}};

inline bool startsWith(Span s, Span prefix) {
    return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// Lossy UTF-8 decoding of one field, as the whole body would be decoded.
// QString::fromUtf8 is the fast path; it drops a leading byte-order mark (inside
// a line that is content) and replaces bad bytes one by one, so those rare fields
// are decoded again the way the HTTP client decodes text bodies.
QString decode(Span s) {
    QString out = QString::fromUtf8(s.data(), qsizetype(s.size()));
    if (startsWith(s, "\xEF\xBB\xBF") || out.contains(QChar::ReplacementCharacter)) {
        return decodeUtf8Lossy(QByteArrayView(s.data(), qsizetype(s.size())));
    }
    return out;
}

inline bool isAscii(Span s) {
    unsigned char any = 0;
    for (char c : s) {
        any |= static_cast<unsigned char>(c);
    }
    return any < 0x80;
}

// The fields of a parse, packed: a hostile document is nothing but short fields.
class Texts {
public:
    QString text(Span s) {
        if (s.empty()) {
            return decode(s);
        }
        return isAscii(s) ? pack_.addAscii(s) : pack_.add(decode(s));
    }

    template <class Fill>
    QString make(qsizetype n, Fill&& fill) {
        return pack_.make(n, std::forward<Fill>(fill));
    }

private:
    TextPack pack_;
};

// One field as UTF-16 for the length of an entry: ASCII bytes widened into a
// buffer kept from entry to entry, anything else decoded.
class Widened {
public:
    QStringView set(Span s) {
        if (!isAscii(s)) {
            decoded_ = decode(s);
            return decoded_;
        }
        buffer_.resize(s.size());
        std::transform(s.begin(), s.end(), buffer_.begin(), [](char c) { return char16_t(static_cast<unsigned char>(c)); });
        return QStringView(buffer_.data(), qsizetype(s.size()));
    }
    std::optional<QStringView> set(const std::optional<Span>& s) {
        return s ? std::optional<QStringView>(set(*s)) : std::nullopt;
    }

private:
    std::u16string buffer_;
    QString decoded_;
};

// tvg-chno through the shared outside-integer rule; short ASCII values (nearly
// all) are widened on the stack instead of allocating a string.
std::optional<qint64> readInteger(Span s) {
    char16_t wide[32];
    if (s.size() <= std::size(wide)) {
        bool ascii = true;
        for (size_t i = 0; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            ascii = ascii && c < 0x80;
            wide[i] = c;
        }
        if (ascii) {
            return parseOutsideInt(QStringView(wide, qsizetype(s.size())));
        }
    }
    return parseOutsideInt(decode(s));
}

enum class LineKind { empty, extinf, comment, url };

inline LineKind classify(Span trimmedLeft) {
    if (trimmedLeft.empty()) {
        return LineKind::empty;
    }
    if (trimmedLeft[0] != '#') {
        return LineKind::url;   // starts with a non-space, so not empty once trimmed
    }
    return startsWith(trimmedLeft, "#EXTINF:") ? LineKind::extinf : LineKind::comment;
}

// Calls f(line) for every line split at LF only.
template <class F>
void forEachLine(Span content, F&& f) {
    const char* pos = content.data();
    const char* const end = pos + content.size();
    for (;;) {
        const char* nl = static_cast<const char*>(std::memchr(pos, '\n', size_t(end - pos)));
        if (!nl) {
            f(Span(pos, size_t(end - pos)));
            return;
        }
        f(Span(pos, size_t(nl - pos)));
        pos = nl + 1;
    }
}

// Upper bound of the channels a document can give: URL lines that follow an
// "#EXTINF:" line. Reserving it up front keeps the result from reallocating.
size_t countCandidates(Span content) {
    size_t count = 0;
    bool pending = false;
    forEachLine(content, [&](Span line) {
        switch (classify(trimLeft(line))) {
        case LineKind::extinf: pending = true; break;
        case LineKind::url: count += pending ? 1 : 0; pending = false; break;
        default: break;
        }
    });
    return count;
}

constexpr quint32 kFnvOffset = 0x811C9DC5u;
constexpr quint32 kFnvPrime = 16777619u;

inline quint32 fnv(quint32 h, QStringView s) {
    for (QChar c : s) {
        h = (h ^ c.unicode()) * kFnvPrime;
    }
    return h;
}

inline quint32 entryHash(QStringView name, QStringView url) {
    return fnv((fnv(kFnvOffset, name) ^ u'|') * kFnvPrime, url);
}

void writeHex(char16_t* out, quint32 value) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 7; i >= 0; --i) {
        out[i] = char16_t(kHex[value & 0xF]);
        value >>= 4;
    }
}

void appendHex(QString& out, quint32 value) {
    char16_t digits[8];
    writeHex(digits, value);
    out.append(QStringView(digits, 8));
}

constexpr char16_t kIdInfix[] = u"_m3u_";
constexpr qsizetype kIdInfixSize = std::size(kIdInfix) - 1;

qsizetype idSize(const QString& playlistId) { return playlistId.size() + kIdInfixSize + 8; }

void writeId(char16_t* out, const QString& playlistId, quint32 hash) {
    const qsizetype n = playlistId.size();
    std::copy_n(playlistId.utf16(), n, out);
    std::copy_n(kIdInfix, kIdInfixSize, out + n);
    writeHex(out + n + kIdInfixSize, hash);
}

// Whether name1|url1 and name2|url2 are the same entry key.
bool sameKey(QStringView n1, QStringView u1, QStringView n2, QStringView u2) {
    if (n1.size() + u1.size() != n2.size() + u2.size()) {
        return false;
    }
    if (n1.size() == n2.size()) {
        return n1 == n2 && u1 == u2;
    }
    const qsizetype total = n1.size() + 1 + u1.size();
    auto at = [](QStringView n, QStringView u, qsizetype i) {
        return i < n.size() ? n[i].unicode() : i == n.size() ? char16_t(u'|') : u[i - n.size() - 1].unicode();
    };
    for (qsizetype i = 0; i < total; ++i) {
        if (at(n1, u1, i) != at(n2, u2, i)) {
            return false;
        }
    }
    return true;
}

// Open-addressing set of the entry keys already turned into channels; slots hold
// channel index + 1 and the key is read back from the channel itself.
class EntryKeySet {
public:
    explicit EntryKeySet(size_t expected) {
        size_t cap = 16;
        while (cap < expected * 2) {
            cap <<= 1;
        }
        slots_.assign(cap, 0);
        hashes_.reserve(expected);
    }

    // -1 when the key is already taken; otherwise records it as channel `index` and
    // returns how many earlier channels share its hash with a different key.
    int insert(quint32 hash, QStringView name, QStringView url, const std::vector<std::shared_ptr<Channel>>& channels,
               quint32 index) {
        if ((size_ + 1) * 2 > slots_.size()) {
            grow();
        }
        const size_t mask = slots_.size() - 1;
        int sameHash = 0;
        // Equal hashes share one probe sequence and nothing is ever removed, so
        // every earlier entry of this hash lies before the first empty slot.
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const quint32 slot = slots_[i];
            if (slot == 0) {
                slots_[i] = index + 1;
                hashes_.push_back(hash);
                ++size_;
                return sameHash;
            }
            if (hashes_[slot - 1] == hash) {
                const Channel& c = *channels[slot - 1];
                if (sameKey(c.titleView(), c.streamUrlView(), name, url)) {
                    return -1;
                }
                ++sameHash;
            }
        }
    }

    quint32 hashOf(size_t index) const { return hashes_[index]; }

private:
    void grow() {
        std::vector<quint32> old;
        old.swap(slots_);
        slots_.assign(old.size() * 2, 0);
        const size_t mask = slots_.size() - 1;
        for (quint32 slot : old) {
            if (slot == 0) {
                continue;
            }
            size_t i = hashes_[slot - 1] & mask;
            while (slots_[i] != 0) {
                i = (i + 1) & mask;
            }
            slots_[i] = slot;
        }
    }

    std::vector<quint32> slots_;
    std::vector<quint32> hashes_;   // by channel index
    size_t size_ = 0;
};

// Entries whose ids would be equal (a few per 100,000) get a suffix from their
// own key, with the address first so it is a different function from the id:
// reordering the document then never moves an id, and so a favourite, from one
// channel to another. Ids of every other entry stay as they are.
void separateSharedIds(std::vector<std::shared_ptr<Channel>>& channels, const EntryKeySet& seen,
                       std::vector<quint32> shared) {
    std::sort(shared.begin(), shared.end());
    shared.erase(std::unique(shared.begin(), shared.end()), shared.end());
    std::map<QString, std::vector<Channel*>> suffixed;   // id -> entries, to catch a second collision
    for (size_t i = 0; i < channels.size(); ++i) {
        if (!std::binary_search(shared.begin(), shared.end(), seen.hashOf(i))) {
            continue;
        }
        Channel& c = *channels[i];
        const quint32 own = fnv((fnv(kFnvOffset, c.streamUrlView()) ^ u'|') * kFnvPrime, c.titleView());
        QString id = c.id() + QLatin1Char('_');
        appendHex(id, own);
        c.setId(id);
        suffixed[id].push_back(&c);
    }
    // Both hashes equal as well: number them in key order, still independent of position.
    for (auto& [id, group] : suffixed) {
        if (group.size() < 2) {
            continue;
        }
        std::sort(group.begin(), group.end(), [](const Channel* a, const Channel* b) {
            return std::pair(a->titleView(), a->streamUrlView()) < std::pair(b->titleView(), b->streamUrlView());
        });
        for (size_t k = 1; k < group.size(); ++k) {
            group[k]->setId(group[k]->id() + QLatin1Char('_') + QString::number(k + 1));
        }
    }
}

// Group names repeat across thousands of channels; channels of one group share
// one scope. Bounded so that a document of unique names costs no more.
class Scopes {
public:
    explicit Scopes(const QString& playlistId) : none_(new ChannelScope(playlistId, std::nullopt)) {}

    ChannelScopeRef get(const std::optional<Span>& group, Texts& texts) {
        if (!group) {
            return none_;
        }
        if (auto it = groups_.find(*group); it != groups_.end()) {
            return it->second;
        }
        ChannelScopeRef scope(new ChannelScope(none_->playlistId, texts.text(*group)));
        if (groups_.size() < kMaxGroups) {
            groups_.emplace(*group, scope);
        }
        return scope;
    }

private:
    static constexpr size_t kMaxGroups = 4096;
    ChannelScopeRef none_;
    std::unordered_map<Span, ChannelScopeRef> groups_;
};

} // namespace

QString M3uParser::_stableId(const QString& playlistId, const QString& name, const QString& url) {
    QString id(idSize(playlistId), Qt::Uninitialized);
    writeId(reinterpret_cast<char16_t*>(id.data()), playlistId, entryHash(name, url));
    return id;
}

QCoro::Task<M3uParseResult> M3uParser::parse(QString url, QString playlistId, HttpOptions options,
                                             qint64 maxChannels) {
    QByteArray body;
    {
        HttpClient client(std::move(options));
        body = co_await client.getBytes(HttpClient::parseUrl(url));
    }
    // The worker owns the body and hands back plain values; nothing is shared.
    QFuture<M3uParseResult> work = QtConcurrent::run(&M3uParser::_parseTask,
                                                     std::make_pair(std::move(body), std::move(playlistId)), maxChannels);
    // Awaiting the typed future would copy the result out of it; take it instead.
    try {
        co_await QFuture<void>(work);
        co_return work.takeResult();
    } catch (const QUnhandledException& e) {
        // The worker's own error (a playlist over its bound), not Qt's wrapping of it.
        if (e.exception()) {
            std::rethrow_exception(e.exception());
        }
        throw;
    }
}

M3uParseResult M3uParser::parseContent(const QString& content, const QString& playlistId) {
    return parseContent(QByteArrayView(content.toUtf8()), playlistId);
}

M3uParseResult M3uParser::_parseTask(std::pair<QByteArray, QString> input, qint64 maxChannels) {
    return parseContent(QByteArrayView(input.first), input.second, maxChannels);
}

M3uParseResult M3uParser::parseContent(QByteArrayView bytes, const QString& playlistId, qint64 maxChannels) {
    M3uParseResult result;
    const Span content(bytes.data() ? bytes.data() : "", size_t(bytes.size()));

    const size_t candidates = countCandidates(content);
    if (maxChannels >= 0 && candidates > size_t(maxChannels)) {
        throw PlaylistTooLargeError(maxChannels);
    }
    result.channels.reserve(candidates);
    EntryKeySet seen(candidates);
    Scopes scopes(playlistId);
    Texts texts;
    ChannelRuns records;
    std::vector<quint32> sharedHashes;   // ids that two different entries would share
    struct {
        Widened title, url, logo, guideId;
        std::u16string id;
    } fields;

    struct Pending {
        std::optional<Span> name, logo, group, guideId, number;
    } pending;

    bool firstLine = true;
    forEachLine(content, [&](Span raw) {
        const Span line = trim(raw);
        if (firstLine) {
            firstLine = false;
            if (startsWith(line, "#EXTM3U")) {
                std::optional<Span> attrs[2];
                findAttributes(line, kHeaderAttrs, attrs);
                if (attrs[0]) {
                    result.guideUrl = decode(*attrs[0]);
                } else if (attrs[1]) {
                    result.guideUrl = decode(*attrs[1]);
                }
                return;
            }
        }
        switch (classify(line)) {
        case LineKind::empty:
        case LineKind::comment:
            return;
        case LineKind::extinf: {
            std::optional<Span> attrs[5];
            findAttributes(line, kEntryAttrs, attrs);
            pending.name = attrs[kName];
            if (!pending.name) {
                const void* comma = memrchr(line.data(), ',', line.size());
                if (comma) {
                    const size_t after = size_t(static_cast<const char*>(comma) - line.data()) + 1;
                    if (after < line.size()) {
                        pending.name = trim(line.substr(after));
                    }
                }
            }
            pending.logo = attrs[kLogo];
            pending.group = attrs[kGroup];
            pending.guideId = attrs[kId];
            pending.number = attrs[kChno];
            return;
        }
        case LineKind::url:
            break;
        }
        if (pending.name) {
            const QStringView title = fields.title.set(*pending.name);
            const QStringView url = fields.url.set(line);
            const quint32 hash = entryHash(title, url);
            const auto index = quint32(result.channels.size());
            const int collisions = seen.insert(hash, title, url, result.channels, index);
            if (collisions >= 0) {
                if (collisions > 0) {
                    sharedHashes.push_back(hash);
                }
                const std::optional<QStringView> logo = fields.logo.set(pending.logo);
                const std::optional<QStringView> guideId = fields.guideId.set(pending.guideId);
                fields.id.resize(size_t(idSize(playlistId)));
                writeId(fields.id.data(), playlistId, hash);
                const QStringView id(fields.id.data(), qsizetype(fields.id.size()));
                const Channel::Layout layout{title.size(), url.size(), logo ? logo->size() : -1,
                                             guideId ? guideId->size() : -1, id.size()};
                QString packed = texts.make(layout.size(), [&](char16_t* out) {
                    Channel::writePacked(out, title, url, logo, guideId, id);
                });
                result.channels.push_back(records.make(
                    std::move(packed), layout, scopes.get(pending.group, texts), false,
                    pending.number ? readInteger(*pending.number) : std::nullopt, 0, qint64(index)));
            }
        }
        pending = Pending{};
    });
    if (!sharedHashes.empty()) {
        separateSharedIds(result.channels, seen, sharedHashes);
    }
    return result;
}

} // namespace oskelu::core
