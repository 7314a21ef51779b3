// The publisher's file names read into type, state, year, month and part.
#include <gtest/gtest.h>

#include <string>

#include "files/source_name.h"

namespace quarnelo {
namespace {

// Month 0 and an empty part mean that the name has none. Four digits are read by the kind of file:
// in RDSP2301 they are year 23 and month 01, while in DNSP2001 they are the year 2001, although 20
// and 01 would also make January 2020. Two-digit years fall in either century: 98 gives 1998 and
// 23 gives 2023.
TEST(SourceName, ReadsMonthlyYearlyAndSinanNames) {
  const struct {
    const char* path;
    bool matched;
    const char* type;
    const char* uf;
    int year, month;
    const char* part;
  } cases[] = {
      {"PASP2301a.dbc", true, "PA", "SP", 2023, 1, "a"},
      {"/data/sia/PASP2301b.DBC", true, "PA", "SP", 2023, 1, "b"},
      {"RDSP2301.dbc", true, "RD", "SP", 2023, 1, ""},
      {"rdpr9812.dbc", true, "RD", "PR", 1998, 12, ""},
      {"DOSP2019.dbc", true, "DO", "SP", 2019, 0, ""},
      {"DNSP2001.dbc", true, "DN", "SP", 2001, 0, ""},
      {"DENGBR19.dbc", true, "DENG", "BR", 2019, 0, ""},
      {"LEIVMA16.dbc", true, "LEIV", "MA", 2016, 0, ""},
      {"STAC1913", true, "ST", "AC", 1913, 0, ""},  // no month 13: the year 1913
      {"PAXX2301.dbc", false, "", "", 0, 0, ""},          // no such state
      {"DOSP2019a.dbc", false, "", "", 0, 0, ""},         // a yearly file has no part
      {"notes.dbc", false, "", "", 0, 0, ""},
      {"PASP23.dbc", false, "", "", 0, 0, ""},
  };
  for (const auto& c : cases) {
    SourceName name;
    ASSERT_EQ(parse_source_name(c.path, &name), c.matched) << c.path;
    // For a refused name the test asks for nothing but the refusal; the empty fields in its case
    // are fillers.
    if (!c.matched) continue;
    EXPECT_EQ(name.type, c.type) << c.path;
    EXPECT_EQ(name.uf, c.uf) << c.path;
    EXPECT_EQ(name.year, c.year) << c.path;
    EXPECT_EQ(name.month, c.month) << c.path;
    EXPECT_EQ(name.part, c.part) << c.path;
  }
}

}  // namespace
}  // namespace quarnelo
