#include "core/models/json_read.h"

#include <gtest/gtest.h>

#include <string>

using namespace oskelu::core;

namespace {

std::string nested(std::size_t depth, const std::string& inner = "1") {
  std::string s;
  s.reserve(depth * 6 + inner.size());
  for (std::size_t i = 0; i < depth; ++i) s += (i % 2) ? "{\"k\":" : "[";
  s += inner;
  for (std::size_t i = depth; i-- > 0;) s += (i % 2) ? "}" : "]";
  return s;
}

std::string manyKeys(int n, bool withRepeats) {
  std::string s = "{";
  for (int i = 0; i < n; ++i) {
    if (i) s += ',';
    s += "\"k" + std::to_string(withRepeats ? i % (n / 2) : i) + "\":" + std::to_string(i);
  }
  return s + "}";
}

}  // namespace

// Whatever the library's own parser accepts, the bounded reader reads the same,
// member order, number kinds and repeated keys included.
TEST(JsonRead, ReadsWhatTheLibraryReads) {
  const std::string docs[] = {
      R"({"z":1,"a":[2.0,"x",-3,18446744073709551615],"m":null,"t":true})",
      R"({"a":1,"b":2,"a":3})",
      R"({"":1,"a":2,"":3,"a":{"":4,"":5}})",
      R"([[],{},[{}],"\u00e9\ud83d\ude00"])",
      "  42 ",
      "\"text\"",
      manyKeys(40, true),
      manyKeys(40, false),
  };
  for (const std::string& d : docs) {
    const Json expected = Json::parse(d);
    const Json got = readJson(d);
    EXPECT_EQ(got, expected) << d;
    EXPECT_EQ(got.dump(), expected.dump()) << d;
  }
}

TEST(JsonRead, MalformedTextFailsWithoutQuotingIt) {
  for (const std::string d : {"", "{\"a\": secret", "[1,2", "{} {}", "\"\xFF\"", "[1,]", "nul"}) {
    try {
      readJson(d);
      ADD_FAILURE() << "read: " << d;
    } catch (const JsonReadError& e) {
      EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
    }
  }
}

TEST(JsonRead, NestingIsBounded) {
  EXPECT_NO_THROW(readJson(nested(kMaxJsonDepth)));
  EXPECT_THROW(readJson(nested(kMaxJsonDepth + 1)), JsonReadError);
  EXPECT_THROW(readJson(nested(3), 2), JsonReadError);
  // A hostile reply: deep enough to overflow any recursive walk of the value.
  try {
    readJson(nested(100'000));
    ADD_FAILURE() << "read";
  } catch (const JsonReadError& e) {
    EXPECT_NE(std::string(e.what()).find("deeper"), std::string::npos) << e.what();
  }
  // Deep nesting in a later member, after a complete one, counts the same.
  EXPECT_THROW(readJson("[{\"a\":1}," + nested(300) + "]"), JsonReadError);
}
