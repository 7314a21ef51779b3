/*
 * Builds test tables, turns them into .dbc bytes and prepares broken files for the tool to judge.
 * What small_table builds goes through dbc_of to become a compressed file, and damaged_files then
 * cuts or alters such bytes, or declares a false record count before compressing. Each broken file
 * travels with the words expected of the tool, which quote counts and sizes that follow from the
 * table's layout.
 */
#include "tool_samples.h"

#include "dbf/dbf_header.h"
#include "dbf_samples.h"

namespace quarnelo_test {

// Four descriptors make the header 32 + 4 * 32 + 1 = 161 bytes, and a record takes 1 + 6 + 20 + 5
// + 8 = 40. A header declaring one record therefore promises 201 bytes, a number quoted in
// damaged_files, so changing a field width changes that text.
DbfBuilder small_table(uint32_t records) {
  DbfBuilder table;
  table.field("CODE", 'C', 6).field("NAME", 'C', 20).field("COUNT", 'N', 5).field("SEEN", 'D', 8);
  for (uint32_t i = 0; i < records; i++) {
    // The day runs from 10 to 28, so it has two digits and is a real day of January.
    table.record({std::to_string(100000 + i), "name " + std::to_string(i * 7 % 13),
                  std::to_string(i % 50), "201601" + std::to_string(10 + i % 19)});
  }
  return table;
}

std::vector<uint8_t> dbc_of(const DbfBuilder& table) { return make_dbc(table.build(), 0, 6); }

std::vector<uint8_t> with_stored_crc(std::vector<uint8_t> dbc, uint32_t crc) {
  const uint32_t at = quarnelo::header_size_field(dbc.data());
  // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; i++) dbc[at + i] = static_cast<uint8_t>(crc >> (8 * i));
  return dbc;
}

std::vector<DamagedFile> damaged_files() {
  const std::vector<uint8_t> good = dbc_of(small_table(40));
  const uint32_t stream_at = quarnelo::header_size_field(good.data()) + 4;
  std::vector<DamagedFile> files;

  // Keeps the header, the checksum and half of the stream, so the promised record count can still
  // be read.
  std::vector<uint8_t> cut(good.begin(), good.begin() + stream_at + (good.size() - stream_at) / 2);
  files.push_back({"cut.dbc", cut, "is incomplete: the header promises 40 records"});

  files.push_back({"wrong-crc.dbc", with_stored_crc(good, 0x12345678),
                   "its stored CRC-32 is 12345678 but the table it holds has"});

  std::vector<uint8_t> bad_stream = good;
  bad_stream[stream_at + 1] = 7;  // no dictionary size of 7 bits
  files.push_back({"bad-stream.dbc", bad_stream, "its compressed data is not valid"});

  // The header promises more records than the table holds.
  files.push_back({"incomplete.dbc", dbc_of(small_table(40).declared_records(45)),
                   "the header promises 45 records, the file holds 40"});

  // The header promises one record; the table goes on far past it.
  files.push_back({"too-long.dbc", dbc_of(small_table(400).declared_records(1)),
                   "it decompresses to more than the 201 bytes its header declares"});

  const std::string page = "<!DOCTYPE html>\n<html><body>Not Found</body></html>\n";
  files.push_back({"page.dbc", std::vector<uint8_t>(page.begin(), page.end()),
                   "is an HTML page, not a .dbc or .dbf file"});

  files.push_back({"empty.dbc", {}, "is an empty file"});
  return files;
}

}  // namespace quarnelo_test
