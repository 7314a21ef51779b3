#include "file_check.h"

#include "table/outcome_text.h"
#include "table/table_job.h"

namespace quarnelo {

namespace {

// The job's watch over the caller's stop flag.
class StopWatch final : public JobWatch {
 public:
  explicit StopWatch(const std::atomic<bool>* stop) : stop_(stop) {}
  bool going() override { return stop_ == nullptr || !stop_->load(std::memory_order_relaxed); }

 private:
  const std::atomic<bool>* stop_;
};

}  // namespace

FileCheck check_table_file(const std::string& path, const std::atomic<bool>* stop) {
  // The table job's own checks, with no output. A download is published as
  // it was fetched, so a file that only a text-mode repair would make whole
  // is not sound here: the repair is not tried.
  JobOptions options;
  options.repair = false;
  DiscardSink sink;
  StopWatch watch(stop);
  const JobOutcome outcome = run_table_job(path, options, &sink, &watch);
  FileCheck check;
  check.crc_checked = outcome.table.crc_checked;
  switch (outcome.kind) {
    case OutcomeKind::ok:
      break;
    case OutcomeKind::interrupted:
      check.result = CheckResult::stopped;
      break;
    case OutcomeKind::cannot_open:
    case OutcomeKind::unreadable:
      check.result = CheckResult::unreadable;
      check.problem = outcome.message;
      break;
    default:
      check.result = CheckResult::unsound;
      check.problem = outcome.message;
      check.hint = outcome_hint(outcome, Reader::download);
      break;
  }
  return check;
}

}  // namespace quarnelo
