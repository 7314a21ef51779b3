// The text-mode repair job: what it publishes, what it refuses, and a write
// that fails as on a full disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf_samples.h"
#include "file_size_limit.h"
#include "sinks/repair_job.h"
#include "temp_dir.h"

namespace quarnelo {
namespace {

using quarnelo_test::FileSizeLimit;
using quarnelo_test::TempDir;

// A .dbc file of a table, as published, with at least one line feed byte in
// it (a sample of about 200 kB has many).
std::vector<uint8_t> published_dbc() {
  return quarnelo_test::make_dbc(quarnelo_test::dbf_like_table(200000, 7), 0, 6);
}

TEST(RepairJob, PublishesThePublishedFileAndRefusesWhatItCannotConfirm) {
  TempDir dir;
  const std::vector<uint8_t> sound = published_dbc();
  const std::string damaged = dir.file("damaged.dbc");
  quarnelo_test::write_file(damaged, quarnelo_test::as_text_mode_download(sound));
  JobWatch watch;

  const JobOutcome repaired = run_repair_job(damaged, dir.file("out.dbc"), {}, &watch);
  ASSERT_TRUE(repaired.succeeded()) << repaired.message;
  EXPECT_TRUE(repaired.repaired());
  EXPECT_EQ(quarnelo_test::read_file(dir.file("out.dbc")), sound);

  const JobOutcome again = run_repair_job(damaged, dir.file("out.dbc"), {}, &watch);
  EXPECT_EQ(again.kind, OutcomeKind::output_exists);

  const std::string plain = dir.file("sound.dbc");
  quarnelo_test::write_file(plain, sound);
  EXPECT_EQ(run_repair_job(plain, dir.file("none.dbc"), {}, &watch).kind,
            OutcomeKind::no_text_mode_damage);

  // The mark of the damage, and other damage besides: the CRC-32 says no.
  std::vector<uint8_t> worse = quarnelo_test::as_text_mode_download(sound);
  worse[worse.size() - 100] ^= 0x20;
  const std::string other = dir.file("other.dbc");
  quarnelo_test::write_file(other, worse);
  const JobOutcome refused = run_repair_job(other, dir.file("refused.dbc"), {}, &watch);
  EXPECT_FALSE(refused.succeeded());
  EXPECT_NE(refused.kind, OutcomeKind::disk_failure);

  EXPECT_EQ(dir.entries(),
            (std::vector<std::string>{"damaged.dbc", "other.dbc", "out.dbc", "sound.dbc"}));
}

TEST(RepairJob, AFullDiskIsADiskFailureThatNamesNoScratchFolder) {
  TempDir dir;
  const std::string damaged = dir.file("damaged.dbc");
  quarnelo_test::write_file(damaged, quarnelo_test::as_text_mode_download(published_dbc()));
  JobWatch watch;
  JobOutcome outcome;
  {
    FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.set());
    outcome = run_repair_job(damaged, dir.file("out.dbc"), {}, &watch);
  }
  EXPECT_EQ(outcome.kind, OutcomeKind::disk_failure);
  EXPECT_EQ(outcome.system_error, EFBIG);
  EXPECT_NE(outcome.message.find("could not be written"), std::string::npos) << outcome.message;
  EXPECT_EQ(outcome.message.find("scratch"), std::string::npos) << outcome.message;
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"damaged.dbc"});
}

}  // namespace
}  // namespace quarnelo
