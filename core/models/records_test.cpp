/*
 * Pins how the guide, film, series, channel, playlist and user records behave: the JSON they write
 * and read back, the texts they hold, and the results at the edges of their ranges. Most cases run
 * a table of inputs through one call, or write a record with toJson, read it with fromJson and
 * compare by equality. Address stripping is checked twice, directly and through the records that
 * write a stream address. One case measures the process's resident memory, so it depends on how
 * the binary was built and on Linux status figures; the others need nothing outside the process.
 */
#include "core/models/app_user.h"
#include "core/models/channel.h"
#include "core/models/epg_program.h"
#include "core/models/iptv_playlist.h"
#include "core/models/series_item.h"
#include "core/models/strip_credentials.h"
#include "core/models/vod_item.h"

#include <gtest/gtest.h>

#include <memory>

#include "testing/peak_memory.h"

using namespace oskelu::core;

namespace {

QDateTime at(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

// Fills in a fixed channel id and title and no description, so two programmes made for the same
// times are equal until a test changes their texts. Nothing checks that the end follows the start;
// the zero-length cases rely on that.
EpgProgram programme(qint64 startMs, qint64 endMs) {
    return EpgProgram{"ch", "News", std::nullopt, at(startMs), at(endMs)};
}

} // namespace

TEST(EpgProgramTest, ProgressAndLiveAtTheBoundaries) {
    // A whole number of seconds, so the odd milliseconds in the cases come only from the offsets
    // added to it.
    const qint64 s = 1'700'000'000'000;
    const EpgProgram p = programme(s, s + 3'600'000);
    struct Case { qint64 now; double progress; bool live; };
    // Progress is elapsed whole seconds over total whole seconds, held between 0 and 1. An offset
    // of 900,999 ms counts as 900 s of 3600 s, which is 0.25. Live excludes both ends, so the
    // start already has progress 0.0 but is not yet live.
    const Case cases[] = {
        {s - 1, 0.0, false},
        {s, 0.0, false},               // exactly the start
        {s + 1'800'000, 0.5, true},
        {s + 900'999, 900.0 / 3600.0, true},   // whole seconds only
        {s + 3'600'000, 1.0, false},   // exactly the end
        {s + 3'600'001, 1.0, false},
    };
    for (const Case& c : cases) {
        // Prints the offset from the start, such as 900999, which says more in a failure than the
        // full epoch value.
        SCOPED_TRACE(c.now - s);
        EXPECT_DOUBLE_EQ(p.progress(at(c.now)), c.progress);
        EXPECT_EQ(p.isLive(at(c.now)), c.live);
    }
}

TEST(EpgProgramTest, ProgressOfAnEmptyOrSubSecondProgrammeIsZeroNotNaN) {
    const qint64 s = 1'700'000'000'000;
    // With no length the division would be 0 by 0. A NaN result equals nothing, not even itself,
    // so this comparison would catch it.
    EXPECT_EQ(programme(s, s).progress(at(s)), 0.0);
    // 999 ms is zero whole seconds, so a total shorter than a second must take the same path as an
    // empty programme.
    EXPECT_EQ(programme(s, s + 999).progress(at(s + 500)), 0.0);
    // Here the total is one whole second and the elapsed 999 ms round down to 0, giving 0 / 1.
    EXPECT_EQ(programme(s, s + 1000).progress(at(s + 999)), 0.0);
}

TEST(EpgProgramTest, DurationText) {
    const qint64 s = 1'700'000'000'000;
    struct Case { qint64 ms; const char* text; };
    // Minutes are cut, not rounded: 59 min 59.999 s is one millisecond short of an hour and still
    // reads 59min. From an hour up the minutes are kept even when they are zero.
    const Case cases[] = {
        {45 * 60'000, "45min"},
        {65 * 60'000, "1h 5min"},
        {120 * 60'000, "2h 0min"},
        {59 * 60'000 + 59'999, "59min"},
        {0, "0min"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(programme(s, s + c.ms).duration(), QString::fromUtf8(c.text));
    }
}

TEST(EpgProgramTest, JsonFormKeysAndRoundTrip) {
    // The 123 ms in the start shows that the JSON form keeps milliseconds and does not round to
    // seconds.
    EpgProgram p{"bbc1.uk", "Tagesschau ü", QStringLiteral("Nachrichten"), at(1'700'000'000'123),
                 at(1'700'000'900'000)};
    const Json j = p.toJson();
    // Comparing the dumped text pins the order of the keys and the unescaped ü as well as the
    // values, so reordering the writes would fail here.
    EXPECT_EQ(j.dump(),
              R"({"c":"bbc1.uk","t":"Tagesschau ü","d":"Nachrichten","s":1700000000123,"e":1700000900000})");
    EXPECT_EQ(EpgProgram::fromJson(j), p);
    // QDateTime compares instants whatever their time spec, so a start read back as UTC could
    // still pass an equality check. The spec needs a check of its own.
    EXPECT_EQ(EpgProgram::fromJson(j).start.timeSpec(), Qt::LocalTime);

    // An absent description leaves the key out, where the film and series records write null for a
    // missing optional.
    p.setDescription(std::nullopt);
    EXPECT_FALSE(p.toJson().contains("d"));
    EXPECT_EQ(EpgProgram::fromJson(p.toJson()), p);
}

TEST(EpgProgramTest, TextsKeepWhatWasSetWhateverTheOtherHolds) {
    // Title and description share one block: setting one must not disturb the other.
    struct Case { const char* name; QString title; std::optional<QString> description; };
    // Each row pairs a title with a description that is present, empty or absent. An empty
    // description must stay distinct from none, and the non-Latin row has characters of two, three
    // and four UTF-8 bytes.
    const Case cases[] = {
        {"plain", "News", QStringLiteral("Today")},
        {"no description", "News", std::nullopt},
        {"empty description", "News", QString("")},
        {"empty title", "", QStringLiteral("Only a description")},
        {"both empty", "", QString("")},
        {"non-Latin", QString::fromUtf8("\xd0\x9d\xd0\xbe\xd0\xb2\xd0\xbe\xd1\x81\xd1\x82\xd0\xb8 \xe6\x96\xb0\xe8\x81\x9e"),
         QString::fromUtf8("\xf0\x9f\x93\xba \xc3\xa4\xc3\xb6\xc3\xbc \xd8\xa7\xd9\x84\xd8\xa3\xd8\xae\xd8\xa8\xd8\xa7\xd8\xb1")},
        {"very long", QString(5000, QChar(0x00e9)), QString(100000, QLatin1Char('d'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EpgProgram made{"ch", c.title, c.description, at(0), at(1000)};
        EXPECT_EQ(made.title(), c.title);
        // A null QString compares equal to an empty one, so the line above cannot tell them apart
        // for the empty title.
        EXPECT_FALSE(made.title().isNull());
        EXPECT_EQ(made.description(), c.description);
        EXPECT_EQ(made.hasDescription(), c.description.has_value());

        // The second way to the same record: begin with other texts, then set the description
        // before the title. Channel and times match those of made, so the equality below can fail
        // only over the texts.
        EpgProgram set = programme(0, 1000);
        set.setDescription(c.description);
        set.setTitle(c.title);
        EXPECT_EQ(set.title(), c.title);
        EXPECT_EQ(set.description(), c.description);
        EXPECT_EQ(set, made);

        // Replacing the title by one of another length, 5 characters for 5000 in the last row,
        // must leave the description as it was.
        set.setTitle("Other");
        EXPECT_EQ(set.description(), c.description);
        set.setDescription(std::nullopt);
        EXPECT_EQ(set.title(), "Other");
        EXPECT_FALSE(set.description());
        EXPECT_EQ(EpgProgram::fromJson(made.toJson()), made);
    }
}

TEST(EpgProgramTest, TextsInSharedBlocksReadBackWholeAcrossBlocksAndOutliveThem) {
    // Titles enough to fill two blocks and start a third; then texts of every
    // size up to the largest, some past the size that gets a block of its own.
    std::vector<std::pair<std::string, std::optional<std::string>>> texts;
    // The count reckons 64 bytes to a title, 63 of them text. The letter changes with the index,
    // so a programme that read its neighbour's text would show it.
    for (int i = 0; i < 2 * EpgTextBlocks::kBlockBytes / 64 + 1; ++i)
        texts.emplace_back(std::string(63, char('a' + i % 26)), std::nullopt);
    for (int i = 0; i < 3000; ++i) {
        // 7919 and 20000 share no factor, so the 3000 sizes are all different yet the same on each
        // run: index 1 gives 7919, index 2 gives 15838, index 4 gives 31676 - 20000 = 11676.
        // Indexes divisible by 3 get no description.
        const size_t size = size_t(i * 7919) % 20000;
        std::optional<std::string> description;
        if (i % 3 != 0) description = std::string(size, char('A' + i % 26));
        // The appended é takes two bytes, so byte length and character count differ, and even
        // index 0, with no digits before it, has a title.
        texts.emplace_back(std::string(size_t(i % 40), char('0' + i % 10)) + "\xc3\xa9", std::move(description));
    }
    // Two empty titles in a row, the first without a description and the second with an empty one,
    // which hasDescription must tell apart.
    texts.emplace_back("", std::nullopt);
    texts.emplace_back("", std::string());
    texts.emplace_back(std::string(size_t(EpgTextBlocks::kBlockBytes / 8), 'x'), std::string(16 * 1024, 'y'));

    std::vector<EpgProgram> programmes;
    {
        // The blocks object goes at the end of this scope, before anything is read, so the
        // programmes themselves must keep the shared bytes alive.
        EpgTextBlocks blocks;
        for (const auto& [title, description] : texts) {
            // No capacity is reserved, so the vector moves its programmes as it grows and their
            // texts must survive that. The reference holds only until the next emplace_back.
            EpgProgram& p = programmes.emplace_back(programme(0, 1000));
            p.setTexts(blocks, title, description ? std::optional<std::string_view>(*description) : std::nullopt);
        }
    }
    ASSERT_EQ(programmes.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        const EpgProgram& p = programmes[i];
        EXPECT_EQ(p.titleUtf8(), texts[i].first);
        EXPECT_EQ(p.title(), QString::fromStdString(texts[i].first));
        EXPECT_EQ(p.descriptionUtf8(), texts[i].second);
        EXPECT_EQ(p.hasDescription(), texts[i].second.has_value());
    }

    // One programme's texts change alone; a copy keeps the old ones after the rest are gone.
    const EpgProgram copy = programmes[5];
    // Programme 4 sits between 3 and 5 in the order the texts were added, so a write in place that
    // ran over would show in a neighbour.
    programmes[4].setTitle(QStringLiteral("Changed"));
    programmes[4].setDescription(QStringLiteral("Longer than the sixty-three bytes it had before it changed"));
    EXPECT_EQ(programmes[3].titleUtf8(), texts[3].first);
    EXPECT_EQ(programmes[5].titleUtf8(), texts[5].first);
    EXPECT_EQ(programmes[4].title(), "Changed");
    // Destroys the programmes, leaving the copy as the one holder of its texts.
    programmes.clear();
    EXPECT_EQ(copy.titleUtf8(), texts[5].first);
    EXPECT_EQ(EpgProgram::fromJson(copy.toJson()), copy);
}

// A guide let go hands its texts, most of its memory, straight back to the system, even
// where small allocations made meanwhile and kept sit between them: in a heap those would
// keep the pages until a trim, which holds the heap's lock while other threads wait.
TEST(EpgProgramTest, TextsInBlocksGoBackToTheSystemWithTheirProgrammes) {
    if (!testing_support::kPeakGrowthMeasured) GTEST_SKIP() << "a sanitizer's heap is no measure";
    const std::string description(400, 'd');
    std::vector<std::unique_ptr<char[]>> kept;
    std::vector<EpgProgram> programmes;
    // Reserved before the first reading, so that growing the vector does not leave freed arrays in
    // the figures.
    programmes.reserve(200'000);
    const qint64 start = testing_support::statusBytes("VmRSS:");
    {
        EpgTextBlocks blocks;
        for (int i = 0; i < 200'000; ++i) {
            programmes.emplace_back().setTexts(blocks, "Title", description);
            // Keeps 3125 small allocations, one for every 64 programmes, spread through the run
            // and alive until the test ends.
            if (i % 64 == 0) kept.push_back(std::make_unique<char[]>(48));
        }
    }
    const qint64 made = testing_support::statusBytes("VmRSS:") - start;
    // The descriptions alone come to 200,000 x 400 = 80,000,000 bytes, above the 67,108,864 asked
    // for here. Without this floor a reading that hardly moved would make the ratio below
    // meaningless.
    ASSERT_GT(made, 64 << 20);
    // Swapping with an empty vector also frees the array, which clear() would keep at full
    // capacity.
    std::vector<EpgProgram>().swap(programmes);
    const qint64 left = testing_support::statusBytes("VmRSS:") - start;
    EXPECT_LT(left, made / 8) << made << " bytes made, " << left << " still held";
}

TEST(EpgProgramTest, StartBefore1970IsNegativeMilliseconds) {
    const EpgProgram p = programme(-1, 1000);
    EXPECT_EQ(p.toJson()["s"].get<qint64>(), -1);
    // One millisecond before the start of 1969 in UTC, -31,536,000,001. The odd millisecond would
    // expose rounding on the negative side.
    const EpgProgram q = programme(-86'400'000LL * 365 - 1, 0);
    EXPECT_EQ(EpgProgram::fromJson(q.toJson()).start, q.start);
}

TEST(EpgProgramTest, WrongJsonTypesFail) {
    const char* bad[] = {
        R"({"t":"x","s":1,"e":2})",                  // "c" missing
        R"({"c":1,"t":"x","s":1,"e":2})",            // "c" not text
        R"({"c":"a","t":"x","d":5,"s":1,"e":2})",    // "d" not text
        R"({"c":"a","t":"x","s":1.5,"e":2})",        // "s" real
        R"({"c":"a","t":"x","s":"1","e":2})",        // "s" text
        R"({"c":"a","t":"x","s":1})",                // "e" missing
        R"([1,2])",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        // Each text is valid JSON, so parsing succeeds and the exception has to come from
        // fromJson. Another exception type would fail the check.
        EXPECT_THROW(EpgProgram::fromJson(Json::parse(text)), RecordTypeError);
    }
}

TEST(VodItemTest, JsonWritesEveryKeyAndStripsCredentials) {
    VodItem v{"p1_vod_42", "Film", std::nullopt, QStringLiteral("Action"),
              "http://host:8080/movie/alice/s3cret/42.mkv", std::nullopt, "p1"};
    const Json j = v.toJson();
    EXPECT_EQ(j.dump(),
              R"({"id":"p1_vod_42","name":"Film","cover":null,"category":"Action",)"
              R"("streamUrl":"http://host:8080/movie/42.mkv","rating":null,"playlistId":"p1"})");
    VodItem back = VodItem::fromJson(j);
    EXPECT_EQ(back.streamUrl, "http://host:8080/movie/42.mkv");
    // The address is the one field that does not survive the trip; with the original put back the
    // records must be equal.
    back.streamUrl = v.streamUrl;
    EXPECT_EQ(back, v);
}

TEST(VodItemTest, AddressWithoutCredentialsIsWrittenUnchanged) {
    VodItem v{"i", "n", {}, {}, "http://cdn.example/films/42.mp4?token=a/b", {}, "p"};
    // No segment of this path is live, movie or series, so the address stays whole, query
    // included.
    EXPECT_EQ(v.toJson()["streamUrl"], "http://cdn.example/films/42.mp4?token=a/b");
}

TEST(VodItemTest, WrongJsonTypesFail) {
    EXPECT_THROW(VodItem::fromJson(Json::parse(
                     R"({"id":"a","name":"b","cover":3,"category":null,"streamUrl":"u","rating":null,"playlistId":"p"})")),
                 RecordTypeError);
    // A null is accepted only where the field is optional; the address is required.
    EXPECT_THROW(VodItem::fromJson(Json::parse(R"({"id":"a","name":"b","streamUrl":null,"playlistId":"p"})")),
                 RecordTypeError);
    // Optionals may be absent as well as null.
    EXPECT_EQ(VodItem::fromJson(Json::parse(R"({"id":"a","name":"b","streamUrl":"u","playlistId":"p"})")).cover,
              std::nullopt);
}

TEST(SeriesTest, SeriesItemJsonRoundTrip) {
    const SeriesItem s{"77", "Show", QStringLiteral("http://img/x.png"), std::nullopt, "p1"};
    EXPECT_EQ(s.toJson().dump(),
              R"({"id":"77","name":"Show","cover":"http://img/x.png","category":null,"playlistId":"p1"})");
    EXPECT_EQ(SeriesItem::fromJson(s.toJson()), s);
}

TEST(SeriesTest, EpisodeJsonStripsCredentialsAndNeedsIntegers) {
    // The user name and password are percent-encoded. %2F is not a slash, so the password still
    // counts as one segment.
    const SeriesEpisode e{"9001", "Pilot", 1, 2, "http://h/series/u%20x/p%2Fw/9001.mkv"};
    const Json j = e.toJson();
    EXPECT_EQ(j.dump(), R"({"id":"9001","title":"Pilot","season":1,"episode":2,"streamUrl":"http://h/series/9001.mkv"})");
    const SeriesEpisode back = SeriesEpisode::fromJson(j);
    EXPECT_EQ(back.season, 1);
    EXPECT_EQ(back.episode, 2);

    // 1.0 is a real number in JSON although its value is whole, and the reader does not convert
    // it.
    EXPECT_THROW(SeriesEpisode::fromJson(Json::parse(
                     R"({"id":"1","title":"t","season":1.0,"episode":2,"streamUrl":"u"})")),
                 RecordTypeError);
    EXPECT_THROW(SeriesEpisode::fromJson(Json::parse(R"({"id":"1","title":"t","season":1,"streamUrl":"u"})")),
                 RecordTypeError);
}

TEST(StreamCredentialsTest, StripsTheTwoSegmentsAfterTheLastKindSegment) {
    struct Case { const char* in; const char* out; };
    // In the third row both live and series could start the match. The greedy group takes the last
    // one that still has three segments after it, so x stays. In the fourth the query has no slash
    // and travels with the file name.
    const Case cases[] = {
        {"http://h:80/live/user/pass/123.ts", "http://h:80/live/123.ts"},
        {"http://h/movie/u/p/9.mkv", "http://h/movie/9.mkv"},
        {"http://h/live/x/series/u/p/5.mp4", "http://h/live/x/series/5.mp4"},
        {"http://h/live/u/p/5.ts?token=1", "http://h/live/5.ts?token=1"},
        {"http://h/live/u/p/a/5.ts", "http://h/live/u/p/a/5.ts"},      // four segments after
        {"http://h/live/u/5.ts", "http://h/live/u/5.ts"},              // two segments after
        {"http://h/Live/u/p/5.ts", "http://h/Live/u/p/5.ts"},          // case-sensitive
        {"http://h/delive/u/p/5.ts", "http://h/delive/u/p/5.ts"},      // whole segment only
        {"http://h/live/u/p/5.ts?x=a/b", "http://h/live/u/p/5.ts?x=a/b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stripCredentials(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(RecordsTest, ConstructorDefaults) {
    const Channel c("p_m3u_00000001", "One", "http://s/1", "p");
    EXPECT_FALSE(c.logo() || c.group() || c.epgChannelId() || c.number() || c.sortIndex());
    EXPECT_FALSE(c.isFavorite());
    EXPECT_EQ(c.archiveDays(), 0);

    // The constructor stamps the current time, so the test brackets it between two readings
    // instead of expecting one value.
    const QDateTime before = QDateTime::currentDateTime();
    const IptvPlaylist p("id", "Name", IptvPlaylistType::m3u, "http://x/list.m3u");
    EXPECT_GE(p.lastUpdated, before);
    EXPECT_LE(p.lastUpdated, QDateTime::currentDateTime());
    EXPECT_EQ(iptvPlaylistTypeName(IptvPlaylistType::xtream), "xtream");
    EXPECT_EQ(iptvPlaylistTypeName(IptvPlaylistType::m3u), "m3u");

    const AppUser u{"uid", "a@b.c", false};
    EXPECT_TRUE(u.copyWith(true).emailVerified);
    EXPECT_EQ(u.copyWith(true).email, "a@b.c");
}
