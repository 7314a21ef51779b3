// Speed of the table reader, in MB (decimal) of decompressed table per
// second, side by side on each table:
//   blast/...   blast alone from memory into a sink that only counts;
//   stream/...  stream_table and RecordAssembler into a sink that takes the
//               records and does nothing with them;
//   parse/...   the same, every field of every record parsed as the R
//               reader parses it (text through a per-column cache and code
//               page 850, integers, doubles, dates, logicals).
// The tables: every .dbc of QUARNELO_FIXTURES and a generated month of
// hospital admissions (50,000 records of 113 fields, about 37 MB).
//
// read_benchmark [--records=N] [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "admissions_table.h"
#include "dbc_files.h"
#include "dbf_samples.h"
#include "decompress/blast.h"
#include "values/column_kind.h"
#include "values/field_values.h"
#include "read/record_assembler.h"
#include "read/table_stream.h"
#include "values/text_cache.h"
#include "values/text_encoding.h"

#ifndef QUARNELO_FIXTURES
#error "QUARNELO_FIXTURES must name the folder of real .dbc files"
#endif

namespace {

using namespace quarnelo;

// The value R itself uses for a missing integer.
constexpr int32_t NA_INT = std::numeric_limits<int32_t>::min();
constexpr double NA_REAL = -1.5e300;

// The whole .dbc in memory with the two sizes run_blast needs: header_size to find the compressed
// stream, table_size to check the decoded length.
struct Table {
  std::vector<uint8_t> dbc;
  uint32_t header_size;
  uint64_t table_size;  // decompressed, header included
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "read_benchmark: %s\n", what.c_str());
  std::exit(1);
}

struct MemoryInput {
  const uint8_t* next;
  size_t left;
};

// The count returned is 32 bits wide, so a larger buffer goes out in several calls: 5,000,000,000
// bytes as 4,294,967,295 and then 705,032,705. Once nothing is left it returns 0, the end of the
// input.
uint32_t give_all(void* context, const uint8_t** next) {
  MemoryInput* input = static_cast<MemoryInput*>(context);
  const uint32_t count = static_cast<uint32_t>(std::min<size_t>(input->left, UINT32_MAX));
  *next = input->next;
  input->next += count;
  input->left -= count;
  return count;
}

int32_t count_output(void* context, const uint8_t*, uint32_t count) {
  *static_cast<uint64_t*>(context) += count;
  return 0;
}

// Takes the records and nothing more.
class IgnoringSink final : public RecordSink {
 public:
  bool records(const uint8_t*, size_t count, uint64_t) override {
    records_ += count;
    return true;
  }
  uint64_t records_ = 0;
};

// Parses every field as the R reader does, column by column over each block,
// into buffers that a reader would copy into its vectors.
class ParsingSink final : public RecordSink {
 public:
  // Sets up the state that lasts over all blocks of a table. caches_ and strings_ must be emptied
  // together, because the caches hold indexes into strings_.
  bool header(const DbfHeader& header) override {
    header_ = header;
    kinds_.clear();
    for (const DbfField& field : header.fields) kinds_.push_back(column_kind(field));
    integers_.assign(header.fields.size(), IntegerColumn());
    caches_.clear();
    caches_.resize(header.fields.size());
    strings_.clear();
    return true;
  }

  bool records(const uint8_t* data, size_t count, uint64_t) override {
    // The buffers only grow, and every column reuses them, overwriting the results of the one
    // before. Both are resized together, so testing one is enough.
    if (ints_.size() < count) {
      ints_.resize(count);
      doubles_.resize(count);
    }
    for (size_t f = 0; f < header_.fields.size(); f++) {
      const DbfField& field = header_.fields[f];
      // A view into the records, not a copy: it starts at this field in the first record, and one
      // record length separates each value from the next.
      const FieldColumn column{data + field.offset, count, header_.record_length, field.length};
      switch (kinds_[f]) {
        case ColumnKind::text:
          parse_text(column, &caches_[f]);
          break;
        case ColumnKind::integer:
          parse_integers(column, &integers_[f]);
          break;
        case ColumnKind::number:
          parse_numbers(column, doubles_.data(), NA_REAL);
          break;
        case ColumnKind::date:
          // Emptied for each date column of each block, so that nothing from an earlier call
          // remains in it.
          irregular_.clear();
          parse_dates(column, doubles_.data(), NA_REAL, &irregular_);
          break;
        case ColumnKind::logical:
          parse_logicals(column, ints_.data(), NA_INT);
          break;
      }
      // Nothing reads the parsed values, so without these calls the compiler could drop the work
      // being timed.
      benchmark::DoNotOptimize(ints_.data());
      benchmark::DoNotOptimize(doubles_.data());
    }
    return true;
  }

 private:
  // Stores in ints_ an index into strings_ for each value, or -1 for an empty one. With strings_
  // empty, the values A, B, A give 0, 1, 0: the third is found in the cache and is not converted
  // again. strings_ is shared by all columns but each has its own cache, so a text occurring in
  // two columns is stored twice.
  void parse_text(const FieldColumn& column, TextCache<uint32_t>* cache) {
    for (size_t i = 0; i < column.count; i++) {
      const TextValue value = text_value(field_at(column, i), column.width);
      if (value.size == 0) {
        ints_[i] = -1;
        continue;
      }
      const uint32_t* found = cache->find(value);
      if (found != nullptr) {
        ints_[i] = static_cast<int32_t>(*found);
        continue;
      }
      std::string text;
      append_utf8(value, TextEncoding::cp850, &text);
      strings_.push_back(std::move(text));
      // The string is already appended, so size() - 1 is its index.
      cache->put(value, static_cast<uint32_t>(strings_.size() - 1));
      ints_[i] = static_cast<int32_t>(strings_.size() - 1);
    }
  }

  // parse_ints returns the row at which it stopped; a result equal to count means the whole block
  // fitted integers. Otherwise the remaining rows are parsed as doubles: stopping at row 40 of 100
  // leaves a view of 60 rows starting at row 40. Once the column is_double(), later blocks skip
  // the integer attempt and start from row 0.
  void parse_integers(const FieldColumn& column, IntegerColumn* integers) {
    size_t from = 0;
    if (!integers->is_double()) {
      from = integers->parse_ints(column, ints_.data(), NA_INT);
      if (from == column.count) return;
    }
    const FieldColumn rest{field_at(column, from), column.count - from, column.stride,
                           column.width};
    integers->parse_doubles(rest, doubles_.data(), NA_REAL);
  }

  DbfHeader header_;
  std::vector<ColumnKind> kinds_;
  std::vector<IntegerColumn> integers_;
  std::vector<TextCache<uint32_t>> caches_;
  std::vector<std::string> strings_;
  std::vector<int32_t> ints_;
  std::vector<double> doubles_;
  std::vector<size_t> irregular_;
};

Table table_of(const std::string& name, std::vector<uint8_t> dbc) {
  // Keeps the reads of bytes 8 and 9 below inside the buffer.
  if (dbc.size() < 12) fail(name + " is too small");
  Table table{std::move(dbc), 0, 0};
  // The header size is little-endian: bytes 0x41 0x0E give 65 + 14 * 256 = 3649.
  table.header_size = table.dbc[8] | table.dbc[9] << 8;
  MemorySource source(table.dbc.data(), table.dbc.size());
  IgnoringSink sink;
  RecordAssembler assembler(&sink);
  // One untimed decode supplies table_size, and ends the program on a bad table before any
  // benchmark runs.
  const TableOutcome out = stream_table(&source, TableOptions(), &assembler);
  if (out.status != TableStatus::ok) fail(name + ": " + describe(out.status));
  table.table_size = out.table_size;
  return table;
}

// Counts decompressed bytes over all iterations. kIsRate divides by the elapsed time, so 20 passes
// over 37,000,000 bytes in 2 seconds show as 370 MB.
void report(benchmark::State& state, const Table& table) {
  const double total = static_cast<double>(table.table_size) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(total));
  state.counters["MB"] = benchmark::Counter(total / 1e6, benchmark::Counter::kIsRate);
}

void run_blast(benchmark::State& state, const Table& table) {
  for (auto _ : state) {
    // The compressed stream follows the header and the 4 bytes of the stored CRC-32. give_all uses
    // the input up, so each iteration needs a new one.
    MemoryInput input{table.dbc.data() + table.header_size + 4,
                      table.dbc.size() - table.header_size - 4};
    uint64_t size = 0;
    // blast delivers only what comes after the header, so header_size is added before comparing
    // with the full table.
    if (blast(give_all, &input, count_output, &size, nullptr, nullptr) != BLAST_OK ||
        table.header_size + size != table.table_size) {
      state.SkipWithError("blast did not decode the table");
      break;
    }
  }
  report(state, table);
}

// Sink and assembler are made anew inside the timed loop, so each pass of the parsing sink starts
// with empty text caches and pays for filling them.
template <typename Sink>
void run_reader(benchmark::State& state, const Table& table) {
  for (auto _ : state) {
    MemorySource source(table.dbc.data(), table.dbc.size());
    Sink sink;
    RecordAssembler assembler(&sink);
    if (stream_table(&source, TableOptions(), &assembler).status != TableStatus::ok) {
      state.SkipWithError("the table was not read");
      break;
    }
  }
  report(state, table);
}

// Held by pointer so that each Table keeps its address when the vector grows; the registered
// lambdas keep those addresses until the benchmarks run.
std::vector<std::unique_ptr<Table>> tables;

void register_table(const std::string& name, std::vector<uint8_t> dbc) {
  tables.emplace_back(new Table(table_of(name, std::move(dbc))));
  const Table* table = tables.back().get();
  benchmark::RegisterBenchmark(("blast/" + name).c_str(), [table](benchmark::State& state) {
    run_blast(state, *table);
  });
  benchmark::RegisterBenchmark(("stream/" + name).c_str(), [table](benchmark::State& state) {
    run_reader<IgnoringSink>(state, *table);
  });
  benchmark::RegisterBenchmark(("parse/" + name).c_str(), [table](benchmark::State& state) {
    run_reader<ParsingSink>(state, *table);
  });
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t records = 50000;
  for (int i = 1; i < argc; i++) {
    if (std::strncmp(argv[i], "--records=", 10) == 0) {
      records = static_cast<uint32_t>(std::strtoul(argv[i] + 10, nullptr, 10));
      // Closes the gap, because ReportUnrecognizedArguments would otherwise reject --records= as
      // unknown.
      for (int j = i; j + 1 < argc; j++) argv[j] = argv[j + 1];
      argc--;
      break;
    }
  }
  // The seed is fixed, so that runs with the same record count measure the same table.
  const std::vector<uint8_t> admissions = quarnelo_test::admissions_table(records, 2024);
  register_table("admissions_" + std::to_string(records) + "x113",
                 quarnelo_test::make_dbc(admissions, 0, 6));
  for (const std::string& file : quarnelo_test::real_dbc_files(QUARNELO_FIXTURES, QUARNELO_CORPUS)) {
    register_table("fixture/" + std::filesystem::path(file).filename().string(),
                   quarnelo_test::read_file(file));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Runs what register_table has registered by now, so every table must be added above this call.
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
