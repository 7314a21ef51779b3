// Writes the generated seeds of read_table_fuzzer:
//   fuzz_make_read_table_seeds <corpus folder> <folder of the real .dbc files>
// into <corpus folder>/read_table/, which must exist: small real files, and
// tables of every field type as .dbc and plain files, sound and damaged in
// each way the reader tells apart.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "dbf_builder.h"
#include "dbf_samples.h"

using quarnelo_test::DbfBuilder;
using Bytes = std::vector<uint8_t>;

namespace {

// Set once by main before the first call of seed, which puts it in front of each file name.
std::string folder;

void seed(const std::string& name, const Bytes& bytes) {
  quarnelo_test::write_file(folder + "/" + name, bytes);
}

// Every field type and the values that take each parser's rarer paths.
DbfBuilder typed_table() {
  DbfBuilder b;
  b.field("NOME", 'C', 8).field("IDADE", 'N', 4).field("QTD", 'F', 9).field("PESO", 'N', 8, 2);
  b.field("NASC", 'D', 8).field("VIVO", 'L', 1).field("OBS", 'M', 10);
  // São in the second row is code page 850: 0xC6 opens a two-byte UTF-8 sequence that 'o' cannot
  // finish. The third name needs its length of 3, or the string would end at the NUL. The last
  // name fills its 8 bytes and ends in a lone 0xC3, like a character cut by the field's width.
  // 20160229 is a real day, 20160230 is not.
  const std::vector<std::vector<std::string>> rows = {
      {"Jos\xC3\xA9", "12", "1.9", "3.25", "20160229", "T", "memo"},
      {"S\xC6o", "-1.9", "1e10", "0x10", "20160230", "f", ""},
      {std::string("A\0B", 3), "nan", "inf", "12abc", "00000000", "?", "x"},
      {"  ", "", "-inf", "*", "2016 101", "Y", "\xFF\xFE"},
      {"ABCDEFG\xC3", "1 2", "3e9", "- 3", "99991231", "n", "a\r\nb"},
  };
  for (size_t i = 0; i < rows.size(); i++) b.record(rows[i], i == 2);
  return b;
}

// Puts a 0x0D before every 0x0A, even one that already has it: 0D 0A becomes 0D 0D 0A.
Bytes text_mode_damage(const Bytes& bytes) {
  Bytes out;
  for (uint8_t b : bytes) {
    if (b == 0x0A) out.push_back(0x0D);
    out.push_back(b);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <corpus folder> <real .dbc folder>\n", argv[0]);
    return 2;
  }
  try {
    folder = std::string(argv[1]) + "/read_table";
    const std::string real = argv[2];
    seed("real-LEIVAC15.dbc", quarnelo_test::read_file(real + "/LEIVAC15.dbc"));
    seed("real-LTANSE16.dbc", quarnelo_test::read_file(real + "/LTANSE16.dbc"));

    const DbfBuilder typed = typed_table();
    const Bytes dbf = typed.build();
    const Bytes dbc = quarnelo_test::make_dbc(dbf, 0, 6);
    const size_t header_size = typed.header_size();
    seed("typed-mode0-dict6.dbc", dbc);
    seed("typed-mode1-dict4.dbc", quarnelo_test::make_dbc(dbf, 1, 4));
    seed("typed-plain.dbf", dbf);
    Bytes no_end = dbf;
    no_end.pop_back();
    seed("typed-plain-no-end-byte.dbf", no_end);
    seed("typed-cut.dbc", Bytes(dbc.begin(), dbc.end() - 3));
    // Keeps the header and two of the four bytes of the check value.
    seed("typed-cut-in-check-value.dbc", Bytes(dbc.begin(), dbc.begin() + header_size + 2));
    Bytes wrong_crc = dbc;
    // Flips bits in the first byte of the check value only, so the stream itself still decodes.
    wrong_crc[header_size] ^= 0x5A;
    seed("typed-wrong-crc.dbc", wrong_crc);
    seed("typed-text-mode-damage.dbc", text_mode_damage(dbc));

    DbfBuilder more = typed_table();
    // The header declares seven records and the table holds five.
    more.declared_records(7);
    seed("typed-incomplete.dbc", quarnelo_test::make_dbc(more.build(), 0, 5));
    DbfBuilder fewer = typed_table();
    // The header declares one record; five follow, and then 4200 spaces.
    fewer.declared_records(1);
    Bytes long_table = fewer.build();
    long_table.insert(long_table.end(), 4200, ' ');
    seed("typed-too-long.dbc", quarnelo_test::make_dbc(long_table, 1, 6));
    DbfBuilder unterminated = typed_table();
    unterminated.terminated(false);
    seed("typed-no-header-end.dbc", quarnelo_test::make_dbc(unterminated.build(), 0, 4));

    DbfBuilder overflow;
    overflow.field("N", 'N', 9).field("M", 'N', 3);
    for (int r = 0; r < 300; r++) {
      // Row 200 is the first value past the int32 range, after 199 * 7 = 1393, so the column
      // overflows in mid-table. The second column never overflows and has "nan" in every ninth
      // row.
      overflow.record({r == 200 ? "1e10" : std::to_string(r * 7), r % 9 ? "1" : "nan"});
    }
    seed("integer-overflow.dbc", quarnelo_test::make_dbc(overflow.build(), 0, 6));

    const std::string html = "<!DOCTYPE html><html><body>Not found</body></html>";
    // Read as a header, bytes 8 and 9 are 'E' and a space, 0x2045: a header of 8261 bytes in a
    // file of 50.
    seed("html-page.dbc", Bytes(html.begin(), html.end()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
