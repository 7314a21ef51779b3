// The tool's reading of irregular date texts against R's
// as.Date(x, "%Y%m%d"): every case of date_cases.inc, written from R by
// make_date_cases.R (the reader's trimming of spaces included).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "csv_values.h"
#include "values/r_date_parse.h"

namespace quarnelo::tool {
namespace {

constexpr double kRMissing = -1e300;  // R's NA in the generated table

struct DateCase {
  const char* text;
  double r_days;
};

const DateCase kCases[] = {
#include "date_cases.inc"
};

std::string trimmed(std::string text) {
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(RDates, AgreeWithRsAsDate) {
  for (const DateCase& c : kCases) {
    const std::string text = trimmed(c.text);
    int64_t days = 0;
    const bool read = read_r_date(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &days);
    if (c.r_days == kRMissing) {
      EXPECT_FALSE(read) << "'" << c.text << "' is NA in R, not " << days;
    } else {
      EXPECT_TRUE(read) << "'" << c.text << "' is a date in R";
      EXPECT_EQ(static_cast<double>(days), c.r_days) << "'" << c.text << "'";
    }
  }
}

TEST(RDates, WrittenAsIsoText) {
  const struct {
    double days;
    const char* text;
  } cases[] = {
      {0, "1970-01-01"},          {-1, "1969-12-31"},        {16801, "2016-01-01"},
      {16860, "2016-02-29"},      {11016, "2000-02-29"},     {2932896, "9999-12-31"},
      {-719162, "0001-01-01"},    {-719528, "0000-01-01"},   {-719469, "0000-02-29"},
  };
  for (const auto& c : cases) {
    std::string text;
    append_date_field(c.days, &text);
    EXPECT_EQ(text, c.text) << c.days;
  }
  std::string missing;
  append_date_field(r_missing_double(), &missing);
  EXPECT_EQ(missing, "");
}

}  // namespace
}  // namespace quarnelo::tool
