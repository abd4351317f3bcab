#pragma once
// Cases of a table by their names in GoogleTest's messages. A parameter GoogleTest
// knows nothing of is printed as its raw bytes ("GetParam() = 32-byte object <E8-CA
// ...>"); a case with a `name` prints as that name instead. A test file makes it
// found beside its cases with
//
//   using testing_support::PrintTo;
#include <ostream>
#include <string>

namespace testing_support {

template <class Case>
concept NamedCase = requires(const Case& c) { std::string(c.name); };

template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace testing_support
