/*
 * Runs collectEntryArguments() over a table of argument vectors and compares whole lists, so
 * order, count and content are checked together. The call without any argv stands apart, because
 * the table's vectors all hold at least a program path.
 */
#include "host/linux/entry_arguments.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/case_names.h"

namespace oskelu::host {
namespace {

using testing_support::PrintTo;

struct ArgsCase {
  const char* name;
  // No null pointer is stored at the end, so in these cases argc alone stops the loop.
  std::vector<const char*> argv;  // argv[0] is the program path
  QStringList expected;
};

class EntryArguments : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(EntryArguments, ComeInOrderWithoutTheProgramPath) {
  const ArgsCase& c = GetParam();
  EXPECT_EQ(collectEntryArguments(int(c.argv.size()), c.argv.data()), c.expected);
}

// In the last case "caf\xe9" ends in a lead byte with nothing after it, and the next argument
// encodes a surrogate, which UTF-8 forbids; "b" must still come fourth.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryArguments,
    ::testing::Values(
        ArgsCase{"none", {"/opt/oskelu/oskelu"}, {}},
        ArgsCase{"spacesAndQuotes", {"/p/oskelu", "with space", "\"quoted\"", "it's"},
                 {"with space", "\"quoted\"", "it's"}},
        ArgsCase{"nonAscii", {"oskelu", "Z\xc3\xbcrich", "\xe6\x9d\xb1\xe4\xba\xac \xe2\x82\xac"},
                 {QString::fromUtf8("Zürich"), QString::fromUtf8("東京 €")}},
        ArgsCase{"emptyArgumentKeepsItsPlace", {"oskelu", "a", "", "b"}, {"a", "", "b"}},
        // Not UTF-8: an empty text in its place, the rest keep their positions.
        ArgsCase{"invalidUtf8", {"oskelu", "a", "caf\xe9", "\xed\xa0\x80", "b"}, {"a", "", "", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With a null argv the early return has to act before the loop could read argv[1].
TEST(EntryArgumentsEdge, NoArgvAtAll) {
  EXPECT_TRUE(collectEntryArguments(0, nullptr).isEmpty());
}

}  // namespace
}  // namespace oskelu::host
