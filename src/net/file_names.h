// The publisher's file names: a pattern per system and file type, as the
// package's table of systems gives it (inst/extdata/systems.csv), and what a
// name that matches tells: state, year, month and part.
//
// A pattern is literal text, matched without regard to case, with fields:
//   {type}   the file type of the row (RD, PA, DO, ...)
//   {uf}     a state: one of the 27 two-letter codes
//   {yy}     a year in two digits (70-99 are 1970-1999, 00-69 2000-2069)
//   {yyyy}   a year in four digits
//   {mm}     a month, 01-12
//   {part}   one lowercase letter or nothing: the parts a, b, c of a month
//            that the publisher splits
// e.g. "{type}{uf}{yy}{mm}{part}.dbc" matches PASP2001a.dbc.
#ifndef QUARNELO_NET_FILE_NAMES_H
#define QUARNELO_NET_FILE_NAMES_H

#include <string>
#include <vector>

namespace quarnelo {

struct NameFields {
  std::string uf;    // empty when the pattern has none
  int year = 0;      // 0 when the pattern has none
  int month = 0;     // 0 when the pattern has none
  std::string part;  // empty when none
};

// Whether `name` matches `pattern` with `type` for {type}, and its fields.
bool match_file_name(const std::string& pattern, const std::string& type,
                     const std::string& name, NameFields* fields);

// Whether a pattern is well formed (fields known, braces closed); false with
// the reason in `problem`.
bool check_pattern(const std::string& pattern, std::string* problem);

// A row of the table of systems: where a file type lives and how its files
// are named. `folder` is relative to the base URL and may hold {type}.
struct SystemRow {
  std::string system;
  std::string type;
  std::string folder;
  std::string pattern;
  std::string description;
};

// Reads the table of systems: comma-separated, a header line naming the
// columns system, type, folder, pattern (and description, which may be
// quoted), lines starting with # left out. False, with no rows, and the
// line and the reason in `problem` when the table is malformed.
bool parse_systems_table(const std::string& text, std::vector<SystemRow>* rows,
                         std::string* problem);

// The folder of a row with {type} put in.
std::string row_folder(const SystemRow& row);

}  // namespace quarnelo

#endif
