/*
 * Checks the record adapters with fixed byte strings, round trips, odd or broken records and an
 * encrypted box that is closed and reopened. The fixture registers the adapters and passes values
 * through encode and decode, so the lookup by stored type id is exercised along with the adapters.
 * In the hex samples a record starts with that id and its field count, followed by index, type
 * byte and value for each field.
 */
#include "core/models/record_adapters.h"

#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/kest.h"
#include "store/kest_aes_cipher.h"
#include "testing/temp_dir.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace oskelu::core;
using oskelu::store::BinaryReader;
using oskelu::store::BinaryWriter;
using oskelu::store::KestImpl;
using oskelu::store::Value;

namespace {

// Each test gets a fresh registry. It is never given a directory, as encoding and decoding open no
// box.
class RecordAdapters : public ::testing::Test {
protected:
    void SetUp() override { registerRecordAdapters(kest); }

    QByteArray encode(const Value& v) {
        BinaryWriter w(&kest);
        w.write(v);
        return w.toBytes();
    }
    Value decode(const QByteArray& bytes) {
        BinaryReader r(bytes, &kest);
        return r.read();
    }

    KestImpl kest;
};

// The spaces only group the digits for reading and are removed first.
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// All optional fields are set and all texts are non-empty ASCII, so this record takes the short
// path in ChannelAdapter::read.
Channel fullChannel() {
    return Channel("p_m3u_0000abcd", "Das Erste", "https://a/b.m3u8", "p", QStringLiteral("https://l/1.png"),
                   QStringLiteral("Germany"), QStringLiteral("DasErste.de"), true, 1, 7, 42);
}

} // namespace

TEST_F(RecordAdapters, StoredIdsAreTypeIdPlus32) {
    // The registry adds 32 to an adapter's own id: 0, 1 and 2 are stored as 20, 21 and 22 in hex,
    // the leading bytes of the samples below.
    ASSERT_NE(kest.findAdapterForTypeId(32), nullptr);
    EXPECT_EQ(kest.findAdapterForTypeId(32)->adapter->typeId(), 0);
    EXPECT_EQ(kest.findAdapterForTypeId(33)->adapter->typeId(), 1);
    EXPECT_EQ(kest.findAdapterForTypeId(34)->adapter->typeId(), 2);
    registerRecordAdapters(kest);   // a second start-up in one process is harmless
    // Registering directly bypasses the check in registerRecordAdapters(), so the taken id throws.
    EXPECT_THROW(kest.registerAdapter(ChannelAdapter{}), oskelu::store::KestError);
}

// A round trip would still pass if writer and reader changed together; fixed bytes catch a change
// of the stored form.
TEST_F(RecordAdapters, ChannelGoldenBytes) {
    const Channel c("p_m3u_1", "One", "http://a", "p", std::nullopt, QStringLiteral("G"), std::nullopt, true, 5, 0,
                    std::nullopt);
    // 0b is the count of 11 fields. A text is type 04, a four-byte length with the low byte first,
    // then its bytes, so 07000000 announces the seven of the id. The double 5.0 is
    // 4014000000000000 in hex, also stored low byte first.
    const QByteArray expected = hex(
        "22 0b"
        "00 04 07000000 705f6d33755f31"   // id "p_m3u_1"
        "01 04 03000000 4f6e65"           // title
        "02 04 08000000 687474703a2f2f61" // stream address
        "03 00"                           // logo: null
        "04 04 01000000 47"               // group
        "05 00"                           // guide id: null
        "06 04 01000000 70"               // playlist id
        "07 03 01"                        // favourite
        "08 01 0000000000001440"          // number 5 as a double
        "09 01 0000000000000000"          // catch-up days 0
        "0a 00");                         // sort index: null
    EXPECT_EQ(encode(Value::of(std::make_shared<Channel>(c))).toHex(' '), expected.toHex(' '));
    EXPECT_EQ(*decode(expected).to<Channel>(), c);
}

TEST_F(RecordAdapters, PlaylistGoldenBytes) {
    const IptvPlaylist p("i", "N", IptvPlaylistType::xtream, "u", QStringLiteral("me"), std::nullopt,
                         QDateTime::fromMSecsSinceEpoch(1704164645678));
    // Field 2 nests a complete typed value: stored id 20, then the single byte of its own adapter.
    // The date-time holds an instant, so these bytes are the same in whatever time zone the test
    // runs.
    const QByteArray expected = hex(
        "21 07"
        "00 04 01000000 69"
        "01 04 01000000 4e"
        "02 20 01"                        // type: stored id 32, xtream
        "03 04 01000000 75"
        "04 04 02000000 6d65"
        "05 00"
        "06 12 00e0b20d82cc7842 00");     // local date-time, milliseconds as a double
    EXPECT_EQ(encode(Value::of(std::make_shared<IptvPlaylist>(p))).toHex(' '), expected.toHex(' '));
    EXPECT_EQ(*decode(expected).to<IptvPlaylist>(), p);
}

TEST_F(RecordAdapters, ChannelRoundTripsWithAndWithoutOptionals) {
    // Between them the cases reach both paths of the reader: the empty and non-ASCII texts need
    // the general one. 1LL << 53 is 9007199254740992, the end of the range in which a double holds
    // every integer exactly, which matters because integers are stored as doubles.
    const Channel cases[] = {
        fullChannel(),
        Channel("id", "", "", "p"),
        Channel("p_9", QString::fromUtf8("Caf\xc3\xa9 \xf0\x9f\x93\xba"), "http://x", "p", QString(), QString(),
                QString(), false, -3, 0, 0),
        Channel("big", "t", "u", "p", std::nullopt, std::nullopt, std::nullopt, false, (1LL << 53), 1, 0),
        // ASCII but for the last packed text
        Channel("p_10", "t", "http://u", "p", QStringLiteral("http://l"), QStringLiteral("G"),
                QString::fromUtf8("\xc3\xa9pg"), true, std::nullopt, 2, 5),
    };
    for (const Channel& c : cases) {
        SCOPED_TRACE(c.id().toStdString());
        // The encoded bytes are a temporary that is gone after this statement, so the channel must
        // own its texts by then.
        const auto back = decode(encode(Value::of(std::make_shared<Channel>(c)))).to<Channel>();
        EXPECT_EQ(*back, c);
        EXPECT_EQ(back->logo().has_value(), c.logo().has_value());   // "" stays apart from none
    }
}

TEST_F(RecordAdapters, ManyChannelsRoundTripAndStayIndependent) {
    // A box reads channels one after another; records and fields read later must not
    // alias earlier ones, whichever playlist each belongs to.
    std::vector<Channel> written;
    for (int i = 0; i < 300; ++i) {
        // Every seventh channel belongs to the other playlist, so the maker shared by successive
        // reads has to switch back and forth.
        const QString pid = i % 7 == 0 ? QStringLiteral("other") : QStringLiteral("6f1c2a9e-7a0b-4f7e-9a51-0c3d2b1e8f47");
        // The remainders mix the optional fields. Channel 5 has a logo and no guide id and takes
        // the short path; channel 6 has no logo and an empty guide id, which is present but not
        // held as ASCII, and takes the general one.
        written.emplace_back(pid + "_m3u_" + QString::number(i, 16), "Channel " + QString::number(i),
                             "http://s/" + QString::number(i), pid,
                             i % 2 ? std::optional<QString>("http://l/" + QString::number(i)) : std::nullopt,
                             QStringLiteral("News"), i % 5 ? std::optional<QString>(QString()) : std::nullopt,
                             i % 3 == 0, i, i % 4, i);
    }
    // All channels stay alive together, so storage shared by mistake would show up in the
    // comparison at the end.
    std::vector<std::shared_ptr<Channel>> read;
    for (const Channel& c : written) {
        read.push_back(decode(encode(Value::of(std::make_shared<Channel>(c)))).to<Channel>());
    }
    QString title = read[10]->title();
    title.append(" changed");   // a text taken out and changed copies itself first
    EXPECT_EQ(read[10]->title(), written[10].title());
    // Replacing the id must leave the title of the same record intact.
    read[10]->setId("changed");
    read[10]->setFavorite(!read[10]->isFavorite());
    EXPECT_EQ(read[10]->title(), written[10].title());
    // Frees one record in the middle; those read before and after it must still be whole.
    read[10].reset();
    for (size_t i = 0; i < written.size(); ++i) {
        if (i != 10) {
            ASSERT_EQ(*read[i], written[i]) << i;
        }
    }
}

TEST_F(RecordAdapters, PlaylistRoundTripsBothTypes) {
    for (IptvPlaylistType type : {IptvPlaylistType::m3u, IptvPlaylistType::xtream}) {
        // One millisecond before the epoch tests the rounding: it travels as -1000 microseconds
        // with remainder 0 and must come back as -1, not -2.
        const IptvPlaylist p("4b7e", "Home", type, "http://h:8080", QStringLiteral("u"), QStringLiteral("p w"),
                             QDateTime::fromMSecsSinceEpoch(-1));
        const auto back = decode(encode(Value::of(std::make_shared<IptvPlaylist>(p)))).to<IptvPlaylist>();
        EXPECT_EQ(*back, p);
        // Checked separately because QDateTime equality compares instants and would accept the
        // same moment in UTC.
        EXPECT_EQ(back->lastUpdated.timeSpec(), Qt::LocalTime);
    }
}

TEST_F(RecordAdapters, PlaylistWithoutLastUpdatedGetsTheTimeOfReading) {
    // The count is 4, for fields 0 to 3 only; user name, password and time are missing.
    const QByteArray bytes = hex("21 04 00 04 01000000 69 01 04 01000000 4e 02 20 00 03 04 01000000 75");
    const QDateTime before = QDateTime::currentDateTime();
    const auto p = decode(bytes).to<IptvPlaylist>();
    // The time of reading is not known exactly, so it is bracketed by the clock before and after.
    EXPECT_GE(p->lastUpdated, before);
    EXPECT_LE(p->lastUpdated, QDateTime::currentDateTime());
    EXPECT_EQ(p->type, IptvPlaylistType::m3u);
    EXPECT_EQ(p->username, std::nullopt);
}

TEST_F(RecordAdapters, UnknownTypeByteReadsAsM3u) {
    for (int byte : {0, 2, 7, 255}) {
        // 20 is the stored id of the playlist type, followed by its one payload byte.
        const QByteArray b = QByteArray("\x20", 1) + char(byte);
        EXPECT_EQ(*decode(b).to<IptvPlaylistType>(), IptvPlaylistType::m3u) << byte;
    }
    EXPECT_EQ(*decode(hex("20 01")).to<IptvPlaylistType>(), IptvPlaylistType::xtream);
}

TEST_F(RecordAdapters, ExtraAndRepeatedFieldIndexes) {
    // Index 11 (unknown) is read and ignored; a repeated index: the later one wins, a
    // later null or a later value of another kind included.
    const QByteArray bytes = hex(
        "22 10"
        "00 04 01000000 61  01 04 01000000 62  02 04 01000000 63  06 04 01000000 70"
        "07 03 00  09 01 0000000000000000"
        "0b 04 03000000 787878"
        "01 04 01000000 42"
        "03 04 01000000 6c  03 00"
        "0a 04 01000000 78  0a 01 0000000000001c40"   // a sort index first as text, then 7
        "04 00 05 00 08 00"
        "ff 0a 02000000 01 0000000000000000 00");   // a list under index 255
    // The count 10 is hexadecimal: 16 pairs, with repeats and unknown indexes included. The list
    // at the end holds an integer and a null, and has to be read through although nothing keeps
    // it.
    const auto c = decode(bytes).to<Channel>();
    EXPECT_EQ(c->title(), "B");
    EXPECT_EQ(c->id(), "a");
    EXPECT_EQ(c->logo(), std::nullopt);
    // The later integer must replace the kind as well as the value, or optInteger() would throw
    // over the earlier text.
    EXPECT_EQ(c->sortIndex(), 7);
}

TEST_F(RecordAdapters, MissingOrIllTypedRequiredFieldsFail) {
    struct Case { const char* name; const char* bytes; };
    // Each count matches the pairs that follow, so the bytes never run out and the failure comes
    // from the field check. In the case with two titles the valid text does not rescue the record,
    // since the later integer has replaced it.
    const Case cases[] = {
        {"channel without catch-up days", "22 05 00 04 01000000 61 01 04 01000000 62 02 04 01000000 63 06 04 01000000 70 07 03 00"},
        {"channel without favourite", "22 05 00 04 01000000 61 01 04 01000000 62 02 04 01000000 63 06 04 01000000 70 09 01 0000000000000000"},
        {"channel title null", "22 06 00 04 01000000 61 01 00 02 04 01000000 63 06 04 01000000 70 07 03 00 09 01 0000000000000000"},
        {"channel days as real", "22 06 00 04 01000000 61 01 04 01000000 62 02 04 01000000 63 06 04 01000000 70 07 03 00 09 02 0000000000000000"},
        {"channel title text, then integer", "22 07 00 04 01000000 61 01 04 01000000 62 02 04 01000000 63 06 04 01000000 70 07 03 00 09 01 0000000000000000 01 01 0000000000000000"},
        {"channel logo not text", "22 07 00 04 01000000 61 01 04 01000000 62 02 04 01000000 63 06 04 01000000 70 07 03 00 09 01 0000000000000000 03 03 01"},
        {"playlist without type", "21 03 00 04 01000000 69 01 04 01000000 4e 03 04 01000000 75"},
        {"playlist type as text", "21 04 00 04 01000000 69 01 04 01000000 4e 02 04 01000000 78 03 04 01000000 75"},
        {"playlist date as integer", "21 05 00 04 01000000 69 01 04 01000000 4e 02 20 00 03 04 01000000 75 06 01 0000000000000000"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(decode(hex(c.bytes)), oskelu::store::TypeError) << c.name;
    }
}

TEST_F(RecordAdapters, TooFewBytesIsARangeError) {
    const QByteArray full = encode(Value::of(std::make_shared<Channel>(fullChannel())));
    // The cuts fall after the type id, after the field count, after the first index, and inside
    // the id text, where 12 of its 14 bytes are left.
    for (qsizetype n : {1, 2, 3, 20}) {
        EXPECT_THROW(decode(full.left(n)), oskelu::store::RangeError) << n;
    }
}

TEST(RecordBoxes, ChannelsAndPlaylistsSurviveReopeningAnEncryptedBox) {
    // Declared first and so destroyed last, after both registries that work in this directory.
    testing_support::TempDir dir;
    const QByteArray key(32, '\x5a');
    const Channel channel = fullChannel();
    const IptvPlaylist playlist("p", "Mine", IptvPlaylistType::m3u, "http://list",
                                std::nullopt, std::nullopt, QDateTime::fromMSecsSinceEpoch(1'700'000'000'000));
    {
        // This registry closes its boxes and ends with the block, so the second one has to get the
        // records from disk.
        KestImpl kest;
        kest.init(dir.path());
        registerRecordAdapters(kest);
        auto channels = kest.openBoxNow<Channel>("channels", std::make_shared<oskelu::store::KestAesCipher>(key));
        // Opened without a cipher, so the test covers a plain box beside the encrypted one.
        auto playlists = kest.openBoxNow<IptvPlaylist>("playlists");
        auto stored = std::make_shared<Channel>(channel);
        channels->putAllNow({{channel.id(), stored}});
        playlists->putAllNow({{playlist.id, std::make_shared<IptvPlaylist>(playlist)}});
        // The box takes the very object it was given, and that object learns where it belongs.
        EXPECT_TRUE(stored->isInBox());
        EXPECT_FALSE(Channel(*stored).isInBox());   // a copy belongs to no box
        channels->closeNow();
        playlists->closeNow();
    }
    KestImpl kest;
    kest.init(dir.path());
    // Has to come before the boxes are opened, because opening a box decodes its records and needs
    // the adapters.
    registerRecordAdapters(kest);
    // Must be the same key as at the first opening.
    auto channels = kest.openBoxNow<Channel>("channels", std::make_shared<oskelu::store::KestAesCipher>(key));
    auto playlists = kest.openBoxNow<IptvPlaylist>("playlists");
    const auto c = channels->get(channel.id());
    ASSERT_TRUE(c.has_value());
    // The first star opens the optional, the second the shared pointer inside it.
    EXPECT_EQ(**c, channel);
    EXPECT_EQ(*playlists->get("p").value(), playlist);
    channels->closeNow();
    playlists->closeNow();
}
