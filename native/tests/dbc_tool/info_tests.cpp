// dbc info: the header as text and as JSON that parses, names decoded.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "dbf_samples.h"
#include "json_reader.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "tool_samples.h"

namespace quarnelo_test {
namespace {

TEST(Info, JsonHoldsTheHeader) {
  const TempDir dir;
  DbfBuilder table;
  // A name in code page 850: "AÇÃO".
  table.field(std::string("A\x80\xC7O"), 'C', 4).field("COUNT", 'N', 9).field("RATE", 'F', 6, 2)
      .field("SEEN", 'D', 8).field("OK", 'L', 1);
  table.record({"ab", "1", "0.5", "20160101", "T"}).record({"cd", "2", "1.5", "20160102", "F"});
  const std::vector<uint8_t> dbf = table.build();
  write_file(dir.file("t.dbc"), make_dbc(dbf, 0, 6));
  char crc[16];
  // The checksum is taken over the whole uncompressed table, header included. It is printed as
  // eight lower-case digits with leading zeros, because the JSON holds it as a string and the
  // comparison is exact.
  std::snprintf(crc, sizeof crc, "%08x", crc32_of(dbf.data(), dbf.size()));

  const ToolRun run = run_dbc({"info", "--json", dir.file("t.dbc")});
  ASSERT_EQ(run.status, 0) << run.err;
  const JsonValue info = parse_json(run.out);
  EXPECT_EQ(info["file"].string, dir.file("t.dbc"));
  EXPECT_EQ(info["format"].string, "dbc");
  EXPECT_EQ(info["version"].number, 3);
  EXPECT_EQ(info["last_update"].string, "2024-06-30");
  EXPECT_EQ(info["records"].number, 2);
  EXPECT_EQ(info["record_length"].number, 29);
  // A DBF header is 32 bytes, then 32 for each field and one closing byte, so five fields give
  // 193.
  EXPECT_EQ(info["header_size"].number, 32 + 5 * 32 + 1);
  EXPECT_EQ(info["stored_crc"].string, crc);
  // The last member is the kind of column the tool derives from type and decimals: N without
  // decimals is an integer, while F with two is a double. The first name is expected in UTF-8,
  // where each accented letter takes two bytes.
  const struct {
    const char* name;
    const char* type;
    double length;
    double decimals;
    const char* column;
  } fields[] = {{"A\xC3\x87\xC3\x83O", "C", 4, 0, "text"}, {"COUNT", "N", 9, 0, "integer"},
                {"RATE", "F", 6, 2, "double"},             {"SEEN", "D", 8, 0, "date"},
                {"OK", "L", 1, 0, "logical"}};
  const std::vector<JsonValue>& listed = info["fields"].array;
  // Stops the test on a wrong count, since the loop runs over the listed fields and would
  // otherwise read past the end of the expected ones.
  ASSERT_EQ(listed.size(), std::size(fields));
  for (size_t i = 0; i < listed.size(); i++) {
    EXPECT_EQ(listed[i]["name"].string, fields[i].name);
    EXPECT_EQ(listed[i]["type"].string, fields[i].type);
    EXPECT_EQ(listed[i]["length"].number, fields[i].length);
    EXPECT_EQ(listed[i]["decimals"].number, fields[i].decimals);
    EXPECT_EQ(listed[i]["column"].string, fields[i].column);
  }
}

TEST(Info, AHeaderDamagedByATextModeDownloadIsDescribedAsTheReadersRepairIt) {
  const TempDir dir;
  // Ten records: the record count holds a line feed byte, which the damage
  // turns into two, so that the header as it is makes no sense.
  DbfBuilder table;
  table.field("A", 'C', 5);
  // Ten is 0x0A, the line feed byte. The count stands before the header size and record length, so
  // the extra byte shifts both of them and a plain reading would get all three wrong.
  for (int i = 0; i < 10; i++) table.record({"abcde"});
  const std::vector<uint8_t> dbc = make_dbc(table.build(), 0, 6);
  write_file(dir.file("sound.dbc"), dbc);
  write_file(dir.file("damaged.dbc"), as_text_mode_download(dbc));

  // The undamaged file is the yardstick: the repaired values are compared with what the tool says
  // of it, not with numbers written here.
  const ToolRun sound = run_dbc({"info", "--json", dir.file("sound.dbc")});
  const ToolRun damaged = run_dbc({"info", "--json", dir.file("damaged.dbc")});
  ASSERT_EQ(damaged.status, 0) << damaged.err;
  const JsonValue sound_info = parse_json(sound.out);
  const JsonValue damaged_info = parse_json(damaged.out);
  EXPECT_FALSE(sound_info["text_mode_damage"].boolean);
  EXPECT_TRUE(damaged_info["text_mode_damage"].boolean);
  for (const char* key : {"records", "header_size", "record_length"}) {
    EXPECT_EQ(damaged_info[key].number, sound_info[key].number) << key;
  }
  // The stored checksum comes after the header, so it is found correctly only if the header's true
  // end was worked out.
  EXPECT_EQ(damaged_info["stored_crc"].string, sound_info["stored_crc"].string);
  const ToolRun text = run_dbc({"info", dir.file("damaged.dbc")});
  EXPECT_NE(text.out.find("damaged by a download in text mode"), std::string::npos) << text.out;
}

TEST(Info, OneJsonLinePerFileAndPlainTablesHaveNoCrc) {
  const TempDir dir;
  write_file(dir.file("plain.dbf"), small_table(3).build());
  // The plain table stands between two compressed files, so the checks by position also show that
  // the output keeps the order of the arguments.
  const ToolRun run = run_dbc({"info", "--json", fixture("DNAC2005.DBC"), dir.file("plain.dbf"),
                               fixture("LEIVMA16.dbc")});
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  std::vector<JsonValue> infos;
  // Each line is parsed by itself, and the parser rejects unfinished values and trailing text, so
  // an object spread over several lines or two on one line would throw.
  for (std::string line; std::getline(lines, line);) infos.push_back(parse_json(line));
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(infos[0]["records"].number, 17482);
  EXPECT_EQ(infos[0]["header_size"].number, 865);
  EXPECT_EQ(infos[1]["format"].string, "dbf");
  EXPECT_EQ(infos[1]["stored_crc"].kind, JsonValue::Kind::null);
  EXPECT_EQ(infos[2]["record_length"].number, 517);
}

TEST(Info, TextNamesEachPartAndBadFilesFailAlone) {
  const TempDir dir;
  write_file(dir.file("page.dbc"), {'<', 'h', 't', 'm', 'l', '>', '\n'});
  // The bad file comes first, so the description of the second shows that the tool carried on
  // after the failure.
  const ToolRun run = run_dbc({"info", dir.file("page.dbc"), fixture("LTANSE16.dbc")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(dir.file("page.dbc") + ": is an HTML page"), std::string::npos) << run.err;
  // Each part is searched for separately, so other lines may stand between them, but spacing
  // within a part must match exactly. The header size is one more than the 32 + 63 * 32 + 1 = 2049
  // that the field count gives, so a size worked out from the fields would fail here.
  for (const char* part : {"  format:        .dbc (compressed)\n", "  records:       2\n",
                           "  record length: 234 bytes\n", "  header size:   2050 bytes\n",
                           "  fields:        63\n", "    DT_NOTIFIC  D          8         0  date\n"}) {
    EXPECT_NE(run.out.find(part), std::string::npos) << part << " is not in:\n" << run.out;
  }
}

}  // namespace
}  // namespace quarnelo_test
