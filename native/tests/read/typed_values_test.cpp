// The readers of typed values (col_types): what each takes and refuses.
#include "values/typed_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace quarnelo {
namespace {

// The whole text must be a decimal integer: a leading space or a trailing letter refuses it. The
// range is symmetric, so -2147483648 is refused although an int32_t can hold it; in R that value
// is NA_integer_.
TEST(TypedValues, Integers) {
  const struct {
    const char* text;
    bool fits;
    int32_t value;
  } cases[] = {{"12", true, 12},          {"-7", true, -7},       {"+5", true, 5},
               {"007", true, 7},          {"2147483647", true, 2147483647},
               {"-2147483647", true, -2147483647},
               {"-2147483648", false, 0}, {"2147483648", false, 0}, {"99999999999999999999", false, 0},
               {"1.5", false, 0},         {"1e3", false, 0},      {"-", false, 0},
               {"", false, 0},            {"12a", false, 0},      {" 1", false, 0}};
  for (const auto& c : cases) {
    int32_t value = 0;
    EXPECT_EQ(read_integer_text(c.text, std::strlen(c.text), &value), c.fits) << c.text;
    // The value is compared only after a success; what a refused text leaves in it is not pinned
    // down here.
    if (c.fits) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// Digits on one side of the point are enough, so ".5" and "1." are read but "." is not, and an
// exponent needs digits of its own. Hexadecimal is refused, although strtod would take "0x10".
TEST(TypedValues, Doubles) {
  const struct {
    const char* text;
    bool fits;
    double value;
  } cases[] = {{"1.5", true, 1.5},    {"-2e3", true, -2000}, {".5", true, 0.5},   {"+0.25", true, 0.25},
               {"7", true, 7},        {"1E-2", true, 0.01},  {"Inf", true, HUGE_VAL},
               {"-infinity", true, -HUGE_VAL},               {"1,5", false, 0},    {"abc", false, 0},
               {"0x10", false, 0},    {"", false, 0},        {"1.", true, 1},     {".", false, 0},
               {"1e", false, 0},      {"--1", false, 0}};
  for (const auto& c : cases) {
    double value = 0;
    EXPECT_EQ(read_double_text(c.text, std::strlen(c.text), &value), c.fits) << c.text;
    if (c.fits) {
      // The comparison is exact, with no tolerance: "1E-2" must give the very double that the
      // literal 0.01 does.
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  // NaN is unequal even to itself, so it cannot stand in the table above, which compares with
  // EXPECT_EQ.
  double nan = 0;
  EXPECT_TRUE(read_double_text("NaN", 3, &nan));
  EXPECT_TRUE(std::isnan(nan));
}

TEST(TypedValues, Logicals) {
  for (const char* yes : {"T", "t", "TRUE", "true", "Yes", "y", "1"}) {
    // Starting at -1, neither 0 nor 1, shows up a reader that returns true without storing a
    // value.
    int32_t value = -1;
    EXPECT_TRUE(read_logical_text(yes, std::strlen(yes), &value)) << yes;
    EXPECT_EQ(value, 1) << yes;
  }
  for (const char* no : {"F", "false", "NO", "n", "0"}) {
    int32_t value = -1;
    EXPECT_TRUE(read_logical_text(no, std::strlen(no), &value)) << no;
    EXPECT_EQ(value, 0) << no;
  }
  // Words must match as a whole: "tru" is cut short and "yess" runs on, and both are refused.
  for (const char* neither : {"", "2", "maybe", "tru", "yess"}) {
    int32_t value = -1;
    EXPECT_FALSE(read_logical_text(neither, std::strlen(neither), &value)) << neither;
  }
}

// Days count from 1970-01-01, negative before it: 5 January 1969 is 4 - 365 = -361. With %y, 19
// means 2019 but 69 means 1969. Without separators the digits must fit exactly, so seven or nine
// of them fail "%d%m%Y", while "2019-1-5" passes with single digits. A day its month lacks, such
// as 31 February, is refused.
TEST(TypedValues, DatesInAFormat) {
  const struct {
    const char* format;
    const char* text;
    bool fits;
    int64_t days;
  } cases[] = {{"%d%m%Y", "31012019", true, 17927},  {"%d%m%Y", "31022019", false, 0},
               {"%d%m%Y", "29022020", true, 18321},  {"%d%m%Y", "0101201", false, 0},
               {"%d%m%Y", "010120190", false, 0},    {"%Y-%m-%d", "2019-1-5", true, 17901},
               {"%Y-%m-%d", "2019-01-05", true, 17901}, {"%Y-%m-%d", "2019/01/05", false, 0},
               {"%d/%m/%y", "05/01/19", true, 17901}, {"%d/%m/%y", "05/01/69", true, -361},
               {"%Y%m%d", "19700101", true, 0},      {"%Y%m%d", "00000000", false, 0},
               {"%Y%%%m%d", "2019%0105", true, 17901}};
  for (const auto& c : cases) {
    DateFormat format;
    std::string problem;
    ASSERT_TRUE(format.parse(c.format, &problem)) << c.format << ": " << problem;
    int64_t days = 0;
    EXPECT_EQ(format.read(c.text, std::strlen(c.text), &days), c.fits) << c.format << " " << c.text;
    if (c.fits) {
      EXPECT_EQ(days, c.days) << c.format << " " << c.text;
    }
  }
  // In turn: no year, a lone % at the end, an unknown %q, and nothing at all. Each must also leave
  // a message in problem.
  for (const char* bad : {"%d%m", "%Y%m%d%", "%d%q%Y", ""}) {
    DateFormat format;
    std::string problem;
    EXPECT_FALSE(format.parse(bad, &problem)) << bad;
    EXPECT_FALSE(problem.empty()) << bad;
  }
}

// A conversion reads by the rules of its type, and refuses what is no type.
TEST(TypedValues, ConversionsOfColumns) {
  // One double carries the result of each type: a logical gives 1 or 0, a date its day count, so 2
  // January 1970 is 1. The type picks the rules, which is why "1.5" fails as an integer and passes
  // as a double.
  const struct {
    const char* type;
    const char* format;
    const char* text;
    bool fits;
    double value;
  } cases[] = {{"integer", "", "-12", true, -12},     {"integer", "", "1.5", false, 0},
               {"double", "", "1.5", true, 1.5},      {"double", "", "1,5", false, 0},
               {"logical", "", "yes", true, 1},       {"logical", "", "0", true, 0},
               {"logical", "", "maybe", false, 0},    {"date", "%d%m%Y", "02011970", true, 1},
               {"date", "%Y-%m-%d", "1969-12-31", true, -1},
               {"date", "%Y-%m-%d", "19691231", false, 0}};
  for (const auto& c : cases) {
    TextConversion conversion;
    std::string problem;
    ASSERT_TRUE(conversion.set(c.type, c.format, &problem)) << c.type << ": " << problem;
    double value = -99;
    EXPECT_EQ(conversion.read(c.text, std::strlen(c.text), &value), c.fits) << c.text;
    if (c.fits) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  TextConversion conversion;
  std::string problem;
  EXPECT_FALSE(conversion.set("factor", "", &problem));
  EXPECT_NE(problem.find("unknown column type 'factor'"), std::string::npos) << problem;
  // The same problem string is passed again and may still hold the first message, so the check
  // below looks for different words.
  EXPECT_FALSE(conversion.set("date", "%d%q", &problem));
  EXPECT_NE(problem.find("not valid"), std::string::npos) << problem;
}

}  // namespace
}  // namespace quarnelo
