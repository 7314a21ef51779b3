// Field types into column types, as foreign::read.dbf() makes them.
#include <gtest/gtest.h>

#include "values/column_kind.h"

namespace quarnelo {
namespace {

// N and F fields without decimals are integers whatever their length, even at 20 characters, and
// one with decimals is a number. Letters count by case: 'N' and 'D' have their own kinds, but 'n'
// and 'd' fall back to text, as do 'M' and 'I'.
TEST(ColumnKind, FollowsTypeLengthAndDecimals) {
  const struct {
    char type;
    uint32_t length, decimals;
    ColumnKind kind;
  } cases[] = {
      {'N', 9, 0, ColumnKind::integer}, {'N', 1, 0, ColumnKind::integer},
      {'N', 10, 0, ColumnKind::integer}, {'N', 5, 2, ColumnKind::number},
      {'F', 9, 0, ColumnKind::integer}, {'F', 20, 0, ColumnKind::integer},
      {'F', 4, 1, ColumnKind::number},  {'D', 8, 0, ColumnKind::date},
      {'L', 1, 0, ColumnKind::logical}, {'C', 9, 0, ColumnKind::text},
      {'M', 10, 0, ColumnKind::text},   {'n', 5, 0, ColumnKind::text},
      {'d', 8, 0, ColumnKind::text},    {'I', 4, 0, ColumnKind::text},
  };
  for (const auto& c : cases) {
    const DbfField field{"F", c.type, 1, c.length, c.decimals};
    EXPECT_EQ(column_kind(field), c.kind) << c.type << c.length << "." << c.decimals;
  }
  // The kind called number goes by the name double in describe().
  EXPECT_STREQ(describe(ColumnKind::number), "double");
  EXPECT_STREQ(describe(ColumnKind::integer), "integer");
}

}  // namespace
}  // namespace quarnelo
