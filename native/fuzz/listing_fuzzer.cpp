// Fuzz target of what the catalogue reads from the network and from its
// table: FTP listings (MLSD, LIST in the Unix and the MS-DOS form), the table
// of systems and the matching of names against patterns. Byte 0 chooses
// (% 4): 0 MLSD, 1 LIST, 2 the table of systems, 3 a pattern and a name
// (the rest split at its first line feed). Checks that every entry read is
// whole (a name, no line feed in it, a size for files, a time within the
// calendar), that reading is the same twice, that every row of a table read
// has a pattern that passes its check, and that the fields of a match are
// within their ranges.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "net/file_names.h"
#include "net/listing.h"

namespace {

using namespace quarnelo;

// 9999-12-31T23:59:59Z.
constexpr int64_t LATEST = 253402300799;
// Some fixed "now" for year-less Unix dates: 2024-06-15.
constexpr int64_t NOW = 1718409600;

void check_entries(const std::vector<RemoteEntry>& entries) {
  for (const RemoteEntry& entry : entries) {
    FUZZ_CHECK(!entry.name.empty(), "an entry without a name");
    FUZZ_CHECK(entry.name != "." && entry.name != "..", "a dot entry");
    FUZZ_CHECK(entry.name.find('\n') == std::string::npos, "a line feed in a name");
    FUZZ_CHECK(entry.modified == UNKNOWN_TIME || (entry.modified >= -62135596800 &&
                                                  entry.modified <= LATEST),
               "a time outside the calendar");
  }
}

bool same(const std::vector<RemoteEntry>& a, const std::vector<RemoteEntry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (a[i].name != b[i].name || a[i].folder != b[i].folder || a[i].size != b[i].size ||
        a[i].modified != b[i].modified) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      const std::vector<RemoteEntry> entries = parse_mlsd(text);
      check_entries(entries);
      FUZZ_CHECK(same(entries, parse_mlsd(text)), "MLSD read differently twice");
      break;
    }
    case 1: {
      const std::vector<RemoteEntry> entries = parse_list(text, NOW);
      check_entries(entries);
      for (const RemoteEntry& entry : entries) {
        FUZZ_CHECK(entry.folder || entry.size != UNKNOWN_REMOTE_SIZE, "a file without a size");
        FUZZ_CHECK(entry.modified != UNKNOWN_TIME, "a LIST entry without a time");
      }
      FUZZ_CHECK(same(entries, parse_list(text, NOW)), "LIST read differently twice");
      break;
    }
    case 2: {
      std::vector<SystemRow> rows;
      std::string problem;
      if (parse_systems_table(text, &rows, &problem)) {
        for (const SystemRow& row : rows) {
          std::string pattern_problem;
          FUZZ_CHECK(check_pattern(row.pattern, &pattern_problem), "a row with a bad pattern");
          FUZZ_CHECK(!row.system.empty() && !row.type.empty(), "a row without system or type");
          FUZZ_CHECK(row.folder.empty() || row.folder.back() == '/', "a folder without '/'");
          (void)row_folder(row);
        }
      } else {
        FUZZ_CHECK(!problem.empty(), "a refused table without a reason");
        FUZZ_CHECK(rows.empty(), "a refused table with rows");
      }
      break;
    }
    default: {
      const size_t split = text.find('\n');
      if (split == std::string::npos) break;
      const std::string pattern = text.substr(0, split);
      const std::string name = text.substr(split + 1);
      NameFields fields;
      if (!match_file_name(pattern, "RD", name, &fields)) break;
      std::string problem;
      FUZZ_CHECK(check_pattern(pattern, &problem), "a match of a bad pattern");
      FUZZ_CHECK(fields.uf.empty() || (fields.uf.size() == 2 && fields.uf[0] >= 'A' &&
                                       fields.uf[0] <= 'Z' && fields.uf[1] >= 'A' &&
                                       fields.uf[1] <= 'Z'),
                 "a state that is not two capitals");
      FUZZ_CHECK(fields.month >= 0 && fields.month <= 12, "a month out of range");
      FUZZ_CHECK(fields.year == 0 || (fields.year >= 1900 && fields.year <= 9999),
                 "a year out of range");
      FUZZ_CHECK(fields.part.empty() || (fields.part.size() == 1 && fields.part[0] >= 'a' &&
                                         fields.part[0] <= 'z'),
                 "a part that is not one letter");
      break;
    }
  }
  return 0;
}
