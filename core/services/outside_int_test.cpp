#include "core/services/outside_int.h"

#include <QString>
#include <gtest/gtest.h>

using oskelu::core::parseOutsideInt;

TEST(OutsideInt, ReadsTheAcceptedFormsAndRefusesTheRest) {
  struct Case {
    const char16_t* text;
    std::optional<std::int64_t> want;
  };
  const Case cases[] = {
      {u" 12 ", 12},
      {u"+7", 7},
      {u"-0x1F", -31},
      {u"0X1f", 31},
      {u"012", 12},
      {u"\t\n42\u00A0", 42},
      {u"\uFEFF5", 5},
      {u"-0", 0},
      {u"9223372036854775807", INT64_MAX},
      {u"-9223372036854775808", INT64_MIN},
      {u"0x7FFFFFFFFFFFFFFF", INT64_MAX},
      {u"-0x8000000000000000", INT64_MIN},
      {u"9223372036854775808", std::nullopt},
      {u"-9223372036854775809", std::nullopt},
      {u"0x8000000000000000", std::nullopt},
      {u"99999999999999999999999", std::nullopt},
      {u"12a", std::nullopt},
      {u"1 2", std::nullopt},
      {u"", std::nullopt},
      {u"   ", std::nullopt},
      {u"+", std::nullopt},
      {u"-", std::nullopt},
      {u"0x", std::nullopt},
      {u"+-1", std::nullopt},
      {u"1.0", std::nullopt},
      {u"1e3", std::nullopt},
      {u"٣", std::nullopt},  // only ASCII digits count
      {u"0x1G", std::nullopt},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(parseOutsideInt(text), c.want) << text.toStdString();
  }
}
