// Work of the core run with the GIL released, and stopped by Ctrl-C or by a
// request from another Python thread.
//
// A CallGuard is the table job's watch (table/table_job.h): the job asks
// going() at every block it decodes and every step of input. That question
// takes the GIL at most every 50 ms and lets Python run its signal handlers
// (PyErr_CheckSignals, which acts on the main thread only); the exception a
// handler raises (KeyboardInterrupt) is kept and raised once the core has
// unwound and published nothing. A flag set from another Python thread
// stops the work too (iter_dbc() reads on a thread of its own).
#ifndef QUARNELO_PYTHON_CALL_GUARD_H
#define QUARNELO_PYTHON_CALL_GUARD_H

#include <Python.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "table/table_job.h"

namespace quarnelo::python {

// A flag by which a Python thread asks work on another thread to stop.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

class CallGuard final : public JobWatch {
 public:
  // Made with the GIL held, on the thread that calls the core.
  explicit CallGuard(CancelFlag cancel = nullptr);
  ~CallGuard() override;
  CallGuard(const CallGuard&) = delete;
  CallGuard& operator=(const CallGuard&) = delete;

  // Whether the work may go on; asked by the core without the GIL (from
  // the job's threads too).
  bool going() override { return !should_stop(); }
  bool should_stop();
  // With the GIL held again: raises what a signal handler raised
  // (py::error_already_set), if anything.
  void raise_pending();
  bool stopped() const { return stopped_.load(); }

 private:
  CancelFlag cancel_;
  std::mutex check_;  // one check of the signals at a time
  std::chrono::steady_clock::time_point last_check_;
  std::atomic<bool> stopped_{false};
  PyObject* type_ = nullptr;
  PyObject* value_ = nullptr;
  PyObject* traceback_ = nullptr;
};

}  // namespace quarnelo::python

#endif
