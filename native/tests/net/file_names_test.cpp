// The publisher's names against the patterns of the table of systems, and
// the table itself.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "net/catalog.h"
#include "net/file_names.h"

namespace quarnelo {
namespace {

// One name tried against one pattern for one type. The fields after `matches` are compared only
// when a match is expected; there, an empty text or a 0 means that the pattern yields no such
// field.
struct NameCase {
  const char* pattern;
  const char* type;
  const char* name;
  bool matches;
  const char* uf;
  int year;
  int month;
  const char* part;
};

// RDSP2301.dbc splits into RD, SP, 23 and 01, giving January 2023. Case is ignored in the type,
// the state and the extension, but not in {part}. AMPAC2001 fails for AM although PA is a state:
// the year would then have to be "C2". BR is accepted as literal text and not as a {uf}, so
// DENGBR19 leaves the state empty.
TEST(FileNamesTest, MatchesNamesAndTellsTheirFields) {
  const NameCase cases[] = {
      {"{type}{uf}{yy}{mm}.dbc", "RD", "RDSP2301.dbc", true, "SP", 2023, 1, ""},
      {"{type}{uf}{yy}{mm}.dbc", "RD", "rdsp9812.DBC", true, "SP", 1998, 12, ""},
      {"{type}{uf}{yy}{mm}.dbc", "RD", "RDXX2301.dbc", false, "", 0, 0, ""},   // no such state
      {"{type}{uf}{yy}{mm}.dbc", "RD", "RDSP2313.dbc", false, "", 0, 0, ""},   // month 13
      {"{type}{uf}{yy}{mm}.dbc", "RD", "RJSP2301.dbc", false, "", 0, 0, ""},   // another type
      {"{type}{uf}{yy}{mm}.dbc", "RD", "RDSP2301.dbf", false, "", 0, 0, ""},
      {"{type}{uf}{yy}{mm}{part}.dbc", "PA", "PASP2001a.dbc", true, "SP", 2020, 1, "a"},
      {"{type}{uf}{yy}{mm}{part}.dbc", "PA", "PASP2001.dbc", true, "SP", 2020, 1, ""},
      {"{type}{uf}{yy}{mm}{part}.dbc", "PA", "PASP2001ab.dbc", false, "", 0, 0, ""},
      {"{type}{uf}{yy}{mm}{part}.dbc", "PA", "PASP2001A.dbc", false, "", 0, 0, ""},  // parts are lowercase
      {"{type}{uf}{yy}{mm}{part}.dbc", "AM", "AMPAC2001.dbc", false, "", 0, 0, ""},  // AMP, not AM
      {"DO{uf}{yyyy}.dbc", "DO", "DOAC2019.dbc", true, "AC", 2019, 0, ""},
      {"DOR{uf}{yy}.dbc", "DO", "DORAC95.dbc", true, "AC", 1995, 0, ""},
      {"{type}BR{yy}.dbc", "DENG", "DENGBR19.dbc", true, "", 2019, 0, ""},
      {"{type}{uf}{yy}.dbc", "DENG", "DENGBR19.dbc", false, "", 0, 0, ""},
      {"{type}{yy}.dbc", "DOFET", "DOFET21.dbc", true, "", 2021, 0, ""},
      {"{type}{uf}{yy}{mm}.dbc", "RD", "", false, "", 0, 0, ""},
      {"{bad}", "RD", "RD", false, "", 0, 0, ""},
      {"", "RD", "", false, "", 0, 0, ""},  // an empty pattern matches nothing
  };
  for (const NameCase& c : cases) {
    // The trace carries the pattern as well as the name, because some names, such as DENGBR19.dbc,
    // are tried against more than one pattern.
    SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
    NameFields fields;
    ASSERT_EQ(match_file_name(c.pattern, c.type, c.name, &fields), c.matches);
    if (!c.matches) continue;
    EXPECT_EQ(fields.uf, c.uf);
    EXPECT_EQ(fields.year, c.year);
    EXPECT_EQ(fields.month, c.month);
    EXPECT_EQ(fields.part, c.part);
  }
}

// An empty problem marks a pattern that must be accepted.
TEST(FileNamesTest, ChecksPatterns) {
  const struct {
    const char* pattern;
    const char* problem;
  } cases[] = {
      {"{type}{uf}{yy}{mm}{part}.dbc", ""},
      {"{type}{uf", "a '{' is not closed"},
      {"{type}}", "a '}' opens nothing"},
      {"{state}.dbc", "unknown field {state}"},
      {"", "the pattern is empty"},
  };
  for (const auto& c : cases) {
    std::string problem;
    // The expected result follows from the expected message: true exactly when that message is
    // empty. The string is new for each case, so a message left by the case before cannot satisfy
    // the next check.
    EXPECT_EQ(check_pattern(c.pattern, &problem), *c.problem == '\0') << c.pattern;
    EXPECT_EQ(problem, c.problem) << c.pattern;
  }
}

// Columns are found by their header names, so `pattern` may come first. The comment, the blank
// line and the CRLF endings must leave no trace in the row. Within the quoted field the comma is
// text and a doubled quote stands for one.
TEST(FileNamesTest, ReadsTheTableOfSystems) {
  const std::string text =
      "# a comment\r\n"
      "pattern,system,type,folder,description\r\n"
      "\r\n"
      "{type}{uf}{yy}{mm}.dbc,CNES,ST,CNES/200508_/Dados/{type},\"facilities, \"\"ST\"\"\"\r\n";
  std::vector<SystemRow> rows;
  std::string problem;
  ASSERT_TRUE(parse_systems_table(text, &rows, &problem)) << problem;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].system, "CNES");
  // Reading adds the closing slash that the text lacks but leaves {type} in place; row_folder
  // fills it in from the row, giving ST.
  EXPECT_EQ(rows[0].folder, "CNES/200508_/Dados/{type}/");
  EXPECT_EQ(row_folder(rows[0]), "CNES/200508_/Dados/ST/");
  EXPECT_EQ(rows[0].description, "facilities, \"ST\"");

  const struct {
    const char* text;
    const char* problem;
  } bad[] = {
      {"", "the table is empty"},
      {"system,type,folder\n", "line 1: the header names no column 'pattern'"},
      {"system,type,folder,pattern\nSIH,RD\n", "line 2: it has no value for 'folder'"},
      {"system,type,folder,pattern\nSIH,,A/,{uf}\n",
       "line 2: system, type and pattern must not be empty"},
      {"system,type,folder,pattern\nSIH,RD,A/,{uf}{zz}\n",
       "line 2: pattern '{uf}{zz}': unknown field {zz}"},
      {"system,type,folder,pattern\nSIH,RD,A/,\"{uf}\n",
       "line 2: a quoted field is not closed properly"},
  };
  // `rows` and `problem` are shared by these cases, so each failure has to replace the message of
  // the one before.
  for (const auto& c : bad) {
    EXPECT_FALSE(parse_systems_table(c.text, &rows, &problem)) << c.text;
    EXPECT_EQ(problem, c.problem) << c.text;
  }
}

// Runs on the table file that the build names through QUARNELO_SYSTEMS_TABLE, so a change to that
// table can break this test without any change to the code.
TEST(FileNamesTest, ThePackagesTableIsSoundAndCoversTheSystems) {
  std::ifstream file(QUARNELO_SYSTEMS_TABLE);
  ASSERT_TRUE(file) << QUARNELO_SYSTEMS_TABLE;
  std::ostringstream text;
  text << file.rdbuf();
  std::vector<SystemRow> rows;
  std::string problem;
  ASSERT_TRUE(parse_systems_table(text.str(), &rows, &problem)) << problem;
  const std::vector<std::string> systems = table_systems(rows);
  // Checks that these six are present; a table with further systems still passes.
  for (const char* system : {"SIH", "SIA", "SIM", "SINASC", "CNES", "SINAN"}) {
    EXPECT_NE(std::find(systems.begin(), systems.end(), system), systems.end()) << system;
  }
  // The publisher's names of every system, each a file of its row only.
  const struct {
    const char* system;
    const char* folder;
    const char* name;
    const char* type;
  } names[] = {
      {"SIH", "SIHSUS/200801_/Dados/", "RDSP2301.dbc", "RD"},
      {"SIH", "SIHSUS/199201_200712/Dados/", "SPRJ0712.dbc", "SP"},
      {"SIA", "SIASUS/200801_/Dados/", "PASP2001a.dbc", "PA"},
      {"SIA", "SIASUS/200801_/Dados/", "AMPSP2001.dbc", "AMP"},
      {"SIM", "SIM/CID10/DORES/", "DOAC2019.dbc", "DO"},
      {"SIM", "SIM/CID9/DORES/", "DORAC95.dbc", "DO"},
      {"SINASC", "SINASC/1996_/Dados/DNRES/", "DNAC2005.DBC", "DN"},
      {"CNES", "CNES/200508_/Dados/LT/", "LTSP2301.dbc", "LT"},
      {"SINAN", "SINAN/DADOS/FINAIS/", "DENGBR19.dbc", "DENG"},
      {"SINAN", "SINAN/DADOS/FINAIS/", "LTANSE16.dbc", "LTAN"},
  };
  // Collects the type of each row that accepts the name, instead of stopping at the first.
  // Comparing with a list of one then fails both when no row matches and when two do.
  // AMPSP2001.dbc, for instance, must give AMP alone, even if the same folder has a row for AM.
  for (const auto& c : names) {
    std::vector<std::string> types;
    for (const SystemRow& row : rows) {
      NameFields fields;
      // The folder is compared with {type} already filled in, as the expected CNES folder ends in
      // /LT/.
      if (row.system == c.system && row_folder(row) == c.folder &&
          match_file_name(row.pattern, row.type, c.name, &fields)) {
        types.push_back(row.type);
      }
    }
    EXPECT_EQ(types, std::vector<std::string>{c.type}) << c.name;
  }
}

}  // namespace
}  // namespace quarnelo
