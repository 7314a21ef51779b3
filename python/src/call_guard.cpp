/*
 * Lets work that runs without the GIL notice a cancel flag or a Python signal. The working threads
 * poll should_stop(), which keeps a handler's exception and leaves stopped_ set for the later
 * polls. Once the work has unwound, the calling thread holds the GIL again and raise_pending()
 * hands that exception to Python.
 */
#include "call_guard.h"

#include <pybind11/pybind11.h>

namespace quarnelo::python {

namespace {

constexpr auto CHECK_EVERY = std::chrono::milliseconds(50);

}  // namespace

CallGuard::CallGuard(CancelFlag cancel)
    : cancel_(std::move(cancel)), last_check_(std::chrono::steady_clock::now()) {}

CallGuard::~CallGuard() {
  // An exception kept but never raised (the caller threw first).
  if (type_ != nullptr || value_ != nullptr || traceback_ != nullptr) {
    PyGILState_STATE state = PyGILState_Ensure();
    Py_XDECREF(type_);
    Py_XDECREF(value_);
    Py_XDECREF(traceback_);
    PyGILState_Release(state);
  }
}

bool CallGuard::should_stop() {
  if (stopped_.load(std::memory_order_relaxed)) return true;
  if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) {
    stopped_ = true;
    return true;
  }
  std::unique_lock<std::mutex> lock(check_, std::try_to_lock);
  // A thread that finds another one checking goes on at once rather than wait; it sees stopped_ on
  // a later call.
  if (!lock.owns_lock()) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_check_ < CHECK_EVERY) return false;
  last_check_ = now;
  // Signal handlers run on the main thread only; elsewhere this returns 0.
  PyGILState_STATE state = PyGILState_Ensure();
  if (PyErr_CheckSignals() != 0) {
    PyErr_Fetch(&type_, &value_, &traceback_);
    stopped_ = true;
  }
  PyGILState_Release(state);
  return stopped_.load();
}

void CallGuard::raise_pending() {
  if (type_ == nullptr) return;
  PyErr_Restore(type_, value_, traceback_);
  // PyErr_Restore takes over the three references, so they are cleared here to keep the destructor
  // from releasing them again.
  type_ = value_ = traceback_ = nullptr;
  throw pybind11::error_already_set();
}

}  // namespace quarnelo::python
