// Sizes of the .dbc files written again from the real files' tables, beside
// the publisher's: each table is decompressed from its published file,
// written with dbc_write at both levels (raw literals, 6 dictionary bits, as
// published), checked to convert back, and the sizes printed.
//
// compress_ratio [folder of .dbc files]   (default: the repository's fixtures)
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "compress_inputs.h"

#ifndef QUARNELO_FIXTURES
#error "QUARNELO_FIXTURES must name the folder of real .dbc files"
#endif

namespace {

double ratio(uint64_t ours, uint64_t theirs) {
  return static_cast<double>(ours) / static_cast<double>(theirs);
}

// sizes: publisher's, default and best files, then the same three streams.
void print_row(const std::string& name, uint64_t table, const uint64_t* sizes) {
  const std::string table_text = table == 0 ? "" : std::to_string(table);
  std::printf("%-14s %10s %10llu %10llu %7.4f %10llu %7.4f | %9llu %9llu %9llu %7.4f %7.4f\n",
              name.c_str(), table_text.c_str(), static_cast<unsigned long long>(sizes[0]),
              static_cast<unsigned long long>(sizes[1]), ratio(sizes[1], sizes[0]),
              static_cast<unsigned long long>(sizes[2]), ratio(sizes[2], sizes[0]),
              static_cast<unsigned long long>(sizes[3]), static_cast<unsigned long long>(sizes[4]),
              static_cast<unsigned long long>(sizes[5]), ratio(sizes[4], sizes[3]),
              ratio(sizes[5], sizes[3]));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : QUARNELO_FIXTURES;
  const std::vector<quarnelo_bench::RealTable> tables = quarnelo_bench::load_real_tables(folder);
  // File sizes, then the streams alone (the file less its header and CRC-32,
  // which are the same in all three).
  std::printf("%-14s %10s %10s %10s %7s %10s %7s | %9s %9s %9s %7s %7s\n", "file", "table",
              "publisher", "default", "ratio", "best", "ratio", "stream", "default", "best",
              "ratio", "ratio");
  uint64_t sums[6] = {};
  for (const quarnelo_bench::RealTable& t : tables) {
    const uint64_t fixed = t.published_size - t.published_stream;
    const uint64_t ours = quarnelo_bench::checked_dbc(t.name, t.table, IMPLODE_LEVEL_DEFAULT).size();
    const uint64_t best = quarnelo_bench::checked_dbc(t.name, t.table, IMPLODE_LEVEL_BEST).size();
    const uint64_t row[6] = {t.published_size, ours,         best,
                             t.published_stream, ours - fixed, best - fixed};
    print_row(t.name, t.table.size(), row);
    for (int i = 0; i < 6; i++) sums[i] += row[i];
  }
  print_row("all", 0, sums);
  std::printf("(bytes; ratio = ours / publisher's)\n");
  return 0;
}
