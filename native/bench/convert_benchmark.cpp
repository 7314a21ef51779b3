// Conversion of a generated .dbc file to a .dbf file, file to file, beside
// `cp` of the same .dbf: each iteration times one conversion and one copy into
// fresh paths, so the two share the state of the machine (the page cache, the
// writeback of the last iteration's files), and `to_cp` is the ratio of their
// summed wall-clock times.
//
// Three conversions are measured:
//   convert/dbc2dbf/BUILD  the module's dbc2dbf (the linked core, or each
//                          --library=PATH);
//   convert/job/in_process quarnelo_io's table job with the .dbf sink, as the
//                          `dbc` tool and R's dbc2dbf() run it, called in this
//                          process;
//   convert/job/tool/PATH  the `dbc decompress` program as a whole process,
//                          as cp is: the one built beside this program, or
//                          each --tool=PATH (another revision's, to compare).
//
// The table is a generated month of hospital admissions
// (native/support/admissions_table.h, written by make_admissions_dbc),
// about --table-mb=N megabytes of .dbf (default 1024), or the .dbc file
// given with --dbc=PATH. Its .dbf, for cp, is made by the module's dbc2dbf.
//
//   convert_benchmark [--table-mb=N | --dbc=PATH] [--library=PATH ...]
//                     [--tool=PATH ...] [Google Benchmark options]
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "measured_builds.h"
#include "sinks/table_copy_sink.h"
#include "table/table_job.h"

extern char** environ;

namespace quarnelo_bench {
namespace {

// Bytes of a record of the generated table (admissions_table.h).
constexpr uint64_t kRecordSize = 740;

[[noreturn]] void give_up(const std::string& why) {
  std::fprintf(stderr, "convert_benchmark: %s\n", why.c_str());
  std::exit(1);
}

// Runs a program to its end; true when it exits with status 0.
bool run_program(std::vector<std::string> arguments) {
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  pid_t child;
  if (posix_spawnp(&child, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) {
    return false;
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

uint64_t size_of(const std::string& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<uint64_t>(size);
}

// The input files, in a temporary folder removed at exit.
struct Workspace {
  std::filesystem::path folder;
  std::string dbc, dbf, output;
  uint64_t dbf_size = 0;

  Workspace(const std::string& given_dbc, uint64_t table_mb, const MeasuredBuild& maker) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quarnelo-convert-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) give_up("cannot make a temporary folder");
    folder = pattern;
    dbf = (folder / "table.dbf").string();
    output = (folder / "output.dbf").string();
    if (!given_dbc.empty()) {
      dbc = given_dbc;
    } else {
      dbc = (folder / "table.dbc").string();
      const uint64_t records = table_mb * 1000000 / kRecordSize + 1;
      std::fprintf(stderr, "convert_benchmark: generating %llu records (about %llu MB)...\n",
                   static_cast<unsigned long long>(records),
                   static_cast<unsigned long long>(table_mb));
      if (!run_program({QUARNELO_MAKE_ADMISSIONS, dbc, std::to_string(records), "1"})) {
        give_up("make_admissions_dbc failed");
      }
    }
    std::string input = dbc, to = dbf;
    char* input_path = input.data();
    char* output_path = to.data();
    int status = -1;
    char* message = nullptr;
    maker.dbc2dbf(&input_path, &output_path, &status, &message);
    if (status != 0) give_up("dbc2dbf cannot convert " + dbc);
    dbf_size = size_of(dbf);
  }
  ~Workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A conversion of files.dbc into files.output; true when it succeeded.
using Conversion = std::function<bool(const Workspace&)>;

bool convert_by_module(const MeasuredBuild& build, const Workspace& files) {
  std::string input = files.dbc, output = files.output;
  char* input_path = input.data();
  char* output_path = output.data();
  int status = -1;
  char* message = nullptr;
  build.dbc2dbf(&input_path, &output_path, &status, &message);
  return status == 0;
}

bool convert_by_job(const Workspace& files) {
  quarnelo::TableCopyOutput target(files.output, false);
  quarnelo::JobOptions options;
  options.plain_action = "copied";
  quarnelo::JobWatch watch;
  return quarnelo::run_table_job(files.dbc, options, &target, &watch).succeeded();
}

bool convert_by_tool(const std::string& tool, const Workspace& files) {
  return run_program({tool, "decompress", "-o", files.output, files.dbc});
}

void convert_beside_cp(benchmark::State& state, const Conversion& conversion,
                       const Workspace& files) {
  double converting = 0, copying = 0;
  for (auto _ : state) {
    std::remove(files.output.c_str());
    auto start = std::chrono::steady_clock::now();
    const bool converted = conversion(files) && size_of(files.output) == files.dbf_size;
    const double converted_in = seconds_since(start);
    std::remove(files.output.c_str());
    start = std::chrono::steady_clock::now();
    const bool copied = run_program({"cp", files.dbf, files.output});
    const double copied_in = seconds_since(start);
    if (!converted || !copied) {
      state.SkipWithError(converted ? "cp failed" : "the conversion failed or wrote the wrong size");
      break;
    }
    state.SetIterationTime(converted_in);
    converting += converted_in;
    copying += copied_in;
  }
  std::remove(files.output.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files.dbf_size));
  state.counters["cp_ms"] = 1e3 * copying / static_cast<double>(state.iterations());
  state.counters["to_cp"] = copying > 0 ? converting / copying : 0;
}

void add(const std::string& name, Conversion conversion, const Workspace* files) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [conversion, files](benchmark::State& state) {
                                 convert_beside_cp(state, conversion, *files);
                               })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace
}  // namespace quarnelo_bench

int main(int argc, char** argv) {
  using namespace quarnelo_bench;
  const std::vector<MeasuredBuild> builds = choose_builds(&argc, argv);
  std::vector<std::string> tools = take_option_values(&argc, argv, "--tool=");
  if (tools.empty() && std::string(QUARNELO_DBC_TOOL).size() > 0) tools.push_back(QUARNELO_DBC_TOOL);
  const std::vector<std::string> given = take_option_values(&argc, argv, "--dbc=");
  const std::vector<std::string> sizes = take_option_values(&argc, argv, "--table-mb=");
  const uint64_t table_mb = sizes.empty() ? 1024 : std::strtoull(sizes.back().c_str(), nullptr, 10);
  if (table_mb == 0) give_up("--table-mb wants a number of megabytes");

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const Workspace files(given.empty() ? std::string() : given.back(), table_mb, builds.front());
  const std::string table = std::to_string(files.dbf_size / 1000000) + "MB";
  for (const MeasuredBuild& build : builds) {
    add("convert/dbc2dbf/" + table + "/" + build.label,
        [build](const Workspace& w) { return convert_by_module(build, w); }, &files);
  }
  add("convert/job/" + table + "/in_process", convert_by_job, &files);
  for (const std::string& tool : tools) {
    add("convert/job/" + table + "/tool/" + tool,
        [tool](const Workspace& w) { return convert_by_tool(tool, w); }, &files);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
