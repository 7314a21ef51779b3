// A table job watched from R: interrupts and the progress bar.
#ifndef QUARNELO_BINDING_R_WATCH_H
#define QUARNELO_BINDING_R_WATCH_H

#include <R_ext/libextern.h>

#include "column_filler.h"
#include "table/table_job.h"

extern "C" {
// Set by R's handler of SIGINT (Ctrl-C); read, never written, here.
LibExtern int R_interrupts_pending;
}

namespace quarnelo {

// Watches a job for R. going() only reads whether an interrupt is pending,
// so that it may be asked inside the C callbacks of the .dbc writer; the
// interrupt itself is raised once the job has returned (raise_interrupt()).
// With a progress function, report() calls it through the ticker, which may
// leave by an R jump: only where the job lets exceptions through (a
// reading's sink), not in the writer.
class RWatch final : public JobWatch {
 public:
  explicit RWatch(SEXP progress) : ticker_(progress), reports_(progress != R_NilValue) {}
  bool going() override { return R_interrupts_pending == 0; }
  void report(uint64_t input_used) override {
    if (!reports_) return;
    ticker_.input_used(input_used);
    ticker_.tick();
  }

 private:
  ProgressTicker ticker_;
  bool reports_;
};

}  // namespace quarnelo

#endif
