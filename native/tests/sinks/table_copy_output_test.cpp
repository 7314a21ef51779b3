// The .dbf conversion of the table job (TableCopyOutput, decoded on a thread
// of its own with the CRC-32 taken beside the writer): what it publishes,
// that it replaces only when asked, and that a failure, a full disk or an
// interrupt publishes nothing and leaves no scratch folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "dbf_samples.h"
#include "file_size_limit.h"
#include "sinks/table_copy_sink.h"
#include "table/table_job.h"
#include "temp_dir.h"

namespace quarnelo {
namespace {

using quarnelo_test::TempDir;

// Says stop once it has been asked `calls` times.
class StoppingWatch final : public JobWatch {
 public:
  explicit StoppingWatch(int calls) : left_(calls) {}
  bool going() override { return left_-- > 0; }

 private:
  int left_;
};

JobOutcome convert(const std::string& input, const std::string& output, bool replace,
                   JobWatch* watch) {
  TableCopyOutput sink(output, replace);
  JobOptions options;
  options.plain_action = "copied";
  return run_table_job(input, options, &sink, watch);
}

// Several blocks of table, so that the decoding thread runs ahead.
std::vector<uint8_t> sample_table() { return quarnelo_test::dbf_like_table(3 << 20, 11); }

TEST(TableCopyOutput, PublishesTheTableAndReplacesOnlyWhenAsked) {
  TempDir dir;
  const std::vector<uint8_t> dbf = sample_table();
  const std::string input = dir.file("table.dbc");
  quarnelo_test::write_file(input, quarnelo_test::make_dbc(dbf, 0, 6));
  const std::string output = dir.file("table.dbf");
  JobWatch watch;

  const JobOutcome first = convert(input, output, false, &watch);
  ASSERT_TRUE(first.succeeded()) << first.message;
  EXPECT_TRUE(first.table.crc_checked);
  EXPECT_EQ(quarnelo_test::read_file(output), dbf);

  const std::vector<uint8_t> other = {'k', 'e', 'e', 'p'};
  quarnelo_test::write_file(output, other);
  EXPECT_EQ(convert(input, output, false, &watch).kind, OutcomeKind::output_exists);
  EXPECT_EQ(quarnelo_test::read_file(output), other);
  ASSERT_TRUE(convert(input, output, true, &watch).succeeded());
  EXPECT_EQ(quarnelo_test::read_file(output), dbf);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"table.dbc", "table.dbf"}));
}

TEST(TableCopyOutput, AFailureAFullDiskOrAnInterruptPublishesNothing) {
  TempDir dir;
  const std::vector<uint8_t> dbf = sample_table();
  const std::vector<uint8_t> dbc = quarnelo_test::make_dbc(dbf, 0, 6);
  std::vector<uint8_t> wrong_crc = dbc;
  wrong_crc[dbf[8] + 256 * dbf[9]] ^= 1;  // the stored CRC-32, after the header
  const std::vector<uint8_t> cut(dbc.begin(), dbc.begin() + static_cast<long>(dbc.size() / 2));
  quarnelo_test::write_file(dir.file("sound.dbc"), dbc);
  quarnelo_test::write_file(dir.file("wrong_crc.dbc"), wrong_crc);
  quarnelo_test::write_file(dir.file("cut.dbc"), cut);

  struct Case {
    const char* input;
    OutcomeKind expected;
    int watch_calls;     // how often the watch says go on (-1: always)
    long size_limit;     // bytes a file may have (0: no limit)
  } cases[] = {
      {"wrong_crc.dbc", OutcomeKind::checksum_mismatch, -1, 0},
      {"cut.dbc", OutcomeKind::incomplete, -1, 0},
      {"sound.dbc", OutcomeKind::disk_failure, -1, 1 << 20},
      {"sound.dbc", OutcomeKind::interrupted, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    StoppingWatch stopping(c.watch_calls);
    JobWatch going;
    JobWatch* watch = c.watch_calls < 0 ? &going : &stopping;
    JobOutcome outcome;
    if (c.size_limit > 0) {
      quarnelo_test::FileSizeLimit limit(static_cast<rlim_t>(c.size_limit));
      ASSERT_TRUE(limit.set());
      outcome = convert(dir.file(c.input), dir.file("out.dbf"), false, watch);
      EXPECT_EQ(outcome.system_error, EFBIG);
    } else {
      outcome = convert(dir.file(c.input), dir.file("out.dbf"), false, watch);
    }
    EXPECT_EQ(outcome.kind, c.expected) << kind_name(outcome.kind) << ": " << outcome.message;
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"cut.dbc", "sound.dbc", "wrong_crc.dbc"}));
  }
}

}  // namespace
}  // namespace quarnelo
