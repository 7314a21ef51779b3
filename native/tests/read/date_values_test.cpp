// Date fields against R's as.Date(x, "%Y%m%d"): the cases of date_cases.inc
// were written by make_date_cases.R. The regular values must give R's day
// numbers; every other value must be left to R (irregular) or be missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "column_harness.h"
#include "values/field_values.h"

namespace quarnelo {
namespace {

// This only marks rows of the table and is never expected in the output, where NA_REAL stands for
// missing. NA_REAL has a fraction, so no whole day number can equal it.
constexpr double kRMissing = -1e300;  // R's NA in the generated table
const double NA_REAL = -12345.5;

struct DateCase {
  const char* text;
  double r_days;
};

const DateCase kCases[] = {
#include "date_cases.inc"
};

bool is_eight_digits(const std::string& s) {
  if (s.size() != 8) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

TEST(Dates, AgreeWithRsAsDate) {
  std::vector<std::string> texts;
  for (const DateCase& c : kCases) texts.push_back(c.text);
  // Fields are 12 wide, so shorter texts get trailing spaces. A text over 12 characters would make
  // ColumnBlock throw.
  const quarnelo_test::ColumnBlock block(texts, 12);
  std::vector<double> out(texts.size(), 0);
  std::vector<size_t> irregular;
  parse_dates(block.column(), out.data(), NA_REAL, &irregular);
  std::vector<bool> is_irregular(texts.size(), false);
  for (size_t i = 0; i < irregular.size(); i++) {
    ASSERT_LT(irregular[i], texts.size());
    if (i > 0) {
      // The irregular rows must come in strictly rising order, which also rules out a row listed
      // twice.
      ASSERT_LT(irregular[i - 1], irregular[i]);
    }
    is_irregular[irregular[i]] = true;
  }
  for (size_t i = 0; i < texts.size(); i++) {
    std::string trimmed = texts[i];
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(0, 1);
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    const bool missing = trimmed.empty() || trimmed == "00000000";
    // Rows that must be parsed directly have eight digits once trimmed, a year other than 0000,
    // and a day number from R. An impossible date such as 20160230 has the digits but no day
    // number, so it belongs to the irregular rows.
    const bool fast = is_eight_digits(trimmed) && trimmed.compare(0, 4, "0000") != 0 &&
                      kCases[i].r_days != kRMissing;
    if (missing) {
      EXPECT_FALSE(is_irregular[i]) << texts[i];
      EXPECT_EQ(out[i], NA_REAL) << texts[i];
    } else if (fast) {
      EXPECT_FALSE(is_irregular[i]) << texts[i] << " is a plain date";
      EXPECT_EQ(out[i], kCases[i].r_days) << texts[i];
    } else {
      EXPECT_TRUE(is_irregular[i]) << texts[i] << " is read by R's rule";
      // A row listed as irregular still has its value in out: R's day number, or NA_REAL where R
      // finds no date.
      if (kCases[i].r_days == kRMissing) {
        EXPECT_EQ(out[i], NA_REAL) << texts[i];
      } else {
        EXPECT_EQ(out[i], kCases[i].r_days) << texts[i];
      }
    }
  }
}

TEST(Dates, EndTheirTextAtANul) {
  // The lengths are given because a plain C string would end at the NUL, and the literals are
  // split because \0 would take the digits after it into the escape. The text before the NUL is
  // 20160101 (day 16801), 2016 (too short, so irregular) and nothing (missing).
  const std::vector<std::string> texts = {std::string("20160101\0", 9),
                                          std::string("2016\0" "0101", 9),
                                          std::string("\0" "20160101", 9)};
  const quarnelo_test::ColumnBlock block(texts, 9);
  std::vector<double> out(3);
  std::vector<size_t> irregular;
  parse_dates(block.column(), out.data(), NA_REAL, &irregular);
  EXPECT_EQ(out[0], 16801.0);
  EXPECT_EQ(irregular, std::vector<size_t>{1});
  EXPECT_EQ(out[2], NA_REAL);
}

}  // namespace
}  // namespace quarnelo
