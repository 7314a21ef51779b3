// The tool's watch over a table job: the progress line, and the interrupt
// (interrupt.h) that stops the job.
#ifndef QUARNELO_DBC_JOB_WATCH_H
#define QUARNELO_DBC_JOB_WATCH_H

#include "interrupt.h"
#include "progress_meter.h"
#include "table/outcome_text.h"
#include "table/table_job.h"

namespace quarnelo::tool {

class ToolWatch final : public JobWatch {
 public:
  ToolWatch(ProgressMeter* meter, size_t slot) : meter_(meter), slot_(slot) {}
  bool going() override { return !interrupted(); }
  void report(uint64_t input_used) override {
    if (meter_ != nullptr) meter_->report(slot_, input_used);
  }

 private:
  ProgressMeter* meter_;
  size_t slot_;
};

// What the tool says of a failed job: the input's name (or, for a failure
// of the output, the output's) and the outcome's words, with the tool's
// advice.
inline std::string failure_line(const JobOutcome& outcome, const std::string& input,
                                const std::string& output) {
  const bool of_output = outcome.kind == OutcomeKind::disk_failure ||
                         outcome.kind == OutcomeKind::output_exists;
  std::string text = (of_output ? output : input) + ": " + outcome_words(outcome, Reader::tool);
  if (outcome.kind == OutcomeKind::output_exists) text += "; use -f to replace it";
  return text;
}

// What the tool says of a warning about the input shown as `input`.
inline std::string warning_line(const JobWarning& warning, const std::string& input) {
  return input + ": " + warning_words(warning, Reader::tool);
}

}  // namespace quarnelo::tool

#endif
