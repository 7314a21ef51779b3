// Conversion of a generated .dbc file to a .dbf file with dbc2dbf, file to
// file, beside `cp` of the same .dbf: each iteration times one conversion and
// one copy into fresh paths, so the two share the state of the machine, and
// `to_cp` is the ratio of their summed wall-clock times.
//
//   convert_benchmark [--library=PATH ...] [Google Benchmark options]
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "dbf_samples.h"
#include "measured_builds.h"

extern char** environ;

namespace quarnelo_bench {
namespace {

constexpr size_t kTableSize = size_t{64} << 20;

// The input files, in a temporary folder removed at exit.
struct Workspace {
  std::filesystem::path folder;
  std::string dbc, dbf, output;
  uint64_t dbf_size;

  Workspace() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quarnelo-convert-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    folder = pattern;
    dbc = (folder / "table.dbc").string();
    dbf = (folder / "table.dbf").string();
    output = (folder / "output.dbf").string();
    const std::vector<uint8_t> table = quarnelo_test::dbf_like_table(kTableSize, 5);
    quarnelo_test::write_file(dbf, table);
    quarnelo_test::write_file(dbc, quarnelo_test::make_dbc(table, 0, 6));
    dbf_size = table.size();
  }
  ~Workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool convert(const MeasuredBuild& build, const Workspace& files) {
  std::string input = files.dbc, output = files.output;
  char* input_path = input.data();
  char* output_path = output.data();
  int status = -1;
  char* message = nullptr;
  build.dbc2dbf(&input_path, &output_path, &status, &message);
  std::error_code error;
  return status == 0 && std::filesystem::file_size(files.output, error) == files.dbf_size;
}

bool copy_with_cp(const Workspace& files) {
  std::string program = "cp", from = files.dbf, to = files.output;
  char* arguments[] = {program.data(), from.data(), to.data(), nullptr};
  pid_t child;
  if (posix_spawnp(&child, "cp", nullptr, nullptr, arguments, environ) != 0) return false;
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void convert_beside_cp(benchmark::State& state, const MeasuredBuild& build,
                       const Workspace& files) {
  double converting = 0, copying = 0;
  for (auto _ : state) {
    std::remove(files.output.c_str());
    auto start = std::chrono::steady_clock::now();
    const bool converted = convert(build, files);
    const double conversion = seconds_since(start);
    std::remove(files.output.c_str());
    start = std::chrono::steady_clock::now();
    const bool copied = copy_with_cp(files);
    const double copy = seconds_since(start);
    if (!converted || !copied) {
      state.SkipWithError(converted ? "cp failed" : "dbc2dbf failed or wrote the wrong size");
      break;
    }
    state.SetIterationTime(conversion);
    converting += conversion;
    copying += copy;
  }
  std::remove(files.output.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files.dbf_size));
  state.counters["cp_ms"] = 1e3 * copying / static_cast<double>(state.iterations());
  state.counters["to_cp"] = copying > 0 ? converting / copying : 0;
}

}  // namespace
}  // namespace quarnelo_bench

int main(int argc, char** argv) {
  using namespace quarnelo_bench;
  const std::vector<MeasuredBuild> builds = choose_builds(&argc, argv);
  static const Workspace files;
  for (const MeasuredBuild& build : builds) {
    benchmark::RegisterBenchmark(
        ("convert/dbc2dbf_64MiB/" + build.label).c_str(),
        [build](benchmark::State& state) { convert_beside_cp(state, build, files); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
