/*
 * Checks the encoder alone, then stripping and reinserting on fixed addresses, and last that the
 * two undo each other for awkward names and passwords. The round trip builds its addresses with
 * the same encoder that reinsertion uses, so the encoded form itself is pinned by the literal
 * strings in the earlier tests.
 */
#include "core/services/stream_credentials.h"

#include <gtest/gtest.h>

using namespace oskelu::core;

TEST(StreamCredentials, EncodesAsAUriComponent) {
  EXPECT_EQ(encodeUriComponent(QStringLiteral("a b/c!~*'()é")), "a%20b%2Fc!~*'()%C3%A9");
  EXPECT_EQ(encodeUriComponent(QStringLiteral("AZaz09-_.")), "AZaz09-_.");
  EXPECT_EQ(encodeUriComponent(QStringLiteral("?&=#%+@:")), "%3F%26%3D%23%25%2B%40%3A");
  // Two UTF-16 units in the QString, but one character: it must give four UTF-8 bytes, not two
  // separately encoded halves.
  EXPECT_EQ(encodeUriComponent(QStringLiteral("😀")), "%F0%9F%98%80");
}

TEST(StreamCredentials, StripAndReinsert) {
  struct Case {
    const char* url;
    const char* stripped;
  };
  const Case cases[] = {
      {"http://h:8080/live/user/pass/123.ts", "http://h:8080/live/123.ts"},
      {"http://h/movie/user/pass/9.mkv", "http://h/movie/9.mkv"},
      {"http://h/series/user/pass/77.mp4", "http://h/series/77.mp4"},
      // The last keyword followed by exactly three segments wins.
      {"http://h/live/x/live/u/p/1.ts", "http://h/live/x/live/1.ts"},
      // A query without "/" stays with the last segment.
      {"http://h/live/u/p/1.ts?token=abc", "http://h/live/1.ts?token=abc"},
      // Not followed by exactly three segments: unchanged.
      {"http://h/live/1.ts", "http://h/live/1.ts"},
      {"http://h/live/u/p/q/1.ts", "http://h/live/u/p/q/1.ts"},
      {"http://h/Live/u/p/1.ts", "http://h/Live/u/p/1.ts"},
      {"http://h/stream.m3u8", "http://h/stream.m3u8"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stripCredentials(QString::fromUtf8(c.url)), QString::fromUtf8(c.stripped)) << c.url;
  }
  EXPECT_EQ(reinsertCredentials("http://h/live/123.ts", "us er", "p/w"),
            "http://h/live/us%20er/p%2Fw/123.ts");
  EXPECT_EQ(reinsertCredentials("http://h/stream.m3u8", "u", "p"), "http://h/stream.m3u8");
  // Two segments follow the keyword and the pattern wants exactly one, so nothing is inserted.
  EXPECT_EQ(reinsertCredentials("http://h/live/a/b.ts", "u", "p"), "http://h/live/a/b.ts");
}

TEST(StreamCredentials, RoundTripOfBuiltStreamAddresses) {
  // Stream addresses as the Xtream-Codes client builds them: base/kind/user/pass/id.ext
  const QString users[] = {"plain", "us er", "ünï", "a@b.c", "x'y(z)"};
  // The password "live" repeats a keyword: in /live/plain/live/1234.ts the first one must be
  // taken, as only one segment follows the second. "p/w" and "?&#" would break the path if left
  // unencoded.
  const QString passwords[] = {"p", "p/w", "100%", "?&#", "live"};
  for (const QString kind : {"live", "movie", "series"}) {
    for (const QString& user : users) {
      for (const QString& pass : passwords) {
        const QString url = "http://srv.example:8080/" + kind + '/' + encodeUriComponent(user) +
                            '/' + encodeUriComponent(pass) + "/1234.ts";
        const QString stripped = stripCredentials(url);
        EXPECT_EQ(stripped, "http://srv.example:8080/" + kind + "/1234.ts") << url.toStdString();
        EXPECT_EQ(reinsertCredentials(stripped, user, pass), url);
      }
    }
  }
}
