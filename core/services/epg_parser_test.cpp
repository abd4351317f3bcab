#include "core/services/epg_parser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstdio>
#include <ctime>

#include "core/services/http_client.h"
#include "testing/http_server.h"
#include "testing/peak_memory.h"
#include "testing/zone_guard.h"

using namespace oskelu::core;

namespace {

class EpgParserTest : public ::testing::Test {
 protected:
  // Local time matters to every date here: a zone with a DST change.
  testing_support::ZoneGuard zone{"Europe/Berlin"};
};

QDateTime local(int y, int mo, int d, int h, int mi, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

QByteArray doc(const QByteArray& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n" + body + "\n</tv>\n";
}

QByteArray programme(const QByteArray& channel, const QByteArray& start, const QByteArray& stop,
                     const QByteArray& inner) {
  return "<programme start=\"" + start + "\" stop=\"" + stop + "\" channel=\"" + channel + "\">" +
         inner + "</programme>\n";
}

QStringList titles(const EpgData& data, const QString& channel) {
  QStringList out;
  auto it = data.find(channel);
  if (it == data.end()) return out;
  for (const EpgProgram& p : it->second) out << p.title();
  return out;
}

}  // namespace

TEST_F(EpgParserTest, DatesWithAndWithoutOffsets) {
  struct Case {
    const char* text;
    std::optional<QDateTime> expected;
  };
  const Case cases[] = {
      {"20240307210000 +0100", utc(2024, 3, 7, 20, 0)},
      {"20240307210000+0100", utc(2024, 3, 7, 20, 0)},
      {"20240307210000 -0130", utc(2024, 3, 7, 22, 30)},
      {"20240307210000 +0130", utc(2024, 3, 7, 19, 30)},
      {"20240307210000 -0100", utc(2024, 3, 7, 22, 0)},
      {"20240307210000 -0000", utc(2024, 3, 7, 21, 0)},
      {"  20240307210000 +0000  ", utc(2024, 3, 7, 21, 0)},
      {"20240307210000", local(2024, 3, 7, 21, 0)},
      // Zone names and cut offsets are not offsets: the fields are local time.
      {"20240307210000 BST", local(2024, 3, 7, 21, 0)},
      {"20240307210000 +01", local(2024, 3, 7, 21, 0)},
      {"20240307210000junk", local(2024, 3, 7, 21, 0)},
      // Out-of-range fields roll over as in a calendar.
      {"20241307000000 +0000", utc(2025, 1, 7, 0, 0)},
      {"20240230000000 +0000", utc(2024, 3, 1, 0, 0)},
      {"20240307250000 +0000", utc(2024, 3, 8, 1, 0)},
      {"20240300000000 +0000", utc(2024, 2, 29, 0, 0)},
      {"20240000120000", local(2023, 11, 30, 12, 0)},
      {"202403072100", std::nullopt},  // no seconds
      {"2024030721000x", std::nullopt},
      {"x20240307210000", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = parseXmltvDate(std::optional<QString>(QString::fromLatin1(c.text)));
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->toMSecsSinceEpoch(), c.expected->toMSecsSinceEpoch()) << c.text;
    EXPECT_EQ(got->timeSpec(), Qt::LocalTime) << c.text;
  }
  // The reader remembers the dates it has read: every text twice, each time beside
  // its neighbours, reads as it does alone.
  QByteArray body;
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < std::size(cases); ++i)
      body += programme("c" + QByteArray::number(qsizetype(i)), cases[i].text, "20240308000000 +0000",
                        "<title>" + QByteArray::number(round) + "</title>");
  }
  const EpgData read = parseXmltvBytes(doc(body));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto it = read.find("c" + QString::number(i));
    if (!cases[i].expected) {
      EXPECT_EQ(it, read.end()) << cases[i].text;
      continue;
    }
    ASSERT_NE(it, read.end()) << cases[i].text;
    ASSERT_EQ(it->second.size(), 2u) << cases[i].text;
    for (const EpgProgram& p : it->second)
      EXPECT_EQ(p.start.toMSecsSinceEpoch(), cases[i].expected->toMSecsSinceEpoch()) << cases[i].text;
  }
  EXPECT_FALSE(parseXmltvDate(std::optional<QString>()).has_value());
  // Shown in local time: 20:00 UTC is 21:00 in Berlin in March.
  EXPECT_EQ(parseXmltvDate(std::optional<QString>("20240307210000 +0100"))->time(), QTime(21, 0));
  // Across the spring change local wall-clock fields still come out as written.
  EXPECT_EQ(parseXmltvDate(std::optional<QString>("20240331040000"))->time(), QTime(4, 0));
}

TEST_F(EpgParserTest, WallTimesInTheSpringGapTakeTheTimeAfterIt) {
  // Berlin skips 02:00-03:00 on 31 March 2024: 02:xx is read with the winter
  // offset, as the clock shows it once it has jumped.
  const struct {
    const char* text;
    QDateTime expected;
  } cases[] = {
      {"20240331015959", utc(2024, 3, 31, 0, 59, 59)},  // just before the gap
      {"20240331020000", utc(2024, 3, 31, 1, 0)},       // 03:00 CEST
      {"20240331023000", utc(2024, 3, 31, 1, 30)},      // 03:30 CEST
      {"20240331025959", utc(2024, 3, 31, 1, 59, 59)},
      {"20240331030000", utc(2024, 3, 31, 1, 0)},  // first wall time after the gap
  };
  for (const auto& c : cases) {
    const auto got = parseXmltvDate(std::optional<QString>(QString::fromLatin1(c.text)));
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(got->toMSecsSinceEpoch(), c.expected.toMSecsSinceEpoch()) << c.text;
  }
  EXPECT_EQ(parseXmltvDate(std::optional<QString>("20240331023000"))->time(), QTime(3, 30));
  // A programme that starts in the gap stays in the guide.
  const EpgData data = parseXmltvBytes(
      doc(programme("a", "20240331023000", "20240331040000", "<title>Night</title>")));
  ASSERT_EQ(titles(data, "a"), QStringList{"Night"});
  EXPECT_EQ(data.at("a").front().start.time(), QTime(3, 30));
}

TEST_F(EpgParserTest, TimesAcrossTheAutumnChangeAndMidnightKeepTheirInstants) {
  // Berlin repeats 02:00-03:00 on 27 October 2024: the same wall time with its
  // two offsets is two instants, one hour apart, both shown as 02:30.
  const QByteArray body =
      programme("a", "20241027013000 +0200", "20241027023000 +0200", "<title>One</title>") +
      programme("a", "20241027023000 +0200", "20241027023000 +0100", "<title>Two</title>") +
      programme("a", "20241027023000 +0100", "20241027033000 +0100", "<title>Three</title>") +
      // Across midnight, with and without an offset, and the stop of one the start of the next.
      programme("b", "20241026233000 +0200", "20241027003000 +0200", "<title>Late</title>") +
      programme("b", "20241027003000 +0200", "20241027010000", "<title>Later</title>") +
      programme("b", "20241027010000", "20241027230000", "<title>Day</title>") +
      programme("b", "20241027230000", "20241028001500", "<title>Night</title>");
  const EpgData data = parseXmltvBytes(doc(body));
  ASSERT_EQ(titles(data, "a"), (QStringList{"One", "Two", "Three"}));
  const auto& a = data.at("a");
  EXPECT_EQ(a[1].start.toMSecsSinceEpoch(), utc(2024, 10, 27, 0, 30).toMSecsSinceEpoch());
  EXPECT_EQ(a[1].end.toMSecsSinceEpoch(), utc(2024, 10, 27, 1, 30).toMSecsSinceEpoch());
  EXPECT_EQ(a[1].start.time(), QTime(2, 30));
  EXPECT_EQ(a[1].end.time(), QTime(2, 30));
  EXPECT_EQ(a[1].duration(), QStringLiteral("1h 0min"));
  EXPECT_EQ(a[2].end.toMSecsSinceEpoch(), utc(2024, 10, 27, 2, 30).toMSecsSinceEpoch());

  ASSERT_EQ(titles(data, "b"), (QStringList{"Late", "Later", "Day", "Night"}));
  const auto& b = data.at("b");
  EXPECT_EQ(b[0].end, b[1].start);
  EXPECT_EQ(b[0].end.date(), QDate(2024, 10, 27));
  EXPECT_EQ(b[0].end.time(), QTime(0, 30));
  EXPECT_EQ(b[1].end.toMSecsSinceEpoch(), utc(2024, 10, 26, 23, 0).toMSecsSinceEpoch());  // still summer time
  EXPECT_EQ(b[2].end.toMSecsSinceEpoch(), utc(2024, 10, 27, 22, 0).toMSecsSinceEpoch());  // winter time by then
  EXPECT_EQ(b[3].end, local(2024, 10, 28, 0, 15));
  EXPECT_EQ(b[2].duration(), QStringLiteral("23h 0min"));  // the day is 25 hours long

  // The instants read with the guide are the ones the zone gives for each local time, and
  // a programme's copy and its cache form keep them.
  for (const auto& [key, list] : data) {
    for (const EpgProgram& p : list) {
      SCOPED_TRACE((key + " " + p.title()).toStdString());
      EXPECT_EQ(p.start.toMSecsSinceEpoch(), static_cast<const QDateTime&>(p.start).toMSecsSinceEpoch());
      EXPECT_EQ(p.end.toMSecsSinceEpoch(), static_cast<const QDateTime&>(p.end).toMSecsSinceEpoch());
      const EpgProgram back = EpgProgram::fromJson(EpgProgram(p).toJson());
      EXPECT_EQ(back, p);
      EXPECT_EQ(back.start.toMSecsSinceEpoch(), p.start.toMSecsSinceEpoch());
    }
  }
  // Set from a local time, an instant is worked out again.
  EpgProgram moved = a[0];
  moved.start = QDateTime(a[2].start);
  EXPECT_EQ(moved.start.toMSecsSinceEpoch(), utc(2024, 10, 27, 1, 30).toMSecsSinceEpoch());
  EXPECT_EQ(moved.start.msecsTo(moved.end), -3600 * 1000);
}

TEST_F(EpgParserTest, ManyChannelsInAnyOrderKeepEveryProgramme) {
  // Channels one after another, interleaved programme by programme, and coming
  // back after others: every channel keeps all its programmes, in order.
  constexpr int kChannels = 300;
  QByteArray body;
  auto stamp = [](int minute) {
    return QDateTime::fromSecsSinceEpoch(1730000000 + minute * 60, Qt::UTC).toString("yyyyMMddhhmmss").toLatin1() +
           " +0000";
  };
  auto add = [&](int c, int p) {
    body += programme("ch" + QByteArray::number(c), stamp(p * 30), stamp(p * 30 + 30),
                      "<title>P" + QByteArray::number(p) + "</title>");
  };
  for (int c = 0; c < kChannels / 3; ++c)
    for (int p = 0; p < 40; ++p) add(c, p);  // in blocks
  for (int p = 0; p < 40; ++p)
    for (int c = kChannels / 3; c < kChannels; ++c) add(c, p);  // interleaved
  for (int c = 0; c < kChannels / 3; ++c)
    for (int p = 40; p < 50; ++p) add(c, p);  // the first ones come back later
  const EpgData data = parseXmltvBytes(doc(body));
  ASSERT_EQ(data.size(), size_t(kChannels));
  for (int c = 0; c < kChannels; ++c) {
    const auto& list = data.at(QStringLiteral("ch%1").arg(c));
    ASSERT_EQ(list.size(), c < kChannels / 3 ? 50u : 40u) << c;
    for (size_t p = 0; p < list.size(); ++p) {
      ASSERT_EQ(list[p].title(), QStringLiteral("P%1").arg(p)) << c;
      ASSERT_EQ(list[p].channel, QStringLiteral("ch%1").arg(c));
      if (p > 0) {
        ASSERT_EQ(list[p - 1].end, list[p].start) << c;
      }
    }
  }
}

TEST_F(EpgParserTest, TitlesAcrossChannelsComeOutTrimmedAndApart) {
  const char* const cases[][2] = {
      // as written, as shown
      {"News", "News"},
      {"  News\n ", "News"},
      {"news", "news"},
      {"N\xc3\xa9ws", "N\xc3\xa9ws"},
      {"\xc2\xa0News\xc2\xa0", "News"},  // no-break spaces trim too
      {"News\xef\xbb\xbf", "News"},      // so do byte-order marks
      {"\xef\xbb\xbf News \xef\xbb\xbf\n", "News"},
      {"Ne\xef\xbb\xbfws", "Ne\xef\xbb\xbfws"},  // inside, it is the guide's
      {"", ""},
      {"News &amp; Weather", "News & Weather"},
      {"News", "News"},
  };
  QByteArray body;
  int n = 0;
  for (int round = 0; round < 2; ++round)
    for (const auto& c : cases)
      body += programme("ch" + QByteArray::number(n % 3), "2024030" + QByteArray::number(1 + n / 3) + "100000 +0000",
                        "2024030" + QByteArray::number(1 + n / 3) + "110000 +0000",
                        QByteArray("<title>") + c[0] + "</title>"),
          ++n;
  const EpgData data = parseXmltvBytes(doc(body));
  std::vector<const EpgProgram*> all;
  for (const auto& [k, v] : data)
    for (const EpgProgram& p : v) all.push_back(&p);
  ASSERT_EQ(all.size(), size_t(n));
  std::sort(all.begin(), all.end(), [](auto* x, auto* y) {
    return x->start != y->start ? x->start < y->start : x->channel < y->channel;
  });
  const size_t count = std::size(cases);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i]->title(), QString::fromUtf8(cases[i % count][1])) << i;
    EXPECT_FALSE(all[i]->title().isNull()) << i;
  }
}

TEST_F(EpgParserTest, KeepsCompleteProgrammesAndDropsTheRest) {
  const QByteArray bytes = doc(
      "<channel id=\"a\"><display-name>A</display-name></channel>\n" +
      programme("a", "20240307210000 +0100", "20240307220000 +0100",
                "<title>Kept</title><desc>About it</desc>") +
      "<programme start=\"20240307210000\" stop=\"20240307220000\"><title>No channel</title></programme>\n" +
      programme("", "20240307210000", "20240307220000", "<title>Empty channel</title>") +
      "<programme channel=\"a\" start=\"20240307220000\"><title>No stop</title></programme>\n" +
      programme("a", "20240307220000", "garbage", "<title>Bad stop</title>") +
      programme("a", "202403072200", "20240307230000", "<title>Twelve digits</title>") +
      // Names are case-sensitive.
      "<Programme channel=\"a\" start=\"20240307230000\" stop=\"20240308000000\"><title>Upper</title></Programme>\n" +
      // A programme whose end is before its start stays as it is.
      programme("b", "20240307230000", "20240307220000", "<title>Backwards</title>"));
  const EpgData data = parseXmltvBytes(bytes);
  ASSERT_EQ(data.size(), 2u);
  ASSERT_EQ(titles(data, "a"), QStringList{"Kept"});
  const EpgProgram& p = data.at("a").front();
  EXPECT_EQ(p.channel, "a");
  EXPECT_EQ(p.description(), QString("About it"));
  EXPECT_EQ(p.start.toMSecsSinceEpoch(), utc(2024, 3, 7, 20, 0).toMSecsSinceEpoch());
  EXPECT_EQ(p.end.toMSecsSinceEpoch(), utc(2024, 3, 7, 21, 0).toMSecsSinceEpoch());
  EXPECT_EQ(titles(data, "b"), QStringList{"Backwards"});
  EXPECT_GT(data.at("b").front().start, data.at("b").front().end);
}

TEST_F(EpgParserTest, TextsComeOutPlain) {
  const QByteArray s = "20240307210000", e = "20240307220000";
  const QByteArray bytes = doc(
      programme("cdata", s, e, "<title><![CDATA[Tom & Jerry <live>]]></title>") +
      programme("amp", s, e, "<title>Tom &amp; Jerry &#233;&lt;</title>") +
      programme("blank", s, e, "<title>   \n\t </title><desc>x</desc>") +
      programme("notitle", s, e, "<desc>  padded \n</desc>") +
      programme("nodesc", s, e, "<title>t</title>") +
      programme("emptydesc", s, e, "<title>t</title><desc></desc>") +
      programme("selfclosed", s, e, "<title>t</title><desc/>") +
      programme("spacedesc", s, e, "<title>t</title><desc>   </desc>") +
      // White space beyond ASCII trims; a non-ASCII letter at an end stays.
      programme("wide", s, e, "<title>\xe3\x80\x80\xd0\x9c\xd0\xb8\xd1\x80\xe2\x80\x83</title>"
                              "<desc> caf\xc3\xa9</desc>") +
      // Several titles (one per language) share one buffer.
      programme("multi", s, e, "<title lang=\"de\">Nachrichten</title><title lang=\"en\">News</title>") +
      // Text of elements nested in a title still counts; other elements' text does not.
      programme("nested", s, e, "<title>a<b>b</b>c</title><sub-title>sub</sub-title><category>x</category>"));
  const EpgData data = parseXmltvBytes(bytes);
  auto one = [&](const char* ch) -> const EpgProgram& { return data.at(ch).front(); };
  EXPECT_EQ(one("cdata").title(), "Tom & Jerry <live>");
  EXPECT_EQ(one("amp").title(), QString::fromUtf8("Tom & Jerry \u00e9<"));
  EXPECT_EQ(one("blank").title(), "");
  EXPECT_EQ(one("notitle").title(), "");
  EXPECT_EQ(one("notitle").description(), QString("padded"));
  EXPECT_EQ(one("nodesc").description(), std::nullopt);
  EXPECT_EQ(one("emptydesc").description(), std::nullopt);
  EXPECT_EQ(one("selfclosed").description(), std::nullopt);
  EXPECT_EQ(one("spacedesc").description(), QString(""));
  EXPECT_EQ(one("wide").title(), QString::fromUtf8("\xd0\x9c\xd0\xb8\xd1\x80"));
  EXPECT_EQ(one("wide").description(), QString::fromUtf8("caf\xc3\xa9"));
  EXPECT_EQ(one("multi").title(), "NachrichtenNews");
  EXPECT_EQ(one("nested").title(), "abc");
}

TEST_F(EpgParserTest, ProgrammesInAnyOrderComeOutSortedByStart) {
  const QByteArray bytes = doc(
      programme("x", "20240307230000", "20240308000000", "<title>3</title>") +
      programme("y", "20240307200000", "20240307210000", "<title>y1</title>") +
      programme("x", "20240307210000", "20240307220000", "<title>1</title>") +
      programme("x", "20240307220000 +0000", "20240307230000 +0000", "<title>4</title>") +
      programme("x", "20240307220000", "20240307230000", "<title>2</title>"));
  const EpgData data = parseXmltvBytes(bytes);
  // 22:00 UTC is 23:00 in Berlin: after the local 22:00 and equal to the local 23:00.
  const QStringList x = titles(data, "x");
  ASSERT_EQ(x.size(), 4);
  EXPECT_EQ(x.mid(0, 2), (QStringList{"1", "2"}));
  EXPECT_TRUE(x.mid(2) == (QStringList{"3", "4"}) || x.mid(2) == (QStringList{"4", "3"}));
  EXPECT_EQ(titles(data, "y"), QStringList{"y1"});
}

TEST_F(EpgParserTest, CutOffDocumentKeepsWhatWasComplete) {
  const QByteArray full = doc(programme("a", "20240307200000", "20240307210000", "<title>One</title>") +
                              programme("a", "20240307210000", "20240307220000", "<title>Two</title>") +
                              programme("a", "20240307220000", "20240307230000", "<title>Three</title>"));
  const qsizetype cut = full.indexOf("Three") + 2;
  EXPECT_EQ(titles(parseXmltvBytes(full.left(cut)), "a"), (QStringList{"One", "Two"}));
  // Right after a closing tag: still both.
  const qsizetype afterTwo = full.indexOf("</programme>", full.indexOf("Two")) + 12;
  EXPECT_EQ(titles(parseXmltvBytes(full.left(afterTwo)), "a"), (QStringList{"One", "Two"}));
  // A well-formedness error in the middle stops reading there.
  QByteArray broken = full;
  broken.replace("<title>Two</title>", "<title>Two</titel>");
  EXPECT_EQ(titles(parseXmltvBytes(broken), "a"), QStringList{"One"});
}

TEST_F(EpgParserTest, GzipAndPlainGiveTheSameGuide) {
  const QByteArray plain = doc(programme("a", "20240307200000", "20240307210000", "<title>One</title>") +
                               programme("b", "20240307210000 +0000", "20240307220000 +0000",
                                         "<title>Zwei \xc3\xa4</title><desc>d</desc>"));
  const EpgData fromPlain = parseXmltvBytes(plain);
  ASSERT_EQ(fromPlain.size(), 2u);
  EXPECT_EQ(parseXmltvBytes(testing_support::gzip(plain)), fromPlain);
  // Two gzip members in a row are one stream.
  const qsizetype half = plain.size() / 2;
  EXPECT_EQ(parseXmltvBytes(testing_support::gzip(plain.left(half)) +
                            testing_support::gzip(plain.mid(half))),
            fromPlain);
}

TEST_F(EpgParserTest, OddBodiesGiveAnEmptyGuide) {
  EXPECT_TRUE(parseXmltvBytes(QByteArray()).empty());
  EXPECT_TRUE(parseXmltvBytes(QByteArray("<")).empty());
  EXPECT_TRUE(parseXmltvBytes(QByteArray("\x1f", 1)).empty());  // one byte: read as text
  EXPECT_TRUE(parseXmltvBytes(QByteArray("\x1f\x8b not gzip at all", 19)).empty());
  EXPECT_TRUE(parseXmltvBytes("<html><body>502 Bad Gateway</body></html>").empty());
  // A cut gzip stream is not a guide either.
  const QByteArray gz = testing_support::gzip(
      doc(programme("a", "20240307200000", "20240307210000", "<title>One</title>")));
  EXPECT_TRUE(parseXmltvBytes(gz.left(gz.size() / 2)).empty());
}

TEST_F(EpgParserTest, InflatingPastTheBoundStops) {
  // 4 MiB of padding inside a comment compresses to a few kilobytes.
  const QByteArray plain = doc(programme("a", "20240307200000", "20240307210000", "<title>One</title>") +
                               "<!--" + QByteArray(4 << 20, ' ') + "-->");
  const QByteArray gz = testing_support::gzip(plain);
  ASSERT_LT(gz.size(), 64 * 1024);
  EXPECT_TRUE(parseXmltvBytes(gz, 1 << 20).empty());
  EXPECT_EQ(parseXmltvBytes(gz, 8 << 20).size(), 1u);
}

TEST_F(EpgParserTest, GzipIsReadPieceByPieceWithoutAnInflatedCopy) {
  // 64 MiB of padding compresses to some 64 KiB: read piece by piece, the
  // guide never holds the inflated document, and an endless comment stops
  // reading instead of filling memory.
  const QByteArray first = programme("a", "20240307200000", "20240307210000", "<title>First</title>");
  const QByteArray last = programme("a", "20240307210000", "20240307220000", "<title>Last</title>");
  const struct {
    const char* name;
    QByteArray before, after;
    QStringList expected;
  } cases[] = {
      {"white space", "", "", {"First", "Last"}},
      {"endless comment", "<!--", "-->", {"First"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray gz;
    {
      const QByteArray plain = doc(first + c.before + QByteArray(64 << 20, ' ') + c.after + last);
      gz = testing_support::gzip(plain);
    }
    ASSERT_LT(gz.size(), 1 << 20);
    EpgData data;
    const qint64 growth = testing_support::peakGrowth([&] { data = parseXmltvBytes(gz); });
    EXPECT_EQ(titles(data, "a"), c.expected);
    if (growth >= 0) {
      EXPECT_LT(growth, 40 << 20);
    }
  }
}

TEST_F(EpgParserTest, SequencesCutBetweenPiecesAreReadWhole) {
  // Reading goes in pieces of 1 MiB (plain) or 256 KiB (inflated): a character
  // cut at 1 MiB and a malformed sequence cut at 2 MiB come out as if read whole.
  QByteArray plain = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
  auto placeAt = [&](qsizetype offset, const QByteArray& channel, const QByteArray& text) {
    const QByteArray head = "<programme start=\"20240307200000\" stop=\"20240307210000\" channel=\"" +
                            channel + "\"><title>" + channel;
    plain += QByteArray(offset - plain.size() - head.size() - 1, ' ') + head;
    plain += text + "</title></programme>\n";
  };
  placeAt(1 << 20, "a", "\xe2\x82\xac");  // the euro sign starts one byte before the cut
  placeAt(2 << 20, "b", "\xe2\x82z");      // a malformed sequence across the cut
  placeAt(3 << 20, "c", "\xf0\x9f\x98\x80");
  plain += "</tv>\n";
  const EpgData fromPlain = parseXmltvBytes(plain);
  EXPECT_EQ(titles(fromPlain, "a"), QStringList{QString::fromUtf8("a\u20ac")});
  EXPECT_EQ(titles(fromPlain, "b"), QStringList{QString::fromUtf8("b\uFFFDz")});
  EXPECT_EQ(titles(fromPlain, "c"), QStringList{QString::fromUtf8("c\U0001F600")});
  EXPECT_EQ(parseXmltvBytes(testing_support::gzip(plain)), fromPlain);
  const qsizetype odd = (1 << 20) + 1;
  EXPECT_EQ(parseXmltvBytes(testing_support::gzip(plain.left(odd)) + testing_support::gzip(plain.mid(odd))),
            fromPlain);
}

TEST_F(EpgParserTest, SequencesAcrossTheCheckedBlocksAreReadWhole) {
  // Bytes are checked for UTF-8 in blocks of 16 KiB as they are copied: characters
  // and malformed sequences that end just before, on or after a block's end read
  // as if checked whole.
  struct Case {
    QByteArray text;
    QString title;
  };
  const Case cases[] = {
      {"\xc3\xa9", QString::fromUtf8("\u00e9")},
      {"\xe2\x82\xac", QString::fromUtf8("\u20ac")},
      {"\xf0\x9f\x98\x80", QString::fromUtf8("\U0001F600")},
      {"\xe2\x82z", QString::fromUtf8("\uFFFDz")},
      {"\xff", QString::fromUtf8("\uFFFD")},
  };
  constexpr qsizetype kBlock = 16 * 1024;
  for (const Case& c : cases) {
    for (qsizetype shift = -4; shift <= 1; ++shift) {
      QByteArray plain = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
      const QByteArray head =
          "<programme start=\"20240307200000\" stop=\"20240307210000\" channel=\"a\"><title>";
      // The text starts `shift` bytes from the end of the third block.
      plain += QByteArray(3 * kBlock + shift - plain.size() - head.size(), ' ') + head + c.text +
               "</title></programme>\n</tv>\n";
      EXPECT_EQ(titles(parseXmltvBytes(plain), "a"), QStringList{c.title})
          << c.text.toHex().constData() << " " << shift;
    }
  }
}

TEST_F(EpgParserTest, OnlyTheWantedChannelsAreKept) {
  const QByteArray bytes = doc(programme("a", "20240307200000", "20240307210000", "<title>A</title>") +
                               programme("b", "20240307200000", "20240307210000", "<title>B</title>") +
                               programme("c.d", "20240307200000", "20240307210000", "<title>C</title>"));
  const QSet<QString> wanted{"a", "c.d", "absent"};
  const EpgData data = parseXmltvBytes(bytes, kMaxGuideBytes, &wanted);
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(titles(data, "a"), QStringList{"A"});
  EXPECT_EQ(titles(data, "c.d"), QStringList{"C"});
  const QSet<QString> none;
  EXPECT_TRUE(parseXmltvBytes(bytes, kMaxGuideBytes, &none).empty());
  EXPECT_EQ(parseXmltvBytes(bytes).size(), 3u);
}

TEST_F(EpgParserTest, HostileShapesCostASmallMultipleOfTheDocument) {
  // Every programme on a channel of its own, and programmes with nothing but
  // their attributes: what a guide costs stays near its own size.
  const struct {
    const char* name;
    int count;
    QByteArray (*make)(int);
  } cases[] = {
      {"one-programme channels", 200000,
       [](int i) {
         return programme("channel" + QByteArray::number(i) + ".example.tv", "20240307200000 +0000",
                          "20240307210000 +0000", "<title>t</title>");
       }},
      {"minimal programmes", 400000,
       [](int i) {
         // 400 a channel on one day: within what a guide keeps of a channel's day.
         return "<programme channel=\"c" + QByteArray::number(i % 1000) + "\" start=\"" +
                QByteArray::number(20240307000000LL + i % 60) + "\" stop=\"20240308000000\"/>\n";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray body;
    for (int i = 0; i < c.count; ++i) body += c.make(i);
    const QByteArray bytes = doc(body);
    body.clear();
    size_t programmes = 0;
    const qint64 growth = testing_support::peakGrowth([&] {
      const EpgData data = parseXmltvBytes(bytes);
      for (const auto& [key, list] : data) programmes += list.size();
    });
    EXPECT_EQ(programmes, size_t(c.count));
    if (growth < 0) continue;
    EXPECT_LT(double(growth) / double(bytes.size()), 4.0) << growth << " bytes for " << bytes.size();
  }
}

// A guide keeps what it can usefully show, whatever arrives: a channel's day, the
// programmes of a whole guide and their texts are bounded, and past the bounds memory
// stays flat while the document grows.
TEST_F(EpgParserTest, AGuideKeepsOnlyWhatItCanUsefullyHold) {
  // One programme a second for a channel: thousands a day.
  auto everySecond = [](int count, const char* channel) {
    QByteArray body;
    const QDateTime base(QDate(2024, 3, 7), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
      const QByteArray t = base.addSecs(i).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + " +0000";
      body += programme(channel, t, t, "");
    }
    return doc(body);
  };
  auto count = [](const EpgData& d) {
    size_t n = 0;
    for (const auto& [k, v] : d) n += v.size();
    return n;
  };
  const GuideLimits standard;
  {
    SCOPED_TRACE("a channel's day");
    const EpgData data = parseXmltvBytes(everySecond(20000, "a"));
    EXPECT_EQ(count(data), size_t(standard.programmesPerChannelDay));
  }
  {
    SCOPED_TRACE("a whole guide, shared by the guides read together");
    GuideBudget budget(GuideLimits{100000, 3000, standard.textBytes});
    const EpgData first = parseXmltvBytes(everySecond(2000, "a"), kMaxGuideBytes, nullptr, &budget);
    const EpgData second = parseXmltvBytes(everySecond(2000, "b"), kMaxGuideBytes, nullptr, &budget);
    EXPECT_EQ(count(first), 2000u);
    EXPECT_EQ(count(second), 1000u);
  }
  {
    SCOPED_TRACE("texts");
    // The euro sign straddles the title's bound: it goes whole.
    const QByteArray longTitle = QByteArray(1021, 'x') + "\xe2\x82\xac" + QByteArray(2000, 'x');
    QByteArray body;
    for (int i = 0; i < 10; ++i)
      body += programme("a", "2024030720" + QByteArray::number(10 + i) + "00", "20240307220000",
                        "<title>\xc3\xa4" + longTitle + "</title><desc>" + QByteArray(100000, 'd') + "</desc>");
    GuideBudget budget(GuideLimits{480, 1000, 4 * qint64(kMaxTitleBytes + 1 + kMaxDescriptionBytes)});
    const EpgData data = parseXmltvBytes(doc(body), kMaxGuideBytes, nullptr, &budget);
    ASSERT_EQ(data.at("a").size(), 4u);
    const EpgProgram& p = data.at("a").front();
    EXPECT_LE(size_t(p.title().toUtf8().size()), kMaxTitleBytes);
    EXPECT_GT(p.title().size(), 1000);
    EXPECT_FALSE(p.title().contains(QChar::ReplacementCharacter));
    EXPECT_EQ(size_t(p.description()->size()), kMaxDescriptionBytes);
  }
}

TEST_F(EpgParserTest, AGuideOfMillionsOfProgrammesCostsWhatItKeeps) {
  // Small gzip, 600,000 programmes of one channel, one a minute for more than a year.
  QByteArray gz;
  {
    QByteArray body;
    body.reserve(64 << 20);
    const QDate base(2024, 1, 1);
    for (int day = 0; day < 417; ++day) {
      const QByteArray date = base.addDays(day).toString(QStringLiteral("yyyyMMdd")).toLatin1();
      for (int minute = 0; minute < 1440; ++minute) {
        char hhmm[16];  // room for any int, so the compiler sees no truncation
        std::snprintf(hhmm, sizeof hhmm, "%02d%02d00", minute / 60, minute % 60);
        const QByteArray t = date + hhmm + " +0000";
        body += "<programme channel=\"c\" start=\"" + t + "\" stop=\"" + t + "\"/>\n";
      }
    }
    gz = testing_support::gzip(doc(body));
  }
  GuideBudget budget(GuideLimits{480, 100000, GuideLimits{}.textBytes});
  size_t kept = 0;
  const qint64 growth = testing_support::peakGrowth([&] {
    const EpgData data = parseXmltvBytes(gz, kMaxGuideBytes, nullptr, &budget);
    kept = data.at("c").size();
  });
  EXPECT_EQ(kept, 100000u);
  // 100,000 programmes of about a hundred bytes; the document inflates to some 50 MB.
  if (growth >= 0) {
    EXPECT_LT(growth, 40 << 20) << growth;
  }
}

TEST_F(EpgParserTest, BytesAreUtf8WhateverTheDeclarationSays) {
  // Latin-1 bytes under a Latin-1 declaration: still read as UTF-8.
  const QByteArray latin1 =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><tv>" +
      programme("a", "20240307200000", "20240307210000", "<title>Caf\xe9 au lait</title>") + "</tv>";
  EXPECT_EQ(titles(parseXmltvBytes(latin1), "a"), QStringList{QString::fromUtf8("Caf\uFFFD au lait")});
  // Malformed sequences in the middle of UTF-8 text become U+FFFD each.
  const QByteArray mixed = doc(programme("a", "20240307200000", "20240307210000",
                                         "<title>\xc3\xa4\xe2\x82 x\xff\xc3\xa4</title>"));
  EXPECT_EQ(titles(parseXmltvBytes(mixed), "a"),
            QStringList{QString::fromUtf8("\u00e4\uFFFD x\uFFFD\u00e4")});
  // Even a UTF-16 declaration does not change how the bytes are read.
  const QByteArray utf16Decl = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><tv>" +
      programme("a", "20240307200000", "20240307210000", "<title>ok</title>") + "</tv>";
  EXPECT_EQ(titles(parseXmltvBytes(utf16Decl), "a"), QStringList{"ok"});
}

TEST(Utf8Repair, ReplacesMaximalSubparts) {
  struct Case {
    QByteArray in;
    const char* out;  // nullptr: valid already
  };
  const Case cases[] = {
      {"plain ascii text, long enough for the fast path", nullptr},
      {"\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80", nullptr},
      {"a\x80z", "a\xef\xbf\xbdz"},
      {"a\xc3", "a\xef\xbf\xbd"},
      {"\xe2\x82z", "\xef\xbf\xbdz"},                       // cut 3-byte sequence: one U+FFFD
      {"\xf0\x9f\x98z", "\xef\xbf\xbdz"},
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},             // overlong: one per byte
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // past U+10FFFF
      {"\xff\xfe", "\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Case& c : cases) {
    const auto got = sanitizeUtf8(c.in);
    if (!c.out) {
      EXPECT_FALSE(got.has_value()) << c.in.toHex().constData();
    } else {
      ASSERT_TRUE(got.has_value()) << c.in.toHex().constData();
      EXPECT_EQ(*got, QByteArray(c.out)) << c.in.toHex().constData();
      // Same result as the text decoder the HTTP client uses.
      EXPECT_EQ(QString::fromUtf8(*got), decodeUtf8Lossy(c.in)) << c.in.toHex().constData();
    }
  }
}

// Sample guides published by the XMLTV project, read as they are.
TEST_F(EpgParserTest, PublishedSampleGuides) {
  const QString root = qEnvironmentVariable("OSKELU_SOURCE_DIR");
  const QDir dir(root + "/../shared/data/xmltv");
  if (root.isEmpty() || !dir.exists()) GTEST_SKIP() << "sample guides not found beside the project";
  auto parse = [&](const char* name) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return parseXmltvBytes(f.readAll());
  };
  auto count = [](const EpgData& d) {
    size_t n = 0;
    for (const auto& [k, v] : d) n += v.size();
    return n;
  };

  // Programmes without a stop, and 12-digit times, do not make it.
  for (const char* name : {"simple.xml", "clump.xml", "length.xml", "test.xml", "test_empty.xml",
                           "test_livre.xml", "empty.xml"}) {
    EXPECT_TRUE(parse(name).empty()) << name;
  }

  const EpgData amp = parse("amp.xml");
  ASSERT_EQ(amp.size(), 1u);
  EXPECT_EQ(titles(amp, "TA"), QStringList{"News"});
  EXPECT_EQ(amp.at("TA").front().start.toMSecsSinceEpoch(), utc(2002, 10, 10, 8, 0).toMSecsSinceEpoch());

  // Zone names are no offsets; extra attributes are ignored.
  const EpgData attrs = parse("attrs.xml");
  ASSERT_EQ(titles(attrs, "bbc2.bbc.co.uk"), QStringList{"Attrib Rameau"});
  EXPECT_EQ(attrs.at("bbc2.bbc.co.uk").front().start, local(2001, 8, 29, 0, 5));
  EXPECT_EQ(attrs.at("bbc2.bbc.co.uk").front().end, local(2001, 8, 29, 0, 30));

  const EpgData dups = parse("dups.xml");
  EXPECT_EQ(count(dups), 1u);
  EXPECT_EQ(dups.at("1").front().start, local(2001, 12, 28, 11, 31, 1));

  const EpgData intervals = parse("intervals.xml");
  ASSERT_EQ(intervals.size(), 1u);
  const auto& zero = intervals.at("0");
  ASSERT_EQ(zero.size(), 5u);
  for (size_t i = 1; i < zero.size(); ++i) EXPECT_LE(zero[i - 1].start, zero[i].start);
  EXPECT_EQ(zero.front().start, local(2003, 2, 16, 13, 0));
  EXPECT_EQ(zero.back().start, local(2003, 2, 16, 13, 40));

  const EpgData overlap = parse("overlap.xml");
  EXPECT_EQ(overlap.size(), 4u);
  EXPECT_EQ(overlap.at("2").size(), 2u);
  EXPECT_EQ(overlap.at("4").size(), 1u);
  EXPECT_EQ(overlap.at("5").size(), 2u);
  const auto& a = overlap.at("a");
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a.back().title(), "Zero length in the middle");
  EXPECT_EQ(a.back().start, a.back().end);

  const EpgData sort = parse("sort.xml");
  EXPECT_EQ(sort.size(), 2u);
  EXPECT_EQ(titles(sort, "channel5.co.uk"), QStringList{"Motorsport Mundial"});
  EXPECT_TRUE(sort.at("channel5.co.uk").front().description()->startsWith("High-speed footage"));
  ASSERT_EQ(titles(sort, "2"), QStringList{"B"});
  EXPECT_EQ(sort.at("2").front().start.toMSecsSinceEpoch(), utc(2003, 5, 13, 4, 6).toMSecsSinceEpoch());
}
