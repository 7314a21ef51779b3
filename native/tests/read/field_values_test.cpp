// The values of text, number, integer and logical fields by the rules of
// foreign::read.dbf().
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "column_harness.h"
#include "values/field_values.h"

namespace quarnelo {
namespace {

using quarnelo_test::ColumnBlock;

// The smallest int marks a missing integer, so it can never be a value of an integer column.
constexpr int32_t NA_INT = std::numeric_limits<int32_t>::min();
const double NA_REAL = -12345.5;  // stands for R's NA in these tests
const double NaN = std::nan("");
const double INF = std::numeric_limits<double>::infinity();

// Comparing the bytes tells -0.0 from 0.0, which == takes as equal.
bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The cut at the NUL comes before the trimming: a space, a NUL and B leave one space, which trims
// to nothing. Tabs and newlines are text and stay.
TEST(TextValue, CutsAtTheFirstNulAndTrimsSpacesOnly) {
  const struct {
    std::string field;
    std::string value;  // "" for missing
  } cases[] = {
      {"ABC", "ABC"},           {"  ABC  ", "ABC"},       {"A B  ", "A B"},
      {std::string("A\0B", 3), "A"}, {std::string(" \0B", 3), ""},
      {std::string("\0AB", 3), ""},  {"", ""},              {"     ", ""},
      {"\tA\n", "\tA\n"},       {" \t ", "\t"},            {"\xC3\xA9 ", "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    const TextValue v = text_value(reinterpret_cast<const uint8_t*>(c.field.data()),
                                   static_cast<uint32_t>(c.field.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.data), v.size), c.value) << c.field;
    // The value is a view into the field and not a copy, so it must lie within the field's bytes
    // and is valid only as long as they are.
    if (v.size > 0) {
      EXPECT_GE(reinterpret_cast<const char*>(v.data), c.field.data());
      EXPECT_LE(reinterpret_cast<const char*>(v.data) + v.size, c.field.data() + c.field.size());
    }
  }
}

// The longest start that reads as a number counts and the rest is ignored: 12abc gives 12, and 1 2
// gives 1. Without such a start the field is missing, as with "- 3", where a space parts the sign
// from the digit. A number too large for a double becomes infinity and is still present.
TEST(NumberValue, ReadsTheTextAsStrtodDoes) {
  const struct {
    std::string field;
    bool present;
    double value;
  } cases[] = {
      {"12", true, 12},          {"  -12 ", true, -12},     {"+3", true, 3},
      {"3.25", true, 3.25},      {"-0.5", true, -0.5},      {"5.", true, 5},
      {".5", true, 0.5},         {"0x10", true, 16},        {"12abc", true, 12},
      {"1 2", true, 1},          {"1e3", true, 1000},       {"1E-2", true, 0.01},
      {"inf", true, INF},        {"-Infinity", true, -INF}, {"1e400", true, INF},
      {"\t7", true, 7},          {std::string("4\0" "5", 3), true, 4},
      {"abc", false, 0},         {"*", false, 0},           {"- 3", false, 0},
      {"", false, 0},            {"   ", false, 0},          {".", false, 0},
      {"-", false, 0},           {"+.e1", false, 0},        {std::string("\0" "1", 2), false, 0},
  };
  for (const auto& c : cases) {
    double value = -1;
    const bool present = number_value(reinterpret_cast<const uint8_t*>(c.field.data()),
                                      static_cast<uint32_t>(c.field.size()), &value);
    EXPECT_EQ(present, c.present) << c.field;
    if (c.present) {
      EXPECT_TRUE(same_double(value, c.value)) << c.field << " gave " << value;
    }
  }
  double value;
  const std::string nan = " nan ";
  // A field that says nan is present with the value NaN, which is not the same as missing. It
  // stands apart from the table because a NaN has many bit patterns and same_double would want one
  // of them.
  ASSERT_TRUE(number_value(reinterpret_cast<const uint8_t*>(nan.data()), 5, &value));
  EXPECT_TRUE(std::isnan(value));
  const std::string minus_zero = "-0.000";
  ASSERT_TRUE(number_value(reinterpret_cast<const uint8_t*>(minus_zero.data()), 6, &value));
  EXPECT_TRUE(std::signbit(value)) << "strtod keeps the sign of zero";
}

// Plain decimals of every shape, with far more digits than the fast path
// takes, against strtod bit for bit.
TEST(NumberValue, EqualsStrtodOnManyDecimals) {
  // A fixed start makes the same texts on every run, so a failure can be repeated. It must not be
  // zero, since shifts and xors would then yield zero for ever.
  uint64_t x = 0x9E3779B97F4A7C15ull;
  auto next = [&x]() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  for (int n = 0; n < 200000; n++) {
    std::string text;
    const uint64_t shape = next();
    if (shape % 3 == 0) text.push_back('-');
    const int digits = 1 + static_cast<int>(next() % 24);
    // The remainder runs from 0 to digits + 1, so point runs from -1 to digits. With 3 digits, 0
    // gives .123, 1 gives 1.23, 3 gives 123. through the line after the loop, and -1 gives 123.
    const int point = static_cast<int>(next() % (digits + 2)) - 1;  // -1: none
    const int zeros = static_cast<int>(next() % 4);
    // Up to three leading zeros, and only for one shape in five.
    for (int i = 0; i < zeros && shape % 5 == 0; i++) text.push_back('0');
    for (int i = 0; i < digits; i++) {
      if (i == point) text.push_back('.');
      text.push_back(static_cast<char>('0' + next() % 10));
    }
    if (point == digits) text.push_back('.');
    // Up to 24 digits are more than a double can hold, so the two agree bit for bit only if
    // number_value rounds as strtod does.
    double expected_value = std::strtod(text.c_str(), nullptr);
    double value;
    ASSERT_TRUE(number_value(reinterpret_cast<const uint8_t*>(text.data()),
                             static_cast<uint32_t>(text.size()), &value))
        << text;
    ASSERT_TRUE(same_double(value, expected_value)) << text;
  }
}

TEST(NumberValue, ParsesAColumnWithMissingValues) {
  const ColumnBlock block({"1.5", "", "abc", "-2", " 1e2", "nan"}, 6);
  std::vector<double> out(block.count(), 0);
  parse_numbers(block.column(), out.data(), NA_REAL);
  const double expected[] = {1.5, NA_REAL, NA_REAL, -2, 100};
  // The empty field and abc give NA_REAL, while the field nan keeps its NaN and is checked apart.
  for (size_t i = 0; i < 5; i++) EXPECT_TRUE(same_double(out[i], expected[i])) << i;
  EXPECT_TRUE(std::isnan(out[5]));
}

// An integer column parsed block by block as a reader does: ints until the
// column turns, then doubles for the rest; what it was given so far is
// turned into doubles.
struct IntegerRun {
  // A run that never turns leaves doubles empty. Once it turns, doubles holds every value from the
  // first row on, and ints keeps only those read before the turn.
  bool is_double = false;
  std::vector<int32_t> ints;
  std::vector<double> doubles;
};

IntegerRun parse_integer_blocks(const std::vector<std::vector<std::string>>& blocks) {
  IntegerRun run;
  // One column object serves all the blocks, because it remembers that it has turned.
  IntegerColumn column;
  for (const std::vector<std::string>& values : blocks) {
    const ColumnBlock block(values, 9);
    if (!column.is_double()) {
      std::vector<int32_t> ints(block.count());
      // The return value is the number of values taken: the whole count, or the index of the first
      // value that does not fit. Entries of ints from there on are not used.
      const size_t stop = column.parse_ints(block.column(), ints.data(), NA_INT);
      run.ints.insert(run.ints.end(), ints.begin(), ints.begin() + static_cast<std::ptrdiff_t>(stop));
      if (stop == block.count()) continue;
      // The missing mark must be translated; as a plain number it would turn into the value
      // -2147483648.
      for (int32_t v : run.ints) run.doubles.push_back(v == NA_INT ? NA_REAL : v);
      std::vector<double> rest(block.count() - stop);
      // The value that stopped the ints is read again here as a double. For 1.9 and 1e10, stop is
      // 1 and the doubles become 1 and 1e10: the 1.9 was already cut to 1 before the turn.
      column.parse_doubles(block.column(stop), rest.data(), NA_REAL);
      run.doubles.insert(run.doubles.end(), rest.begin(), rest.end());
      continue;
    }
    std::vector<double> rest(block.count());
    column.parse_doubles(block.column(), rest.data(), NA_REAL);
    run.doubles.insert(run.doubles.end(), rest.begin(), rest.end());
  }
  run.is_double = column.is_double();
  return run;
}

TEST(IntegerColumn, TruncatesTowardZeroAndTakesNanAsMissing) {
  // 2147483e3 is 2147483000 and still fits an int. Neither nan nor a fraction turns the column
  // into doubles.
  const IntegerRun run = parse_integer_blocks(
      {{"1.9", "-1.9", "nan", "", "abc", "0x10"}, {"2147483e3", "-214748e4", "0.9", "-0"}});
  EXPECT_FALSE(run.is_double);
  const std::vector<int32_t> expected = {1, -1, NA_INT, NA_INT, NA_INT, 16,
                                         2147483000, -2147480000, 0, 0};
  EXPECT_EQ(run.ints, expected);
}

TEST(IntegerColumn, TurnsIntoDoublesAtTheFirstValueBeyondItsRange) {
  // What a value becomes depends on which side of the turn it lies: before it, 1.9 gives 1 and nan
  // gives NA_REAL; from it on, 1.9 stays 1.9 and nan stays NaN. The turn also holds for later
  // blocks, where 2.5 keeps its fraction.
  const struct {
    const char* what;
    std::vector<std::vector<std::string>> blocks;
    std::vector<double> doubles;  // NaN where the value must be NaN
  } cases[] = {
      {"after a value", {{"1.9", "1e10"}}, {1, 1e10}},
      {"first value", {{"1e10", "1.9"}}, {1e10, 1.9}},
      {"NaN before and after", {{"nan", "2147484e3", "nan", "-1.5"}},
       {NA_REAL, 2147484000.0, NaN, -1.5}},
      {"infinity", {{"3", "inf"}, {"", "2.5"}}, {3, INF, NA_REAL, 2.5}},
      {"minus infinity", {{"-inf"}}, {-INF}},
      {"just below", {{"7"}, {"-214749e4", "0.5"}}, {7, -2147490000.0, 0.5}},
      {"in a later block", {{"1", "2"}, {"3"}, {"4", "1e300", "5.5"}}, {1, 2, 3, 4, 1e300, 5.5}},
  };
  for (const auto& c : cases) {
    const IntegerRun run = parse_integer_blocks(c.blocks);
    EXPECT_TRUE(run.is_double) << c.what;
    ASSERT_EQ(run.doubles.size(), c.doubles.size()) << c.what;
    for (size_t i = 0; i < c.doubles.size(); i++) {
      if (std::isnan(c.doubles[i])) {
        EXPECT_TRUE(std::isnan(run.doubles[i])) << c.what << " " << i;
      } else {
        EXPECT_TRUE(same_double(run.doubles[i], c.doubles[i]))
            << c.what << " " << i << ": " << run.doubles[i];
      }
    }
  }
}

TEST(IntegerColumn, KeepsIntegersFromMinus2147483646To2147483647) {
  // foreign::read.dbf() turns -2147483647 into a double already.
  const std::string values[] = {"2147483647", "-2147483646", "2147483648", "-2147483647",
                                "-2147483646.5", "2147483647.5"};
  const bool turns[] = {false, false, true, true, true, true};
  for (int i = 0; i < 6; i++) {
    IntegerColumn column;
    int32_t out = 0;
    // Each value gets a fresh column, so an earlier turn cannot affect it. A result of 0 means the
    // value was refused, 1 that it was taken.
    const size_t stop = column.parse_ints(quarnelo_test::one_field(values[i]), &out, NA_INT);
    EXPECT_EQ(stop == 0, turns[i]) << values[i];
    if (!turns[i]) {
      EXPECT_EQ(out, std::atoi(values[i].c_str()));
    }
  }
}

// Only leading spaces are skipped before the first byte is taken: a space and T is true, but a tab
// and T is missing. Later bytes do not matter, so Ty is true and No is false. The digits 1 and 0
// are no logicals.
TEST(Logicals, TakeTheFirstByteOfTheText) {
  const std::vector<std::string> values = {"T", "t", "Y", "y", "F",   "f", "N", "n", "?", "",
                                           "1", "0", "x", " T", "Ty", "No", "\tT"};
  const int32_t expected[] = {1, 1, 1, 1, 0, 0, 0, 0, NA_INT, NA_INT,
                              NA_INT, NA_INT, NA_INT, 1, 1, 0, NA_INT};
  const ColumnBlock block(values, 3);
  std::vector<int32_t> out(values.size() + 1, 99);
  parse_logicals(block.column(), out.data(), NA_INT);
  for (size_t i = 0; i < values.size(); i++) EXPECT_EQ(out[i], expected[i]) << values[i];
}

}  // namespace
}  // namespace quarnelo
