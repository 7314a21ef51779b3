// Shows that blast makes no heap allocation: every call of malloc, calloc,
// realloc, free, the aligned allocators and operator new/delete made while
// blast runs (its callbacks included) is counted, on the real files and on
// generated streams of both literal modes, on error paths too.
//
// Each case runs twice: first in a new process (a fork made before this
// process ever calls blast), where the call also builds the decoding tables
// under their once-only guard, then in this process with the tables built.
// Exits with 1 if any call allocated or gave an unexpected result.
//
// blast_heap_check [--library=PATH] [--no-fork] [--load-only] [--counter-optional]
//   --no-fork           skip the runs in new processes (the first case then
//                       builds the tables in this process)
//   --load-only         make the cases and stop (with --no-fork, for comparing
//                       an allocator tool's totals with and without decoding)
//   --counter-optional  go on when the counter sees nothing, as when a tool
//                       such as valgrind replaces the allocator itself
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "counting_allocator.h"
#include "dbf_samples.h"
#include "decompress/fixed_codes.h"
#include "entry_points.h"
#include "implode_encoder.h"
#include "memory_stream.h"

#ifndef QUARNELO_FIXTURES
#error "QUARNELO_FIXTURES must name the folder of real .dbc files"
#endif

namespace {

using quarnelo_bench::BlastFunction;
using quarnelo_bench::HeapCounts;

struct Case {
  std::string name;
  std::vector<uint8_t> stream;
  uint32_t input_block;      // bytes per input block
  bool refuse_output;        // the sink refuses the first block
  int32_t expected_result;
  // For result 0: CRC-32 before the output (that of a header) and after it.
  uint32_t crc_before;
  uint32_t expected_crc;
  uint64_t expected_size;
};

constexpr uint32_t kWholeStream = UINT32_MAX;

Case generated(const std::string& name, const std::vector<uint8_t>& data,
               int literal_mode, int dictionary_bits,
               uint32_t input_block = kWholeStream) {
  return {name, quarnelo_test::implode(data, literal_mode, dictionary_bits),
          input_block, false, BLAST_OK, 0,
          quarnelo_bench::crc32_continue(0, data.data(), data.size()), data.size()};
}

Case fixture(const std::filesystem::path& path) {
  const std::vector<uint8_t> file = quarnelo_test::read_file(path.string());
  const size_t header_size = file.size() >= 10 ? (file[8] | file[9] << 8) : 0;
  if (header_size == 0 || file.size() < header_size + 4) {
    throw std::runtime_error(path.string() + " is not a .dbc file");
  }
  const uint8_t* stored = &file[header_size];
  const uint32_t crc = stored[0] | stored[1] << 8 | stored[2] << 16 |
                       static_cast<uint32_t>(stored[3]) << 24;
  Case c = {path.filename().string(),
            std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(header_size + 4), file.end()),
            kWholeStream, false, BLAST_OK,
            quarnelo_bench::crc32_continue(0, file.data(), header_size), crc, 0};
  c.expected_size = UINT64_MAX;  // only the CRC-32 is known
  return c;
}

std::vector<Case> make_cases() {
  std::vector<Case> cases;
  const std::vector<std::string> files = quarnelo_test::dbc_files_in(QUARNELO_FIXTURES);
  if (files.empty()) throw std::runtime_error("no .dbc file in " QUARNELO_FIXTURES);
  for (const auto& file : files) cases.push_back(fixture(file));

  const std::vector<uint8_t> table = quarnelo_test::dbf_like_table(size_t{8} << 20, 3);
  const std::vector<uint8_t> text = quarnelo_test::low_redundancy_text(size_t{8} << 20, 5);
  const std::vector<uint8_t> small_table(table.begin(), table.begin() + (256 << 10));
  const std::vector<uint8_t> small_text(text.begin(), text.begin() + (256 << 10));
  cases.push_back(generated("dbf_like_table 8 MiB, literal 0, dict 6", table, 0, 6));
  cases.push_back(generated("low_redundancy_text 8 MiB, literal 1, dict 6", text, 1, 6));
  cases.push_back(generated("dbf_like_table 256 KiB, literal 1, dict 4", small_table, 1, 4));
  cases.push_back(generated("low_redundancy_text 256 KiB, literal 0, dict 5", small_text, 0, 5));
  cases.push_back(generated("dbf_like_table 256 KiB, literal 0, dict 6, 1-byte input blocks",
                            small_table, 0, 6, 1));

  Case cut = generated("stream cut in half (input ends)", small_text, 1, 6);
  cut.stream.resize(cut.stream.size() / 2);
  cut.expected_result = BLAST_INPUT_ENDED;
  cases.push_back(cut);
  Case refused = generated("output refused", small_table, 0, 6);
  refused.refuse_output = true;
  refused.expected_result = BLAST_OUTPUT_REFUSED;
  cases.push_back(refused);
  Case bad_mode = generated("bad literal mode", small_table, 0, 6);
  bad_mode.stream[0] = 2;
  bad_mode.expected_result = BLAST_BAD_LITERAL_MODE;
  cases.push_back(bad_mode);
  return cases;
}

int32_t refuse(void*, const uint8_t*, uint32_t) { return 1; }

struct Run {
  HeapCounts counts;
  bool as_expected;
  std::string detail;
};

Run run_case(const Case& c, BlastFunction blast_function) {
  quarnelo_bench::MemoryInput input(c.stream);
  input.block_size = c.input_block;
  quarnelo_bench::CrcOutput output = {c.crc_before, 0};
  uint32_t leftover_count = 0;
  const uint8_t* leftover_next = nullptr;
  quarnelo_bench::start_counting();
  const int32_t result = blast_function(
      quarnelo_bench::give_memory, &input,
      c.refuse_output ? refuse : quarnelo_bench::crc_output, &output,
      &leftover_count, &leftover_next);
  Run run = {quarnelo_bench::stop_counting(), true, ""};
  if (result != c.expected_result) {
    run.as_expected = false;
    run.detail = "result " + std::to_string(result) + ", expected " +
                 std::to_string(c.expected_result);
  } else if (result == BLAST_OK &&
             (output.crc != c.expected_crc ||
              (c.expected_size != UINT64_MAX && output.size != c.expected_size))) {
    run.as_expected = false;
    run.detail = "wrong output";
  }
  return run;
}

// False when the allocator is replaced by a tool, whose own totals count.
bool counter_active = true;

void print_run(const char* where, const Case& c, const Run& run, const char* tables) {
  const HeapCounts& n = run.counts;
  if (!counter_active) {
    std::printf("%-10s %-62s %s%s%s\n", where, c.name.c_str(),
                run.as_expected ? "decoded as expected" : "FAILED: ",
                run.detail.c_str(), tables);
    std::fflush(stdout);
    return;
  }
  std::printf("%-10s %-62s malloc %ld calloc %ld realloc %ld aligned %ld free %ld "
              "new %ld delete %ld%s%s%s%s\n",
              where, c.name.c_str(), n.malloc_calls, n.calloc_calls, n.realloc_calls,
              n.aligned_calls, n.free_calls, n.new_calls, n.delete_calls, tables,
              run.as_expected ? "" : "  FAILED: ", run.detail.c_str(),
              n.total() != 0 ? "  ALLOCATED" : "");
  std::fflush(stdout);
}

// Runs one case as the first call of blast in a child process. In the linked
// core the tables are seen to be pending before and built after the call.
bool first_call_in_new_process(const Case& c, const quarnelo_bench::EntryPoints& entry) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return false;
  }
  if (child == 0) {
    const bool pending_before = quarnelo::tables_pending.load() != 0;
    const Run run = run_case(c, entry.blast);
    const bool built_after = quarnelo::tables_pending.load() == 0;
    const bool tables_ok = entry.from_library || (pending_before && built_after);
    const char* tables = entry.from_library ? "  (tables: in the library)"
                         : tables_ok ? "  (tables built in this call)"
                                     : "  TABLES NOT BUILT IN THIS CALL";
    print_run("new", c, run, tables);
    _exit(run.as_expected && run.counts.total() == 0 && tables_ok ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The counter must see an allocation made on purpose, or its zeros mean
// nothing. Calls go through volatile pointers so that none is optimised away.
bool counter_works() {
  void* (*volatile allocate)(size_t) = std::malloc;
  void (*volatile release)(void*) = std::free;
  void* (*volatile new_function)(size_t) = static_cast<void* (*)(size_t)>(::operator new);
  void (*volatile delete_function)(void*) = static_cast<void (*)(void*)>(::operator delete);
  quarnelo_bench::start_counting();
  release(allocate(24));
  delete_function(new_function(24));
  const HeapCounts n = quarnelo_bench::stop_counting();
  return n.malloc_calls == 1 && n.free_calls == 1 && n.new_calls == 1 && n.delete_calls == 1;
}

}  // namespace

int main(int argc, char** argv) {
  const quarnelo_bench::EntryPoints& entry =
      quarnelo_bench::choose_entry_points(&argc, argv);
  bool use_fork = true, load_only = false, counter_optional = false;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--no-fork") == 0) {
      use_fork = false;
    } else if (std::strcmp(argv[i], "--load-only") == 0) {
      load_only = true;
    } else if (std::strcmp(argv[i], "--counter-optional") == 0) {
      counter_optional = true;
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }

  counter_active = counter_works();
  if (!counter_active) {
    std::printf("the allocation counter sees no call: the allocator is replaced "
                "(by valgrind?); %s\n",
                counter_optional ? "read that tool's totals" : "nothing can be checked");
    if (!counter_optional) return 3;
  }

  std::vector<Case> cases;
  try {
    cases = make_cases();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "blast_heap_check: %s\n", e.what());
    return 2;
  }
  std::printf("blast from: %s; %zu cases\n", entry.label.c_str(), cases.size());
  if (load_only) return 0;

  bool ok = true;
  if (use_fork) {
    for (const Case& c : cases) ok = first_call_in_new_process(c, entry) && ok;
  }
  for (const Case& c : cases) {
    const Run run = run_case(c, entry.blast);
    print_run(use_fork ? "built" : "in-process", c, run, "");
    ok = ok && run.as_expected && run.counts.total() == 0;
  }
  if (!ok) {
    std::printf("FAILED: see the lines marked above\n");
  } else if (counter_active) {
    std::printf("no heap allocation inside blast\n");
  } else {
    std::printf("every case decoded as expected; for allocations see the tool's totals\n");
  }
  return ok ? 0 : 1;
}
