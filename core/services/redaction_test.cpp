#include "core/services/redaction.h"

#include <gtest/gtest.h>

using namespace oskelu::core;

TEST(Redaction, AddressesLoseEveryCredential) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"http://srv:8080/live/bob/s3cret/12.ts", "http://srv:8080/live/12.ts"},
      {"http://srv/movie/bob/s3cret/9.mkv", "http://srv/movie/9.mkv"},
      {"http://srv/series/bob/s3cret/7.mp4", "http://srv/series/7.mp4"},
      {"http://srv/timeshift/bob/s3cret/90/2024-03-07:09-05/12.ts",
       "http://srv/timeshift/90/2024-03-07:09-05/12.ts"},
      {"http://srv/player_api.php?username=bob&password=s3cret&action=get_live_streams",
       "http://srv/player_api.php"},
      {"https://bob:s3cret@srv/list.m3u#frag", "https://srv"},
      {"http://srv/xmltv.php?username=bob&password=s3cret", "http://srv/xmltv.php"},
      // Any other path may hold the account: down to scheme, host and port.
      {"http://h/playlist/alice/S3cr3tPw/m3u_plus", "http://h"},
      {"http://h:8080/alice/S3cr3tPw/12345", "http://h:8080"},
      {"http://h/get.php?username=alice&password=S3cr3tPw&type=m3u_plus", "http://h"},
      {"http://h/prefix/live/alice/S3cr3tPw/1.ts", "http://h"},
      {"http://h/live/S3cr3tPw/1.ts", "http://h"},
      {"http://h/live/alice/S3cr3tPw", "http://h"},
      {"http://srv/plain/path.m3u", "http://srv"},
      {"http://h\\alice/S3cr3tPw", "http://h"},
      {"https://[::1]:8443/alice/S3cr3tPw/1", "https://[::1]:8443"},
      {"http://srv", "http://srv"},
      {"http://srv/", "http://srv"},
      // Other schemes alike.
      {"rtmp://alice:S3cr3tPw@h:1935/alice/S3cr3tPw/1", "rtmp://h:1935"},
      {"file:///home/alice/S3cr3tPw.m3u", "file://"},
      // Not an absolute address: its host and port, or only its scheme.
      {"player_api.php?username=bob&password=s3cret", "player_api.php"},
      {"h:8080/alice/S3cr3tPw/12345", "h:8080"},
      {"alice:S3cr3tPw@h/x", "h"},
      {"//alice@h:81/S3cr3tPw", "h:81"},
      {"data:text/plain,alice:S3cr3tPw", "data:"},
      {"mailto:alice:S3cr3tPw", "mailto:"},
  };
  for (const Case& c : cases) EXPECT_EQ(redactUrl(QString::fromUtf8(c.in)), c.out) << c.in;
  EXPECT_EQ(redactUrl(QUrl::fromEncoded("http://u%20x:p%2Fw@h/live/u%20x/p%2Fw/1.ts?password=p")),
            "http://h/live/1.ts");
}

TEST(Redaction, CredentialsInAnAddressAreFoundDecoded) {
  const QUrl url = QUrl::fromEncoded(
      "http://ui:pi@h/live/us%20er/pa%2Fss/1.ts?username=qu&Password=qp&action=x");
  const QStringList found = credentialsIn(url);
  for (const char* s : {"ui", "pi", "us er", "pa/ss", "qu", "qp"})
    EXPECT_TRUE(found.contains(QString::fromUtf8(s))) << s;
  EXPECT_FALSE(found.contains("x"));
  EXPECT_TRUE(credentialsIn(QUrl("http://h/live/u/p/1.ts?action=x")).contains("p"));
  EXPECT_FALSE(credentialsIn(QUrl("http://h/live/u/p/1.ts?action=x")).contains("1.ts"));
  EXPECT_TRUE(credentialsIn(QUrl("http://h/player_api.php")).isEmpty());
  EXPECT_EQ(credentialsIn(QUrl::fromEncoded("http://h/playlist/al%20ice/S3cr3tPw/m3u_plus")),
            (QStringList{"playlist", "al ice", "S3cr3tPw", "m3u_plus"}));
}

TEST(Redaction, ErrorTextsKeepTheirWordsButNoSecret) {
  const QStringList secrets{"bobby", "pa ss/wd"};
  const QString text =
      "Error transferring http://srv/live/bobby/pa%20ss%2Fwd/1.ts - server replied: Not Found; "
      "retry with http://bobby:x@srv/xmltv.php?username=bobby&password=pa%20ss%2Fwd or "
      "username=bobby, password=pa+ss%2Fwd; echo: bobby pa ss/wd";
  const QString out = redactText(text, secrets);
  EXPECT_EQ(out,
            "Error transferring http://srv/live/1.ts - server replied: Not Found; "
            "retry with http://srv/xmltv.php or "
            "username=***, password=***; echo: *** ***");
  // Secrets too short to mask safely stay out only through the address rules.
  EXPECT_EQ(redactText("code 12 at http://h/live/ab/12/1.ts", {"ab", "12"}),
            "code 12 at http://h/live/1.ts");
}
