// Decoding speed of blast from memory, in bytes of output per second: the
// whole stream as one input block, into a sink that only counts. Beside blast,
// fast_blast, the table-driven decoder of quarnelo_io that the table stream
// uses (`fast_blast/<stream>`). Generated
// streams, every real file (the fixtures, and the outside corpus when one is
// given) and every .dbc file named with --dbc (such as a table written by
// make_admissions_dbc), for each build named on the command line side by
// side. Beside them, as the anchor, the same output stored as gzip -6 and
// decompressed from memory by zlib and by libdeflate (when the build has it):
// `gzip/<decoder>/<stream>`, in bytes of the same output per second.
//
//   blast_benchmark [--library=PATH ...] [--dbc=PATH ...] [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbc_files.h"
#include "fast_decode/fast_blast.h"
#include "dbf_samples.h"
#include "deflate_anchor.h"
#include "implode_encoder.h"
#include "measured_builds.h"
#include "memory_callbacks.h"

namespace quarnelo_bench {
namespace {

constexpr size_t kGeneratedSize = size_t{64} << 20;

struct Stream {
  std::string name;
  std::vector<uint8_t> bytes;  // the implode stream alone
  uint32_t crc_before;         // CRC-32 of what precedes the output (a header)
  uint32_t crc;                // CRC-32 of that and the output
  uint64_t output_size;
  std::vector<uint8_t> gzip;   // the output stored as gzip -6
};

Stream generated(const std::string& name, const std::vector<uint8_t>& data,
                 int literal_mode) {
  return {name, quarnelo_test::implode(data, literal_mode, 6), 0,
          quarnelo_test::crc32_of(data.data(), data.size()), data.size(), gzip_level_6(data)};
}

// Collects the output that the linked core decodes.
int32_t collect(void* context, const uint8_t* data, uint32_t size) {
  std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), data, data + size);
  return 0;
}

// The output of a file is what the linked core decodes; the stored CRC-32
// vouches for it.
Stream from_file(const std::string& kind, const std::string& path) {
  const quarnelo_test::DbcFile file = quarnelo_test::read_dbc_file(path);
  Stream stream = {kind + "/" + std::filesystem::path(path).filename().string(), file.stream(),
                   quarnelo_test::crc32_of(file.parts.header, file.parts.header_size),
                   file.parts.stored_crc, 0, {}};
  MemoryInput input{&stream.bytes};
  std::vector<uint8_t> output;
  blast(MemoryInput::give, &input, collect, &output, nullptr, nullptr);
  stream.output_size = output.size();
  stream.gzip = gzip_level_6(output);
  return stream;
}

// Decodes once with the build and compares the CRC-32, so that a wrong
// decoder is not timed.
bool decodes_right(const MeasuredBuild& build, const Stream& stream) {
  MemoryInput input{&stream.bytes};
  OutputSummary summary;
  summary.crc = stream.crc_before;
  const int32_t result =
      build.blast(MemoryInput::give, &input, OutputSummary::take_crc, &summary, nullptr, nullptr);
  return result == BLAST_OK && summary.crc == stream.crc && summary.size == stream.output_size;
}

void decode(benchmark::State& state, const MeasuredBuild& build, const Stream& stream) {
  if (!decodes_right(build, stream)) {
    state.SkipWithError("wrong output");
    return;
  }
  for (auto _ : state) {
    MemoryInput input{&stream.bytes};
    OutputSummary summary;
    build.blast(MemoryInput::give, &input, OutputSummary::count, &summary, nullptr, nullptr);
    benchmark::DoNotOptimize(summary.size);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.output_size));
  state.counters["ratio"] = static_cast<double>(stream.output_size) /
                            static_cast<double>(stream.bytes.size());
}

// The anchor: the same output from its gzip -6 form, into a buffer made once.
void decompress_gzip(benchmark::State& state, const GzipDecoder& decoder, const Stream& stream) {
  std::vector<uint8_t> out(stream.output_size);
  if (!decoder.decompress(stream.gzip, &out)) {
    state.SkipWithError("wrong output");
    return;
  }
  for (auto _ : state) {
    decoder.decompress(stream.gzip, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.output_size));
  state.counters["ratio"] = static_cast<double>(stream.output_size) /
                            static_cast<double>(stream.gzip.size());
}

}  // namespace
}  // namespace quarnelo_bench

int main(int argc, char** argv) {
  using namespace quarnelo_bench;
  const std::vector<MeasuredBuild> builds = choose_builds(&argc, argv);
  const std::vector<std::string> dbc_paths = take_option_values(&argc, argv, "--dbc=");
  const std::vector<GzipDecoder> gzip_decoders_measured = gzip_decoders();
  // Made once here and kept for the whole run: the streams outlive every
  // benchmark that refers to them.
  static std::vector<Stream> streams;
  streams.push_back(generated("dbf_like_table_64MiB_literal0",
                              quarnelo_test::dbf_like_table(kGeneratedSize, 7), 0));
  streams.push_back(generated("low_redundancy_text_64MiB_literal1",
                              quarnelo_test::low_redundancy_text(kGeneratedSize, 11), 1));
  for (const std::string& path :
       quarnelo_test::real_dbc_files(QUARNELO_FIXTURES, QUARNELO_CORPUS)) {
    streams.push_back(from_file("real", path));
  }
  for (const std::string& path : dbc_paths) streams.push_back(from_file("file", path));
  for (const Stream& stream : streams) {
    for (const MeasuredBuild& build : builds) {
      benchmark::RegisterBenchmark(
          ("blast/" + stream.name + "/" + build.label).c_str(),
          [&stream, build](benchmark::State& state) { decode(state, build, stream); });
    }
    benchmark::RegisterBenchmark(("fast_blast/" + stream.name).c_str(),
                                 [&stream](benchmark::State& state) {
                                   decode(state, {"fast_blast", quarnelo::fast_blast, nullptr},
                                          stream);
                                 });
    for (const GzipDecoder& decoder : gzip_decoders_measured) {
      benchmark::RegisterBenchmark(
          ("gzip/" + stream.name + "/" + decoder.name).c_str(),
          [&stream, decoder](benchmark::State& state) { decompress_gzip(state, decoder, stream); });
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
