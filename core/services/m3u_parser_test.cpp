/*
 * Checks M3U parsing from raw bytes to channels, ids and guide address, mostly by running the
 * parser and a slow second implementation on one document and comparing whole results. Both sides
 * must be given the same playlist id, because it goes into the channels and their ids.
 * Hand-written expectations stand beside that comparison, so a mistake made in both
 * implementations can still show. The second implementation borrows the parser's own id function,
 * so fixed hash values pin the id format separately. Later tests bound memory, feed damaged input,
 * read published playlists when a data directory is set, and download from a test server through
 * the coroutine entry point.
 */
#include "core/services/m3u_parser.h"

#include "testing/http_server.h"
#include "testing/peak_memory.h"
#include "testing/run_task.h"

#include <QDir>
#include <malloc.h>
#include <QThreadPool>
#include <QTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include <map>

using namespace oskelu::core;

namespace {

// Default playlist id for parse, and the id handed to referenceParse in most comparisons. The two
// must agree, or the ids and playlist ids of otherwise equal channels would differ.
const QString kPid = QStringLiteral("pl1");

// The explicit view selects the byte overload, so decoding is left to the parser. A string literal
// passed as doc ends at its first NUL, while a QByteArray keeps embedded ones. No channel bound
// applies, since maxChannels stays at -1.
M3uParseResult parse(const QByteArray& doc, const QString& pid = kPid) {
    return M3uParser::parseContent(QByteArrayView(doc), pid);
}

// Keeps the order of the channels, so comparing the list also checks document order.
QStringList titles(const M3uParseResult& r) {
    QStringList out;
    for (const auto& c : r.channels) {
        out << c->title();
    }
    return out;
}

// The document model written straight from its rules on decoded text, slowly and
// plainly: decode everything, split at LF, trim, match attributes with a pattern.
M3uParseResult referenceParse(const QByteArray& bytes, const QString& pid) {
    // Decoding comes before splitting here, whereas the parser splits bytes and decodes only the
    // fields it keeps. Equal results show that cutting at line ends and quotes first does not
    // change how bad bytes are replaced.
    const QString text = decodeUtf8Lossy(bytes);   // the body's decoding
    // QChar::isSpace leaves out U+FEFF, so it is added by hand. Without it a byte-order mark in
    // front of "#EXTM3U" would hide the header.
    auto isWs = [](QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; };
    auto trim = [&](QString s) {
        // The text kept is the half-open range from a to b. For a string of white space only, a
        // runs up to b and the result is empty.
        qsizetype a = 0, b = s.size();
        while (a < b && isWs(s[a])) ++a;
        while (b > a && isWs(s[b - 1])) --b;
        return s.mid(a, b - a);
    };
    // The pattern is not anchored to a word start, so tvg-name also matches inside xtvg-name="N".
    // The equals sign and the quote must follow the name directly, and the value ends at the next
    // quote. No match gives nullopt, while name="" gives an empty string; callers rely on the
    // difference.
    auto attr = [](const QString& line, const QString& name) -> std::optional<QString> {
        const QRegularExpression re(QRegularExpression::escape(name) + QStringLiteral("=\"([^\"]*)\""));
        const auto m = re.match(line);
        if (!m.hasMatch()) return std::nullopt;
        return m.captured(1);
    };
    M3uParseResult r;
    // Holds the joined name|url text of each channel made, so a repeated entry is dropped.
    QSet<QString> seen;
    // Counts the channels per plain id. Dropped duplicates are not counted, so a count above 1
    // means that different entries share a hash.
    QHash<QString, int> idUses;
    // What the latest #EXTINF line said, held until a URL line uses it or drops it.
    struct P { std::optional<QString> name, logo, group, id; std::optional<qint64> number; } pending;
    // Splitting gives at least one line even for an empty document, just as forEachLine calls its
    // function once for empty content.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = trim(lines[i]);
        // Only index 0 can be the header, so a blank first line uses up the chance. The test is a
        // bare prefix match, which lets "#EXTM3Ux" pass. A first line that is no header falls
        // through and is read like the others.
        if (i == 0 && line.startsWith(QLatin1String("#EXTM3U"))) {
            r.guideUrl = attr(line, "url-tvg");
            // The second name is tried only when the first is absent. An empty url-tvg="" has a
            // value and so keeps x-tvg-url from being used.
            if (!r.guideUrl) r.guideUrl = attr(line, "x-tvg-url");
            continue;
        }
        if (line.startsWith(QLatin1String("#EXTINF:"))) {
            // A new #EXTINF line replaces the earlier one completely, even when it has no name
            // itself. The next URL then makes no channel.
            pending = P{};
            pending.name = attr(line, "tvg-name");
            if (!pending.name) {
                // In "#EXTINF:-1,News, Sports" the last comma is at index 15, so the name is
                // "Sports". When the comma ends the trimmed line, the name stays unset rather than
                // empty, and the URL that follows is skipped.
                const qsizetype comma = line.lastIndexOf(QLatin1Char(','));
                if (comma >= 0 && comma != line.size() - 1) pending.name = trim(line.mid(comma + 1));
            }
            pending.logo = attr(line, "tvg-logo");
            pending.group = attr(line, "group-title");
            pending.id = attr(line, "tvg-id");
            if (auto chno = attr(line, "tvg-chno")) {
                // The whole trimmed value must fit, so "12a", "1 2" and a bare "0x" give no
                // number. Only a 0x prefix means hexadecimal; "012" is read in base 10 as 12.
                static const QRegularExpression intRe(QStringLiteral("^[+-]?(0[xX][0-9a-fA-F]+|[0-9]+)$"));
                const QString t = trim(*chno);
                if (intRe.match(t).hasMatch()) {
                    bool ok = false;
                    const bool neg = t.startsWith('-');
                    QString digits = t.mid(t.startsWith('-') || t.startsWith('+') ? 1 : 0);
                    const bool hex = digits.startsWith("0x") || digits.startsWith("0X");
                    // The magnitude is read without its sign into an unsigned type, because the
                    // smallest qint64 has magnitude 2^63, which a signed type cannot hold. ok
                    // turns false when the digits exceed 64 bits.
                    const qulonglong v = (hex ? digits.mid(2) : digits).toULongLong(&ok, hex ? 16 : 10);
                    // Positive values end at 2^63 - 1 and negative ones at magnitude 2^63. For
                    // -9223372036854775808, 0 - v wraps in unsigned arithmetic to 2^63, and the
                    // cast turns that into INT64_MIN.
                    if (ok && v <= (neg ? (1ULL << 63) : (1ULL << 63) - 1)) pending.number = neg ? qint64(0 - v) : qint64(v);
                }
            }
            continue;
        }
        // Blank lines and comments leave pending alone, so option lines may stand between #EXTINF
        // and its URL.
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (pending.name) {
            // The key is the joined text, not the pair: "a|b" with "c" and "a" with "b|c" count as
            // one entry. The parser's sameKey follows the same rule.
            const QString key = *pending.name + '|' + line;
            if (!seen.contains(key)) {
                seen.insert(key);
                const QString id = M3uParser::_stableId(pid, *pending.name, line);
                ++idUses[id];
                // The sort index is the number of channels made so far, so duplicates and skipped
                // URLs leave no gaps.
                r.channels.push_back(std::make_shared<Channel>(id, *pending.name, line, pid, pending.logo,
                                                               pending.group, pending.id, false, pending.number, 0,
                                                               qint64(r.channels.size())));
            }
        }
        // Runs for each URL line, including a duplicate or one without a name. A second URL line
        // in a row therefore cannot inherit the name of the first.
        pending = P{};
    }
    // Entries that would share an id each add the hash of their address and name.
    for (auto& c : r.channels) {
        // This needs the finished counts, since the first holder of an id is known to share it
        // only once another has appeared. The lookup uses the plain id, which setId then replaces.
        // Passing the address as name and the name as address hashes url|name, and right(8) keeps
        // just the hex digits.
        if (idUses[c->id()] > 1) c->setId(c->id() + '_' + M3uParser::_stableId(QString(), c->streamUrl(), c->title()).right(8));
    }
    return r;
}

// Compares the guide address and then the channels pairwise with Channel's own equality. ASSERT_EQ
// guards the indexing below, but it leaves only this helper; a caller that wants to stop must ask
// HasFailure itself.
void expectSame(const M3uParseResult& got, const M3uParseResult& want) {
    EXPECT_EQ(got.guideUrl, want.guideUrl);
    ASSERT_EQ(got.channels.size(), want.channels.size());
    for (size_t i = 0; i < got.channels.size(); ++i) {
        EXPECT_EQ(*got.channels[i], *want.channels[i])
            << "channel " << i << ": " << got.channels[i]->title().toStdString() << " vs "
            << want.channels[i]->title().toStdString();
    }
}

// Gives an empty string both when the variable is unset and when the directory does not exist, so
// callers need a single isEmpty check.
QString dataDir() {
    const QByteArray root = qgetenv("OSKELU_SOURCE_DIR");
    if (root.isEmpty()) return {};
    const QString dir = QDir(QString::fromLocal8Bit(root)).filePath("../shared/data");
    return QDir(dir).exists() ? QDir(dir).canonicalPath() : QString();
}

} // namespace

// ---- The rules, one table ----

struct RuleCase {
    const char* name;
    QByteArray doc;
    // Expected titles in document order. An empty list means no channel at all, while {""} means
    // one channel whose title is empty.
    QStringList titles;
};

// Each document is judged twice: its titles against the table, and the remaining fields against
// the reference. In the case with an unclosed quote, tvg-name="N,T has no second quote, so the
// attribute is absent and the text after the comma, "T", becomes the name. In the CR case the
// document is a single #EXTINF line, so no URL line ever follows it.
TEST(M3uParserRules, Table) {
    const RuleCase cases[] = {
        {"empty document", "", {}},
        {"comma fallback", "#EXTM3U\n#EXTINF:-1,News\nhttp://a/1\n", {"News"}},
        {"tvg-name wins over comma text", "#EXTINF:-1 tvg-name=\"A\",B\nhttp://a/1\n", {"A"}},
        {"ends in comma: no name", "#EXTINF:-1 group-title=\"G\",\nhttp://a/1\n#EXTINF:-1,Next\nhttp://a/2\n", {"Next"}},
        {"last comma, quoted comma in a value", "#EXTINF:-1 group-title=\"News, World\",News\nhttp://a/1\n", {"News"}},
        {"last comma of the text", "#EXTINF:-1,News, Sports\nhttp://a/1\n", {"Sports"}},
        {"fallback trimmed", "#EXTINF:-1,  Spaced \t\nhttp://a/1\n", {"Spaced"}},
        {"duplicate name and url", "#EXTINF:-1,A\nhttp://a/1\n#EXTINF:-1,A\nhttp://a/1\n#EXTINF:-1,B\nhttp://a/2\n", {"A", "B"}},
        {"same url two names", "#EXTINF:-1,A\nhttp://a/1\n#EXTINF:-1,B\nhttp://a/1\n", {"A", "B"}},
        {"url without extinf", "#EXTINF:-1,A\nhttp://a/1\nhttp://a/2\n#EXTINF:-1,B\nhttp://a/3\n", {"A", "B"}},
        {"option lines between", "#EXTINF:-1,A\n#EXTVLCOPT:http-user-agent=x\n#EXTGRP:G\n\nhttp://a/1\n", {"A"}},
        {"no header", "#EXTINF:-1,A\nhttp://a/1", {"A"}},
        {"later EXTM3U is a comment", "#EXTINF:-1,A\n#EXTM3U url-tvg=\"g\"\nhttp://a/1\n", {"A"}},
        {"empty tvg-name is a name", "#EXTINF:-1 tvg-name=\"\",X\nhttp://a/1\n", {""}},
        {"extinf replaces pending", "#EXTINF:-1,A\n#EXTINF:-1 tvg-logo=\"l\",\nhttp://a/1\n", {}},
        {"lowercase extinf is a comment", "#extinf:-1,A\nhttp://a/1\n", {}},
        {"attribute need not start a word", "#EXTINF:-1 xtvg-name=\"N\",T\nhttp://a/1\n", {"N"}},
        {"attribute names are case-sensitive", "#EXTINF:-1 TVG-NAME=\"N\",T\nhttp://a/1\n", {"T"}},
        {"unclosed quote: no attribute", "#EXTINF:-1 tvg-name=\"N,T\nhttp://a/1\n", {"T"}},
        {"single quotes are not quotes", "#EXTINF:-1 tvg-name='N',T\nhttp://a/1\n", {"T"}},
        {"space before =", "#EXTINF:-1 tvg-name =\"N\",T\nhttp://a/1\n", {"T"}},
        {"CR only is not a line end", "#EXTINF:-1,A\rhttp://a/1\r", {}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const M3uParseResult r = parse(c.doc);
        EXPECT_EQ(titles(r), c.titles);
        expectSame(r, referenceParse(c.doc, kPid));
    }
}

// The first entry sets each attribute the parser reads apart from tvg-name, and its URL line is
// indented to show that addresses are trimmed. The second carries only an unreadable number, so
// its optional fields must be nullopt, not empty strings.
TEST(M3uParserRules, FieldsOfAChannel) {
    const QByteArray doc =
        "#EXTM3U\n"
        "#EXTINF:-1 tvg-id=\"bbc1.uk\" tvg-chno=\"12\" tvg-logo=\"http://l/1.png\" group-title=\"UK\",BBC One\n"
        "  http://s/1.m3u8  \n"
        "#EXTINF:-1 tvg-chno=\"12a\",Two\nhttp://s/2\n";
    const M3uParseResult r = parse(doc);
    ASSERT_EQ(r.channels.size(), 2u);
    const Channel& c = *r.channels[0];
    EXPECT_EQ(c, Channel(M3uParser::_stableId(kPid, "BBC One", "http://s/1.m3u8"), "BBC One", "http://s/1.m3u8",
                         kPid, QStringLiteral("http://l/1.png"), QStringLiteral("UK"), QStringLiteral("bbc1.uk"),
                         false, 12, 0, 0));
    EXPECT_EQ(r.channels[1]->number(), std::nullopt);
    EXPECT_EQ(r.channels[1]->group(), std::nullopt);
    EXPECT_EQ(r.channels[1]->logo(), std::nullopt);
    EXPECT_EQ(r.channels[1]->epgChannelId(), std::nullopt);
    EXPECT_EQ(r.channels[1]->sortIndex(), 1);
    EXPECT_EQ(r.guideUrl, std::nullopt);
}

// Covers the signs, the hexadecimal prefix and both ends of the qint64 range. The longest value
// has 20 characters, so these cases all take readInteger's 32-unit stack buffer and not its
// decoding path.
TEST(M3uParserRules, ChannelNumberReading) {
    struct Case { const char* value; std::optional<qint64> number; };
    const Case cases[] = {
        {"12", 12}, {" 12 ", 12}, {"+7", 7}, {"-3", -3}, {"0x1F", 31}, {"-0x1F", -31}, {"012", 12},
        {"12a", std::nullopt}, {"", std::nullopt}, {"0x", std::nullopt}, {"1 2", std::nullopt},
        {"9223372036854775807", INT64_MAX}, {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", INT64_MIN}, {"CH 108", std::nullopt}, {"+-1", std::nullopt},
    };
    for (const Case& c : cases) {
        const QByteArray doc = QByteArray("#EXTINF:-1 tvg-chno=\"") + c.value + "\",A\nhttp://a\n";
        const M3uParseResult r = parse(doc);
        // An unreadable number costs the entry its number only; the channel itself must still be
        // made.
        ASSERT_EQ(r.channels.size(), 1u);
        EXPECT_EQ(r.channels[0]->number(), c.number) << c.value;
    }
}

// When both attributes are present url-tvg wins wherever it stands, because findAttributes fills
// one slot per name and the parser looks at the url-tvg slot first. A leading byte-order mark is
// trimmed as white space before the header test.
TEST(M3uParserRules, GuideUrlOfTheHeader) {
    struct Case { const char* doc; std::optional<QString> guide; };
    const Case cases[] = {
        {"#EXTM3U url-tvg=\"http://g/1.xml\"\n", QStringLiteral("http://g/1.xml")},
        {"#EXTM3U x-tvg-url=\"http://g/2.xml\"\n", QStringLiteral("http://g/2.xml")},
        {"#EXTM3U x-tvg-url=\"b\" url-tvg=\"a\"\n", QStringLiteral("a")},
        {"#EXTM3U url-tvg=\"\" x-tvg-url=\"b\"\n", QString()},   // present but empty stays empty
        {"#EXTM3U\n", std::nullopt},
        {"\xEF\xBB\xBF#EXTM3U url-tvg=\"g\"\r\n", QStringLiteral("g")},
        {"  #EXTM3U url-tvg=\"g\"", QStringLiteral("g")},
        {"\n#EXTM3U url-tvg=\"g\"\n", std::nullopt},            // header only on line 0
        {"#EXTM3Ux url-tvg=\"g\"\n", QStringLiteral("g")},
    };
    for (const Case& c : cases) {
        const M3uParseResult r = parse(c.doc);
        // Qt treats a null QString and an empty one as equal, so QString() in the table matches a
        // guide address that is present but empty. Only nullopt stands for an absent one.
        EXPECT_EQ(r.guideUrl, c.guide) << c.doc;
        if (c.guide) {
            EXPECT_EQ(r.guideUrl->isEmpty(), c.guide->isEmpty());
        }
    }
}

// Lines are split at LF alone, so with CRLF each line still ends in CR until trim removes it. If
// the CR stayed, it would become part of titles and addresses and would change the ids.
TEST(M3uParserRules, CrLfAndBomGiveTheSameChannels) {
    const QByteArray lf = "#EXTM3U url-tvg=\"g\"\n#EXTINF:-1 group-title=\"G\",A\nhttp://a/1\n#EXTINF:-1,B\nhttp://a/2\n";
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");
    const M3uParseResult base = parse(lf);
    // Makes sure the comparisons below are not between empty results.
    ASSERT_EQ(base.channels.size(), 2u);
    expectSame(parse(crlf), base);
    expectSame(parse("\xEF\xBB\xBF" + crlf), base);
}

TEST(M3uParserRules, StableIdGoldens) {
    // FNV-1a-32 over UTF-16 code units, computed independently.
    EXPECT_EQ(M3uParser::_stableId("pl", "BBC One", "http://a/1.m3u8"), "pl_m3u_b3490f0c");
    // With both texts empty only the separator is hashed: 0x811C9DC5 ^ 0x7C is 0x811C9DB9, and
    // multiplying by 16777619 modulo 2^32 gives 0xF90C4A3B.
    EXPECT_EQ(M3uParser::_stableId("pl", "", ""), "pl_m3u_f90c4a3b");
    EXPECT_EQ(M3uParser::_stableId("x", "News", "http://x/y"), "x_m3u_212ccf86");
    EXPECT_EQ(M3uParser::_stableId("pl", QString::fromUtf8("Ⓖ😀"), "u"), "pl_m3u_b0e7d4d1");   // surrogates hashed as units
    // Same entry, two playlists: only the prefix differs; same playlist, every parse: same id.
    const QByteArray doc = "#EXTINF:-1,News\nhttp://x/y\n";
    // The parser writes ids through its own buffer rather than by calling _stableId, so the parsed
    // id is checked against the same fixed value.
    EXPECT_EQ(parse(doc, "x").channels.at(0)->id(), "x_m3u_212ccf86");
    EXPECT_EQ(parse(doc, "other").channels.at(0)->id(), "other_m3u_212ccf86");
}

TEST(M3uParserRules, ParsedIdsMatchTheGoldens) {
    // Ids are what favourites refer to: however the fields are held, their values stay.
    const QString longUrl = "http://l/" + QString(300, 'a');
    // ASCII fields are widened byte by byte and others are decoded, and the hash must come out the
    // same for both. The entries mix the two kinds and add an address of 309 characters.
    const struct {
        const char* name;
        QString url;
        const char* hash;
    } entries[] = {
        {"BBC One", "http://a/1.m3u8", "b3490f0c"},
        {"Télé Info 7", "http://t/7", "50947894"},
        {"テレビ", QString::fromUtf8("rtmp://x/テ"), "b7912fee"},
        {"0", "0", "5e4bb35b"},
        {"Long", longUrl, "c507fd1a"},
    };
    QByteArray doc = "#EXTM3U\n";
    for (const auto& e : entries) {
        doc += QByteArray("#EXTINF:-1,") + e.name + "\n" + e.url.toUtf8() + "\n";
    }
    // An id takes the playlist id's length plus 5 for "_m3u_" and 8 for the digits: 49 characters
    // for the first playlist id and 263 for the second. Both lengths must keep the hash digits
    // unchanged.
    for (const QString& pid : {QStringLiteral("6f1c2a9e-7a0b-4f7e-9a51-0c3d2b1e8f47"), QString(250, 'p')}) {
        const M3uParseResult r = parse(doc, pid);
        ASSERT_EQ(r.channels.size(), std::size(entries));
        for (size_t i = 0; i < std::size(entries); ++i) {
            SCOPED_TRACE(entries[i].name);
            const Channel& c = *r.channels[i];
            EXPECT_EQ(c.id(), pid + "_m3u_" + entries[i].hash);
            // Hashing the fields read back from the channel must give its id again, which ties the
            // stored texts to the bytes that were hashed.
            EXPECT_EQ(c.id(), M3uParser::_stableId(pid, c.title(), c.streamUrl()));
            EXPECT_EQ(c.title(), QString::fromUtf8(entries[i].name));
            EXPECT_EQ(c.streamUrl(), entries[i].url);
            EXPECT_EQ(c.playlistId(), pid);
        }
    }
}

TEST(M3uParserRules, ChannelsChangeIndependently) {
    // Fields of neighbouring channels lie side by side: changing one must leave the next alone.
    const QByteArray doc = "#EXTINF:-1 tvg-logo=\"l1\",A\nu1\n#EXTINF:-1 tvg-logo=\"l2\",B\nu2\n";
    // The document is parsed twice so that the second result can serve as an untouched baseline
    // for the one being changed.
    M3uParseResult r = parse(doc);
    const M3uParseResult fresh = parse(doc);
    ASSERT_EQ(r.channels.size(), 2u);
    Channel& a = *r.channels[0];
    // Texts taken out and changed copy themselves first.
    QString title = a.title();
    title += QString(40, 'z');
    QString url = a.streamUrl();
    url.prepend("x");
    std::optional<QString> logo = a.logo();
    logo->append("-more");
    EXPECT_EQ(title, "A" + QString(40, 'z'));
    EXPECT_EQ(url, "xu1");
    EXPECT_EQ(logo, "l1-more");
    EXPECT_EQ(a.title(), "A");
    EXPECT_EQ(a.streamUrl(), "u1");
    EXPECT_EQ(a.logo(), "l1");
    // Cutting three characters and adding three keeps the id's length, so the checks below cover a
    // replacement of equal size. Title, address and logo must survive it.
    a.setId(a.id().chopped(3) + "000");
    a.setFavorite(true);
    EXPECT_EQ(a.id(), fresh.channels[0]->id().chopped(3) + "000");
    EXPECT_EQ(a.title(), "A");
    EXPECT_EQ(a.streamUrl(), "u1");
    EXPECT_EQ(a.logo(), "l1");
    // Compares the whole neighbouring channel, so a write that ran past the first one's texts
    // would show in whichever field it hit.
    EXPECT_EQ(*r.channels[1], *fresh.channels[1]);
}

TEST(M3uParserRules, WhatAPlaylistCostsStaysNearItsSize) {
    // A channel holds its texts once, in UTF-16, beside a record of fixed size.
    // Entries of a few characters cost the most per byte of document: each still
    // gets an id of 49 characters and a record.
    const struct {
        const char* name;
        int count;
        QByteArray (*entry)(int);
        // Highest allowed ratio of peak memory growth to document size. A minimal entry with
        // six-digit numbers is 23 bytes long, so 13.0 allows about 299 bytes for it, of which the
        // 49-character id alone takes 98 in UTF-16.
        double bound;
    } cases[] = {
        {"minimal entries", 200000,
         [](int i) { return "#EXTINF:," + QByteArray::number(i) + '\n' + QByteArray::number(i) + '\n'; }, 13.0},
        {"published style", 20000,
         [](int i) {
             const QByteArray n = QByteArray::number(i);
             return "#EXTINF:-1 tvg-id=\"ch" + n + ".us\" tvg-name=\"Channel " + n +
                    "\" tvg-logo=\"https://logos.example.net/us/" + n + ".png\" tvg-chno=\"" + n +
                    "\" group-title=\"News\",Channel " + n + "\nhttps://streams.example.net/live/us/" + n +
                    "/index.m3u8\n";
         },
         2.6},
    };
    const QString pid = QStringLiteral("6f1c2a9e-7a0b-4f7e-9a51-0c3d2b1e8f47");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray doc = "#EXTM3U\n";
        for (int i = 0; i < c.count; ++i) doc += c.entry(i);
        size_t channels = 0;
        malloc_trim(0);   // memory freed by earlier cases would hide this one's
        // The document is complete before measuring starts, so its own memory is not part of the
        // growth. The result lives only inside the call; just its channel count is carried out.
        const qint64 growth = testing_support::peakGrowth([&] { channels = parse(doc, pid).channels.size(); });
        EXPECT_EQ(channels, size_t(c.count));
        // A negative growth skips the memory bound, but the channel count above has been checked
        // by then.
        if (growth < 0) continue;
        EXPECT_LT(double(growth) / double(doc.size()), c.bound) << growth << " bytes for " << doc.size();
    }
}

// The bound is tested against countCandidates, before the result vector is reserved. That count is
// taken before duplicates are removed, so repeated entries use up the bound too.
TEST(M3uParserRules, AListOverItsBoundIsRefusedBeforeAnyChannelIsMade) {
    QByteArray doc = "#EXTM3U\n";
    for (int i = 0; i < 300000; ++i) doc += "#EXTINF:," + QByteArray::number(i) + '\n' + QByteArray::number(i) + '\n';
    const QString pid = QStringLiteral("6f1c2a9e-7a0b-4f7e-9a51-0c3d2b1e8f47");
    malloc_trim(0);
    const qint64 growth = testing_support::peakGrowth([&] {
        try {
            M3uParser::parseContent(QByteArrayView(doc), pid, 299999);
            ADD_FAILURE() << "300,000 entries passed a bound of 299,999";
        } catch (const PlaylistTooLargeError& e) {
            EXPECT_EQ(e.limit(), 299999);
        }
    });
    if (growth >= 0) {
        // The limit is 4 MiB. With shared pointers of 16 bytes, reserving the result for 300,000
        // channels would by itself ask for 4.8 million bytes, so the refusal has to come before
        // that step.
        EXPECT_LT(growth, 4 << 20) << "refused only after the channels were made";
    }
    // The bound is inclusive: only a count greater than maxChannels throws, and 300,000 entries
    // pass a bound of 300,000.
    EXPECT_EQ(M3uParser::parseContent(QByteArrayView(doc), pid, 300000).channels.size(), 300000u);
}

// Name and address lengths add up to 4 in both entries but divide differently, so sameKey must
// compare the joined texts unit by unit. Comparing the names alone would make two channels with
// the same id.
TEST(M3uParserRules, KeyIsTheJoinedText) {
    // "a|b" + "c" and "a" + "b|c" join to the same key: one channel, so ids stay unique.
    const QByteArray doc = "#EXTINF:-1,a|b\nc\n#EXTINF:-1,a\nb|c\n";
    const M3uParseResult r = parse(doc);
    ASSERT_EQ(r.channels.size(), 1u);
    expectSame(r, referenceParse(doc, kPid));
}

TEST(M3uParserRules, EntriesSharingAHashKeepTheirIdsInAnyOrder) {
    // "C19208|u19208" and "C49957|u49957" have the same FNV-1a-32. Each gets a
    // suffix from its own address and name, so swapping them (or adding an entry
    // before them) moves no id, and no favourite, to the other channel.
    EXPECT_EQ(M3uParser::_stableId("p", "C19208", "u19208"), "p_m3u_912576a3");
    EXPECT_EQ(M3uParser::_stableId("p", "C49957", "u49957"), "p_m3u_912576a3");
    const QByteArray a = "#EXTINF:-1,C19208\nu19208\n", b = "#EXTINF:-1,C49957\nu49957\n",
                     other = "#EXTINF:-1,News\nhttp://x/news\n";
    // The expected suffix is built by swapping the arguments, which hashes the address before the
    // name. The empty playlist id does not matter, as right(8) keeps only the digits.
    const QString idA = "p_m3u_912576a3_" + M3uParser::_stableId("", "u19208", "C19208").right(8);
    const QString idB = "p_m3u_912576a3_" + M3uParser::_stableId("", "u49957", "C49957").right(8);
    // If the suffixes were equal too, the parser would number the entries, and the ids expected
    // here would not hold.
    ASSERT_NE(idA, idB);
    // The first document repeats an entry after its hash partner, so the key set must walk past a
    // different key with the same hash and still recognise the duplicate. The others reverse the
    // pair and put an unrelated entry before and between.
    for (const QByteArray& doc : {a + b + a, b + a, other + b + other + a}) {
        const M3uParseResult r = parse(doc, "p");
        std::map<QString, QString> ids;
        for (const auto& c : r.channels) ids[c->title()] = c->id();
        EXPECT_EQ(ids["C19208"], idA) << doc.constData();
        EXPECT_EQ(ids["C49957"], idB) << doc.constData();
        // An entry that shares its hash with nobody keeps the plain id.
        if (ids.count("News")) {
            EXPECT_EQ(ids["News"], M3uParser::_stableId("p", "News", "http://x/news"));
        }
        expectSame(r, referenceParse(doc, "p"));
    }
    // Alone, an entry keeps the plain id it always had.
    EXPECT_EQ(parse(a, "p").channels.at(0)->id(), "p_m3u_912576a3");
}

// ---- Bad input ----

TEST(M3uParserBadInput, NotAPlaylist) {
    QByteArray binary(64 * 1024, '\0');
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator rng(7);
    for (char& b : binary) b = char(rng.bounded(256));
    const M3uParseResult r = parse(binary);
    // Random bytes have no result worth writing down by hand, so agreement with the reference is
    // the whole expectation.
    expectSame(r, referenceParse(binary, kPid));
    // A line that does not start with # counts as a URL line. With no #EXTINF before it there is
    // no pending name, and it is dropped.
    EXPECT_TRUE(parse("<html><body>404 Not Found</body></html>").channels.empty());
    EXPECT_TRUE(parse("{\"user_info\":{\"auth\":0}}").channels.empty());
}

TEST(M3uParserBadInput, CutOffMidLine) {
    const QByteArray full = "#EXTM3U\n#EXTINF:-1 tvg-name=\"Alpha\" group-title=\"News\",Alpha\nhttp://a/1\n";
    // Tries each prefix from the empty document to the full one, so cuts fall inside the header,
    // inside an open quote and on either side of the comma.
    for (qsizetype n = 0; n <= full.size(); ++n) {
        const QByteArray cut = full.left(n);
        SCOPED_TRACE(n);
        expectSame(parse(cut), referenceParse(cut, kPid));
    }
    // Cut inside the URL: the partial URL is what the document says.
    EXPECT_EQ(parse(full.left(full.size() - 3)).channels.at(0)->streamUrl(), "http://a");
}

// Puts bad bytes into a group, a title and an address. The title ends in the first two bytes of a
// three-byte character; these match no white-space sequence, so trim leaves them and the space
// before them in place, and decoding replaces them.
TEST(M3uParserBadInput, MalformedUtf8BecomesReplacementCharacters) {
    const QByteArray doc = "#EXTINF:-1 group-title=\"G\xff\",Caf\xc3\xa9 \xe2\x80\n"
                           "http://a/\xed\xa0\x80x\n"
                           "#EXTINF:-1,\xef\xbb\xbfLead\xef\xbb\xbf mid\nhttp://b\n";
    const M3uParseResult r = parse(doc);
    ASSERT_EQ(r.channels.size(), 2u);
    EXPECT_EQ(r.channels[0]->group(), QString::fromUtf8("G\xef\xbf\xbd"));
    EXPECT_TRUE(r.channels[0]->title().startsWith(QString::fromUtf8("Café ")));
    EXPECT_TRUE(r.channels[0]->title().endsWith(QChar(0xFFFD)));
    EXPECT_EQ(r.channels[1]->title(), QString::fromUtf8("Lead\xef\xbb\xbf mid"));   // trimmed at the edges only
    expectSame(r, referenceParse(doc, kPid));
}

// Mixes white space of two and three bytes at both ends of the fields. The name ends in two such
// characters in a row, so trimming must go on after the first one.
TEST(M3uParserBadInput, UnicodeWhiteSpaceIsTrimmed) {
    const QByteArray doc = "\xe3\x80\x80#EXTINF:-1,\xc2\xa0Name\xe2\x80\xa8\xe2\x80\x8a\n\xe1\x9a\x80http://a\xc2\x85\n";
    const M3uParseResult r = parse(doc);
    ASSERT_EQ(r.channels.size(), 1u);
    EXPECT_EQ(r.channels[0]->title(), "Name");
    EXPECT_EQ(r.channels[0]->streamUrl(), "http://a");
    expectSame(r, referenceParse(doc, kPid));
}

TEST(M3uParserBadInput, VeryLongLines) {
    const QByteArray longName(4 * 1024 * 1024, 'n');
    const QByteArray longUrl = "http://a/" + QByteArray(2 * 1024 * 1024, 'u');
    // 100,000 attributes of another name stand before tvg-id, so the search must examine and
    // reject each equals sign without giving up. It looks for a closing quote only once a name has
    // matched.
    QByteArray attrs;
    for (int i = 0; i < 100000; ++i) attrs += "x=\"" + QByteArray::number(i) + "\" ";
    const QByteArray doc = "#EXTINF:-1 " + attrs + "tvg-id=\"late\"," + longName + "\n" + longUrl + "\n"
                           "#EXTINF:-1 tvg-name=\"" + QByteArray(1 << 20, 'q');   // unclosed, to the end
    const M3uParseResult r = parse(doc);
    // The last #EXTINF line has an unclosed tvg-name, no comma and no URL after it, so it adds no
    // second channel.
    ASSERT_EQ(r.channels.size(), 1u);
    EXPECT_EQ(r.channels[0]->title().size(), longName.size());
    EXPECT_EQ(r.channels[0]->streamUrl().size(), longUrl.size());
    EXPECT_EQ(r.channels[0]->epgChannelId(), QStringLiteral("late"));
}

TEST(M3uParserBadInput, ManyEntriesWithoutUrlsReserveNothing) {
    // Only lines that can become channels count toward the reservation.
    QByteArray doc;
    for (int i = 0; i < 200000; ++i) doc += "#EXTINF:-1,x\n";
    const M3uParseResult r = parse(doc);
    EXPECT_TRUE(r.channels.empty());
    // No URL line follows, so countCandidates returns 0 and nothing is reserved. Reserving by
    // #EXTINF lines instead would leave room for 200,000 pointers here.
    EXPECT_EQ(r.channels.capacity(), 0u);
}

TEST(M3uParserBadInput, LargeDocument) {
    // About 30 MB, 150,000 entries with a duplicate every tenth entry.
    QByteArray doc = "#EXTM3U url-tvg=\"http://g\"\n";
    doc.reserve(32 * 1024 * 1024);
    for (int i = 0; i < 150000; ++i) {
        // Index 9 becomes 8, 19 becomes 18 and so on, which makes every tenth entry an exact copy
        // of the one before. Of 150,000 entries, 15,000 are dropped and 135,000 remain.
        const int n = i % 10 == 9 ? i - 1 : i;
        doc += "#EXTINF:-1 tvg-id=\"id" + QByteArray::number(n) + "\" tvg-chno=\"" + QByteArray::number(n) +
               "\" tvg-logo=\"http://logos.example/" + QByteArray::number(n) + ".png\" group-title=\"G" +
               QByteArray::number(n % 50) + "\",Channel " + QByteArray::number(n) +
               "\nhttp://streams.example/live/" + QByteArray::number(n) + "/index.m3u8\n";
    }
    const M3uParseResult r = parse(doc);
    ASSERT_EQ(r.channels.size(), 135000u);
    EXPECT_EQ(r.channels.back()->sortIndex(), 134999);
    // The last entry, 149999, repeats 149998, so the last channel made carries number 149998 and
    // sort index 134999.
    EXPECT_EQ(r.channels.back()->number(), 149998);
    QSet<QString> ids;
    for (const auto& c : r.channels) ids.insert(c->id());
    // As many different ids as channels: entries that happen to share a hash must have been told
    // apart by their suffixes.
    EXPECT_EQ(ids.size(), 135000);
}

// ---- The fast parser and the plain model agree on arbitrary documents ----

TEST(M3uParserDifferential, RandomDocumentsMatchTheModel) {
    // Fragments rather than whole lines, so that random joins produce unclosed quotes, attributes
    // without values and broken characters. LF is listed three times among 37 pieces, to give
    // documents enough lines for entries to be completed.
    const QByteArray pieces[] = {
        "#EXTM3U", " url-tvg=\"g1\"", " x-tvg-url=\"g2\"", "#EXTINF:-1", "#EXTINF:", " tvg-name=\"", " tvg-logo=\"",
        " group-title=\"", " tvg-id=\"", " tvg-chno=\"", "\"", ",", "News", "A", "12", "0x1f", " ", "\t", "\r", "\n",
        "\n", "\n", "\xEF\xBB\xBF", "\xC2\xA0", "\xE2\x80\xA8", "\xFF", "\xE2\x80", "\xC3\xA9", "\xF0\x9F\x98\x80",
        "http://a/", "http://b/", "|", "#EXTGRP:x", "#", "=", "tvg-name=", "\xe3\x80\x80",
    };
    QRandomGenerator rng(20261214);
    for (int iter = 0; iter < 3000; ++iter) {
        QByteArray doc;
        // Between 0 and 79 pieces, so empty documents come up as well.
        const int n = int(rng.bounded(80));
        for (int i = 0; i < n; ++i) doc += pieces[rng.bounded(int(std::size(pieces)))];
        SCOPED_TRACE(doc.toStdString());
        expectSame(parse(doc), referenceParse(doc, kPid));
        // A failed ASSERT inside expectSame ends only that helper. Stopping here reports the first
        // differing document instead of thousands of them.
        if (HasFailure()) return;
    }
}

// ---- Real-world playlists as published ----

TEST(M3uParserRealWorld, PublishedPlaylists) {
    const QString data = dataDir();
    if (data.isEmpty()) GTEST_SKIP() << "shared test data not found at $OSKELU_SOURCE_DIR/../shared/data";

    // Expected facts about one published file. The title and group pointers are null for a file
    // without channels and are read only when channels is above 0.
    struct Expect {
        const char* file;
        size_t channels;
        const char* firstTitle;
        const char* firstGroup;
        std::optional<qint64> firstNumber;
        const char* lastTitle;
    };
    const Expect table[] = {
        {"free-tv-all.m3u8", 2055, "Kanali 7", "Albania", std::nullopt, "Le vite degli altri \xe2\x80\x93 Pluto TV"},
        {"free-tv-brazil.m3u8", 11, "COM Brasil", "Brazil", 1, "TV Cultura"},
        {"free-tv-france.m3u8", 32, "Arte", "France", 7, "RMC Life (ex-Ch\xc3\xa9rie 25)"},
        {"free-tv-germany.m3u8", 35, "Das Erste", "Germany", 1, "NDR International"},
        {"free-tv-india.m3u8", 32, "NDTV India", "India", 1, "Good News Today"},
        {"free-tv-italy.m3u8", 401, "Rai 1", "Italy", 1, "Tv Campania Streaming"},
        {"free-tv-japan.m3u8", 52, "NHK\xe7\xb7\x8f\xe5\x90\x88 (\xe6\x9d\xb1\xe4\xba\xac)", "\xe6\x97\xa5\xe6\x9c\xac / Japan",
         std::nullopt, "TOKYO MX \xe3\x83\x81\xe3\x83\xa3\xe3\x83\xb3\xe3\x83\x8d\xe3\x83\xab"},
        {"free-tv-uk.m3u8", 55, "BBC One", "UK", 1, "BBC World Service"},
        {"free-tv-usa_vod.m3u8", 0, nullptr, nullptr, std::nullopt, nullptr},
    };
    for (const Expect& e : table) {
        SCOPED_TRACE(e.file);
        QFile f(QDir(data).filePath(QStringLiteral("m3u/") + e.file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const M3uParseResult r = parse(bytes, "rw");
        // Must be an ASSERT, because front() and back() below are undefined on an empty vector.
        ASSERT_EQ(r.channels.size(), e.channels);
        // Every header names a long comma-separated list of guides.
        ASSERT_TRUE(r.guideUrl.has_value());
        EXPECT_EQ(r.guideUrl->size(), 6274);
        EXPECT_TRUE(r.guideUrl->startsWith("https://epgshare01.online/epgshare01/epg_ripper_AL1.xml.gz, "));
        if (e.channels > 0) {
            EXPECT_EQ(r.channels.front()->title(), QString::fromUtf8(e.firstTitle));
            EXPECT_EQ(r.channels.front()->group(), QString::fromUtf8(e.firstGroup));
            EXPECT_EQ(r.channels.front()->number(), e.firstNumber);
            EXPECT_EQ(r.channels.back()->title(), QString::fromUtf8(e.lastTitle));
            // The last sort index is one less than the channel count, so dropped duplicates have
            // left no gaps in the numbering.
            EXPECT_EQ(r.channels.back()->sortIndex(), qint64(e.channels - 1));
        }
        // The table checks only the first and last channels; this covers the rest, field by field.
        expectSame(r, referenceParse(bytes, "rw"));
    }
}

// ---- Download ----

namespace {

// Runs the coroutine to its end and returns its result; an error from the download comes out of
// this call as an exception. It uses kPid, so results can be compared directly with those of
// parse.
M3uParseResult download(const QUrl& url, oskelu::core::HttpOptions options = {}) {
    return testing_support::runTask(M3uParser::parse(url.toString(QUrl::FullyEncoded), kPid, std::move(options)));
}

} // namespace

TEST(M3uParserDownload, ParsesTheServedDocument) {
    testing_support::HttpServer server;
    ASSERT_TRUE(server.listen());
    const QByteArray doc = "\xEF\xBB\xBF#EXTM3U url-tvg=\"http://g/e.xml\"\r\n"
                           "#EXTINF:-1 group-title=\"News\",One\r\nhttp://s/1\r\n"
                           "#EXTINF:-1,Caf\xC3\xA9 \xFF\r\nhttp://s/2\r\n";
    // The declared charset is not consulted: the body is UTF-8.
    server.route("/list.m3u", testing_support::ServerResponse::text(doc, "audio/x-mpegurl; charset=iso-8859-1"));
    const M3uParseResult r = download(server.url("/list.m3u"));
    EXPECT_EQ(r.guideUrl, QStringLiteral("http://g/e.xml"));
    EXPECT_EQ(titles(r), (QStringList{"One", QString::fromUtf8("Caf\xC3\xA9 \xEF\xBF\xBD")}));
    // Downloading and parsing in the worker must give the same result as parsing the bytes
    // directly.
    expectSame(r, parse(doc));
    EXPECT_EQ(server.lastRequest().method, "GET");
}

TEST(M3uParserDownload, ChunkedAndEmptyBodies) {
    testing_support::HttpServer server;
    ASSERT_TRUE(server.listen());
    auto chunked = testing_support::ServerResponse::text("#EXTINF:-1,A\nhttp://a\n");
    chunked.chunked = true;
    // Pieces of three bytes cut through "#EXTINF:" and the address. This must not show, because
    // parsing starts only after the client has returned the complete body.
    chunked.chunkSize = 3;
    server.route("/chunked", chunked);
    server.route("/empty", testing_support::ServerResponse::text(""));
    EXPECT_EQ(titles(download(server.url("/chunked"))), QStringList{"A"});
    // An empty body may come as a view without a data pointer. parseContent puts "" in its place,
    // so the line search still gets a valid pointer.
    const M3uParseResult empty = download(server.url("/empty"));
    EXPECT_TRUE(empty.channels.empty());
    EXPECT_EQ(empty.guideUrl, std::nullopt);
}

TEST(M3uParserDownload, FailuresReachTheCaller) {
    testing_support::HttpServer server;
    ASSERT_TRUE(server.listen());
    // The error response carries a valid playlist as its body, so the test would notice if that
    // body were parsed instead of the status being reported.
    server.route("/gone", testing_support::ServerResponse::error(404, "#EXTINF:-1,A\nhttp://a\n"));
    try {
        download(server.url("/gone"));
        FAIL() << "a 404 must fail";
    } catch (const oskelu::core::HttpError& e) {
        EXPECT_EQ(e.status(), 404);
    }

    auto silent = testing_support::ServerResponse::text("#EXTINF:-1,A\nhttp://a\n");
    silent.stallAfterHeaders = std::chrono::milliseconds(-1);
    server.route("/silent", silent);
    oskelu::core::HttpOptions quick;
    // Shortened from the default of 120 seconds so that the test need not wait that long.
    quick.receiveTimeout = std::chrono::milliseconds(300);
    EXPECT_THROW(download(server.url("/silent"), quick), oskelu::core::TimeoutError);

    EXPECT_THROW(download(QUrl("file:///etc/hostname")), oskelu::core::HttpException);
}

TEST(M3uParserDownload, ParsesInAWorkerWhileTheEventLoopRuns) {
    QByteArray doc;
    // 60,000 entries keep the worker busy long enough for the timer below to catch it at work.
    for (int i = 0; i < 60000; ++i) {
        doc += "#EXTINF:-1 tvg-id=\"id" + QByteArray::number(i) + "\" group-title=\"G\",Channel " +
               QByteArray::number(i) + "\nhttp://streams.example/" + QByteArray::number(i) + ".m3u8\n";
    }
    testing_support::HttpServer server;
    ASSERT_TRUE(server.listen());
    server.route("/big.m3u", testing_support::ServerResponse::text(doc));

    // The UI thread keeps turning while the worker parses, and sees it busy.
    int busySeen = 0;
    QTimer poll;
    // An interval of 0 fires on each turn of the event loop, so polling goes on only as long as
    // the loop is not blocked.
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // QtConcurrent::run uses the global thread pool unless told otherwise, so an active thread
        // there is the sign of the parse. The lambda refers to busySeen, which is declared before
        // the timer and so outlives it.
        busySeen += QThreadPool::globalInstance()->activeThreadCount() > 0 ? 1 : 0;
    });
    poll.start();
    const M3uParseResult r = download(server.url("/big.m3u"));
    poll.stop();
    EXPECT_EQ(r.channels.size(), 60000u);
    // Had the parse run on the calling thread, the loop would have stood still meanwhile and the
    // count could have stayed at 0.
    EXPECT_GT(busySeen, 0);
}

// Pins the limits that the description of M3uParser::parse promises to callers who pass no
// options.
TEST(M3uParserDownload, DefaultTimeOuts) {
    const oskelu::core::HttpOptions options;
    EXPECT_EQ(options.connectTimeout, std::chrono::seconds(15));
    EXPECT_EQ(options.receiveTimeout, std::chrono::seconds(120));
}
