/*
 * Turns playlist types, playlists and channels into stored record payloads and back. Reading
 * drains a whole record into a Fields table, one slot per index, before the adapter picks fields
 * through typed getters that throw TypeError on a wrong kind. Writing emits a field count, then
 * index and value pairs in the order the table reads them. Texts in the table may still point into
 * the reader's buffer, so the table must not outlive it.
 */
#include "core/models/record_adapters.h"

#include "core/models/channel_runs.h"
#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/frame_format.h"
#include "store/kest_error.h"
#include "store/type_registry.h"

#include <array>

namespace oskelu::core {

namespace {

using store::TypeError;
using store::Value;

// Field index -> value; a later pair with the same index replaces an earlier one.
// Texts, integers and booleans, nearly all that records hold, are read straight into
// their slot: a box of channels reads millions of fields, and a Value made and dropped
// for each was a large share of opening it.
class Fields {
public:
    // Consumes the count byte and exactly that many pairs, which leaves the reader just past the
    // record. An index that does not occur keeps the default kind Absent.
    explicit Fields(store::BinaryReader& reader) {
        namespace format = store::format;
        const int count = reader.readByte();
        for (int i = 0; i < count; ++i) {
            const int index = reader.readByte();
            Slot scratch;
            // Index 11 and above lands in the scratch slot: the value still has to be read so that
            // the reader stands at the next pair.
            Slot& slot = size_t(index) < slots_.size() ? slots_[size_t(index)] : scratch;
            // A repeated index may find a Value from the earlier pair here, and get() would hand
            // that one out again.
            slot.value.reset();
            // Only peeked, because the default branch needs read() to see the type byte itself;
            // the other branches skip it.
            switch (reader.peekByte()) {
                case format::kNull:
                    reader.skip(1);
                    slot.kind = Slot::Absent;  // null reads as missing
                    break;
                case format::kText: {
                    reader.skip(1);
                    const std::string_view raw = reader.readUtf8();
                    const auto* bytes = reinterpret_cast<const uint8_t*>(raw.data());
                    // Only a non-empty text that is ASCII throughout stays as bytes. The five
                    // UTF-8 bytes of "Café" have an ASCII prefix of 3, so that text is decoded at
                    // once.
                    slot.held = !raw.empty() && store::asciiPrefix(bytes, raw.size()) == raw.size();
                    if (slot.held) {
                        slot.ascii = QLatin1String(raw.data(), qsizetype(raw.size()));
                    } else {
                        slot.text = store::decodeUtf8Strict(bytes, raw.size());
                    }
                    slot.kind = Slot::Text;
                    break;
                }
                case format::kInt:
                    reader.skip(1);
                    slot.number = reader.readInt();
                    slot.kind = Slot::Int;
                    break;
                case format::kBool:
                    reader.skip(1);
                    slot.flag = reader.readBool();
                    slot.kind = Slot::Bool;
                    break;
                default:
                    slot.value = reader.read();
                    slot.kind = slot.value->isNull() ? Slot::Absent : Slot::Other;
                    break;
            }
        }
    }

    // Missing and null both read as none.
    const Value* get(int index) const {
        // The slot array is indexed directly, so the getters take 0 to 10 only.
        const Slot& s = slots_[size_t(index)];
        if (s.kind == Slot::Absent) {
            return nullptr;
        }
        // Built on the first request and kept in the slot, so the returned pointer lasts as long
        // as this table. The empty record name is not used, as text() throws only for other kinds.
        if (!s.value) {
            s.value = s.kind == Slot::Text  ? Value(text(index, ""))
                      : s.kind == Slot::Int ? Value(static_cast<long long>(s.number))
                                            : Value(s.flag);
        }
        return &*s.value;
    }

    // The reference points into the slot and is valid while the table lives.
    const QString& text(int index, const char* record) const {
        const Slot& s = slots_[size_t(index)];
        if (s.kind != Slot::Text) {
            throw TypeError(QStringLiteral("%1 field %2 is not a text").arg(QLatin1String(record)).arg(index));
        }
        // The first call converts the bytes and drops the held mark, after which ascii() gives
        // none for this field. Ask for ascii() before text().
        if (s.held) {
            s.text = QString::fromLatin1(s.ascii);
            s.held = false;
        }
        return s.text;
    }

    // Needed beside ascii(), which gives none both for a missing field and for a text that is
    // present but not held.
    bool absent(int index) const { return slots_[size_t(index)].kind == Slot::Absent; }

    // A text still held as its ASCII bytes; none for any other field.
    std::optional<QLatin1String> ascii(int index) const {
        const Slot& s = slots_[size_t(index)];
        return s.kind == Slot::Text && s.held ? std::optional<QLatin1String>(s.ascii) : std::nullopt;
    }

    // Only absence gives none; a present value of another kind still throws in text().
    std::optional<QString> optText(int index, const char* record) const {
        if (slots_[size_t(index)].kind == Slot::Absent) {
            return std::nullopt;
        }
        return text(index, record);
    }

    // A real is refused even when it is whole, since it arrives as kind Other.
    qint64 integer(int index, const char* record) const {
        const Slot& s = slots_[size_t(index)];
        if (s.kind != Slot::Int) {
            throw TypeError(QStringLiteral("%1 field %2 is not an integer").arg(QLatin1String(record)).arg(index));
        }
        return s.number;
    }

    std::optional<qint64> optInteger(int index, const char* record) const {
        if (slots_[size_t(index)].kind == Slot::Absent) {
            return std::nullopt;
        }
        return integer(index, record);
    }

    bool boolean(int index, const char* record) const {
        const Slot& s = slots_[size_t(index)];
        if (s.kind != Slot::Bool) {
            throw TypeError(QStringLiteral("%1 field %2 is not a boolean").arg(QLatin1String(record)).arg(index));
        }
        return s.flag;
    }

private:
    // The kind tells which member counts; the others may keep leftovers from an earlier pair with
    // the same index. The mutable members let const getters convert on demand.
    struct Slot {
        enum Kind : uint8_t { Absent, Text, Int, Bool, Other } kind = Absent;
        mutable QString text;
        mutable bool held = false;  // a text still as its ASCII bytes, in the reader's buffer
        QLatin1String ascii;
        qint64 number = 0;
        bool flag = false;
        mutable std::optional<Value> value;  // any other kind; a plain one once asked for as a Value
    };
    // Only the indexes a record knows are kept; the rest are read and dropped.
    std::array<Slot, 11> slots_;
};

// None becomes a null value, which the Fields table turns back into none.
Value optValue(const std::optional<QString>& v) { return v ? Value(*v) : Value(); }
Value optValue(const std::optional<qint64>& v) { return v ? Value(static_cast<long long>(*v)) : Value(); }

void field(store::BinaryWriter& w, int index, const Value& value) {
    w.writeByte(index);
    w.write(value);
}

} // namespace

// ---- IptvPlaylistType ----

std::shared_ptr<IptvPlaylistType> IptvPlaylistTypeAdapter::read(store::BinaryReader& reader) const {
    return std::make_shared<IptvPlaylistType>(reader.readByte() == 1 ? IptvPlaylistType::xtream
                                                                     : IptvPlaylistType::m3u);
}

void IptvPlaylistTypeAdapter::write(store::BinaryWriter& writer, const IptvPlaylistType& value) const {
    writer.writeByte(value == IptvPlaylistType::xtream ? 1 : 0);
}

// ---- IptvPlaylist ----

std::shared_ptr<IptvPlaylist> IptvPlaylistAdapter::read(store::BinaryReader& reader) const {
    const Fields f(reader);
    const Value* type = f.get(2);
    std::shared_ptr<IptvPlaylistType> t = type ? type->as<IptvPlaylistType>() : nullptr;
    // A missing field 2 leaves t null and fails here as well: the type has no default.
    if (!t) {
        throw TypeError(QStringLiteral("IptvPlaylist field 2 is not a playlist type"));
    }
    std::optional<QDateTime> lastUpdated;
    if (const Value* v = f.get(6)) {
        const auto dt = v->as<store::DateTime>();   // also a date-time stored without its zone flag
        if (!dt) {
            throw TypeError(QStringLiteral("IptvPlaylist field 6 is not a date-time"));
        }
        // The instant alone is taken over, so a time stored as UTC comes back as the same moment
        // in local time.
        const qint64 us = dt->microsecondsSinceEpoch;
        // Division truncates toward zero, so a negative remainder takes off one more to round
        // down: -1500 gives -1 - 1 = -2, while -1000 has remainder 0 and stays -1.
        const qint64 ms = us / 1000 - ((us % 1000) < 0 ? 1 : 0);
        lastUpdated = QDateTime::fromMSecsSinceEpoch(ms);   // records hold local times
    }
    return std::make_shared<IptvPlaylist>(f.text(0, "IptvPlaylist"), f.text(1, "IptvPlaylist"), *t,
                                          f.text(3, "IptvPlaylist"), f.optText(4, "IptvPlaylist"),
                                          f.optText(5, "IptvPlaylist"), lastUpdated);
}

void IptvPlaylistAdapter::write(store::BinaryWriter& w, const IptvPlaylist& p) const {
    // Must equal the number of field() calls below, because the reader takes exactly this many
    // pairs and a mismatch would shift all that follows.
    w.writeByte(7);
    field(w, 0, p.id);
    field(w, 1, p.name);
    field(w, 2, Value::custom(p.type));
    field(w, 3, p.url);
    field(w, 4, optValue(p.username));
    field(w, 5, optValue(p.password));
    // Scaled to microseconds, which read() divides back: -1 ms goes out as -1000 and returns as
    // -1.
    field(w, 6, Value::dateTime(p.lastUpdated.toMSecsSinceEpoch() * 1000, p.lastUpdated.timeSpec() == Qt::UTC));
}

// ---- Channel ----

std::shared_ptr<Channel> ChannelAdapter::read(store::BinaryReader& reader) const {
    // A box holds channels by the hundred thousand, read one after another.
    thread_local ChannelMaker maker;
    const Fields f(reader);
    static const char* const kRecord = "Channel";
    // The usual record, all ASCII: its texts go from the read bytes into the channel's
    // packed texts, with no string made for each on the way.
    const auto id = f.ascii(0), title = f.ascii(1), streamUrl = f.ascii(2), logo = f.ascii(3), epg = f.ascii(5);
    // One required text that is empty or not ASCII sends the whole record down the general path.
    // So does a logo or guide id that is present but not held, including one of the wrong kind,
    // which then throws in optText().
    if (id && title && streamUrl && (logo || f.absent(3)) && (epg || f.absent(5))) {
        // The arguments follow the order of make(), not of the indexes: field 6, the playlist id,
        // comes before field 3.
        return maker.make<QLatin1String>(*id, *title, *streamUrl, f.text(6, kRecord), logo, f.optText(4, kRecord), epg,
                                         f.boolean(7, kRecord), f.optInteger(8, kRecord), f.integer(9, kRecord),
                                         f.optInteger(10, kRecord));
    }
    // Asking ascii() changed no slot, so text() can still convert the fields that were held.
    return maker.make(f.text(0, kRecord), f.text(1, kRecord), f.text(2, kRecord), f.text(6, kRecord),
                      f.optText(3, kRecord), f.optText(4, kRecord), f.optText(5, kRecord), f.boolean(7, kRecord),
                      f.optInteger(8, kRecord), f.integer(9, kRecord), f.optInteger(10, kRecord));
}

void ChannelAdapter::write(store::BinaryWriter& w, const Channel& c) const {
    w.writeByte(11);
    field(w, 0, c.id());
    field(w, 1, c.title());
    field(w, 2, c.streamUrl());
    field(w, 3, optValue(c.logo()));
    field(w, 4, optValue(c.group()));
    field(w, 5, optValue(c.epgChannelId()));
    field(w, 6, c.playlistId());
    field(w, 7, c.isFavorite());
    field(w, 8, optValue(c.number()));
    // The cast selects the integer kind of Value, which integer() insists on when field 9 is read.
    field(w, 9, static_cast<long long>(c.archiveDays()));
    field(w, 10, optValue(c.sortIndex()));
}

// Each id is tested by itself, so a registry that has some of the three gets just the rest.
// Without the test registerAdapter() would throw on a taken id.
void registerRecordAdapters(store::TypeRegistry& registry) {
    if (!registry.isAdapterRegistered(0)) {
        registry.registerAdapter(IptvPlaylistTypeAdapter{});
    }
    if (!registry.isAdapterRegistered(1)) {
        registry.registerAdapter(IptvPlaylistAdapter{});
    }
    if (!registry.isAdapterRegistered(2)) {
        registry.registerAdapter(ChannelAdapter{});
    }
}

} // namespace oskelu::core
