/*
 * Fills a DBF table with random rows: a fixed column layout is turned into a header by DbfBuilder,
 * which holds no records here, and the rows are then appended to that same buffer. A column's
 * Shape picks the function that makes its text, and the row loop pads the text to the column's
 * width. One Random runs through the whole table, so adding, dropping or reordering a draw changes
 * what is generated after it.
 */
#include "admissions_table.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dbf_builder.h"
#include "test_random.h"

namespace quarnelo_test {

namespace {

enum class Shape { code, date, name, count, amount };

struct Column {
  char type;
  uint32_t length;
  uint32_t decimals;
  Shape shape;
  uint32_t distinct;  // for codes: how many values the field takes
};

// 77 text fields: 70 codes of 1 to 9 bytes, 5 dates and 2 longer texts; 17
// integer fields; 19 amounts. The lengths add up to 739 bytes after the
// deletion flag.
std::vector<Column> admission_columns() {
  std::vector<Column> columns;
  static const uint8_t kCodeLengths[10] = {1, 2, 2, 3, 4, 6, 7, 8, 9, 4};
  static const uint32_t kDistinct[10] = {2, 5, 12, 30, 4, 80, 150, 900, 3000, 1};
  for (int i = 0; i < 70; i++) {
    // The step of 3 pairs the ten lengths with the ten counts in another order: column 1 is 2
    // bytes wide with 30 values, column 6 is 7 bytes wide with 3000. Columns whose index ends in 3
    // get a count of 1 and stay blank.
    columns.push_back(Column{'C', kCodeLengths[i % 10], 0, Shape::code, kDistinct[(i * 3) % 10]});
  }
  for (int i = 0; i < 5; i++) columns.push_back(Column{'C', 8, 0, Shape::date, 0});
  columns.push_back(Column{'C', 40, 0, Shape::name, 0});
  columns.push_back(Column{'C', 30, 0, Shape::name, 0});
  static const uint8_t kIntegerLengths[17] = {2, 3, 3, 4, 4, 5, 6, 9, 2, 3, 4, 5, 6, 7, 8, 9, 3};
  for (uint8_t length : kIntegerLengths) {
    columns.push_back(Column{'N', length, 0, Shape::count, 0});
  }
  for (int i = 0; i < 19; i++) {
    columns.push_back(Column{'N', i < 4 ? 11u : 12u, 2, Shape::amount, 0});
  }
  return columns;
}

std::string code_value(Random& random, const Column& c, size_t field) {
  if (c.distinct == 1) return "";  // a field left blank in every record
  // Skewed towards the first values, as real codes are.
  const uint32_t pick = random.below(4) == 0 ? random.below(c.distinct) : random.below(3);
  // Column 4 with pick 2 gives 2 * 7 + 4 = 18, padded to "0018"; column 1 with pick 20 gives 141,
  // cut to its last two digits, "41".
  std::string value = std::to_string(pick * 7 + field % 5);
  if (value.size() > c.length) value = value.substr(value.size() - c.length);
  return std::string(c.length - value.size(), '0') + value;
}

// Days stop at 28 so that the date is valid in any month.
std::string date_value(Random& random) {
  char text[9];
  std::snprintf(text, sizeof text, "2024%02u%02u", 1 + random.below(12), 1 + random.below(28));
  return text;
}

std::string name_value(Random& random, uint32_t length) {
  static const char* const kWords[] = {"HOSPITAL", "MUNICIPAL", "SANTA",  "CASA",
                                       "REGIONAL", "CLINICA",   "GERAL",  "DE",
                                       "SAO",      "JOSE",      "MARIA",  "CENTRO"};
  std::string value;
  while (true) {
    const std::string word = kWords[random.below(12)];
    // The 1 is the space before the word, counted for the first word too. The first word that does
    // not fit ends the text, even if a shorter one would still fit.
    if (value.size() + word.size() + 1 > length) break;
    if (!value.empty()) value += ' ';
    value += word;
  }
  return value;
}

// The value must not be longer than length: the subtraction is unsigned and would wrap to a huge
// count.
std::string right_aligned(const std::string& value, uint32_t length) {
  return std::string(length - value.size(), ' ') + value;
}

std::string count_value(Random& random, uint32_t length) {
  uint32_t limit = 1;
  // Stopping at six digits keeps the power of ten within 32 bits for wide fields. The columns here
  // are at least 2 wide, so the values drawn run from 0 to 99.
  for (uint32_t i = 0; i < length && i < 6; i++) limit *= 10;
  const uint32_t value = random.below(3) == 0 ? 0 : random.below(limit < 100 ? limit : 100);
  return right_aligned(std::to_string(value), length);
}

// The largest amount, 19999.99, takes 8 characters and so fits the widths of 11 and 12.
std::string amount_value(Random& random, uint32_t length) {
  if (random.below(3) == 0) return right_aligned("0.00", length);
  char text[24];
  std::snprintf(text, sizeof text, "%u.%02u", random.below(20000), random.below(100));
  return right_aligned(text, length);
}

}  // namespace

std::vector<uint8_t> admissions_table(uint32_t records, uint32_t seed) {
  const std::vector<Column> columns = admission_columns();
  DbfBuilder builder;
  for (size_t i = 0; i < columns.size(); i++) {
    char name[24];
    std::snprintf(name, sizeof name, "%s%zu", columns[i].type == 'C' ? "COD" : "VAL", i);
    builder.field(name, columns[i].type, columns[i].length, columns[i].decimals);
  }
  // Records go straight into the table: a builder record per row would hold
  // the whole table twice.
  builder.declared_records(records).end_byte(false);
  std::vector<uint8_t> table = builder.build();
  const uint32_t record_length = builder.record_length();
  // The product is taken in 64 bits, as 32 would overflow beyond about 5.8 million records of 740
  // bytes.
  table.reserve(table.size() + uint64_t{records} * record_length + 1);

  Random random(seed, 7);
  std::string value;
  for (uint32_t r = 0; r < records; r++) {
    table.push_back(' ');
    for (size_t i = 0; i < columns.size(); i++) {
      const Column& c = columns[i];
      switch (c.shape) {
        case Shape::code: value = code_value(random, c, i); break;
        case Shape::date: value = date_value(random); break;
        case Shape::name: value = name_value(random, c.length); break;
        case Shape::count: value = count_value(random, c.length); break;
        case Shape::amount: value = amount_value(random, c.length); break;
      }
      table.insert(table.end(), value.begin(), value.end());
      // Pads codes, dates and names on the right; numbers already have the full width and get
      // nothing. A blank code becomes a field of spaces.
      table.insert(table.end(), c.length - value.size(), ' ');
    }
  }
  table.push_back(0x1A);
  return table;
}

}  // namespace quarnelo_test
