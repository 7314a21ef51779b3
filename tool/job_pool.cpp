/*
 * Runs numbered jobs and prints their reports in number order, whatever order they finish in.
 * Workers draw indexes from one shared counter, run each job with its standard exceptions turned
 * into a failed report, then store the report under a lock and print those now next in line. With
 * one thread or fewer, the same loop runs in the caller.
 */
#include "job_pool.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "console.h"

namespace quarnelo::tool {

void JobReport::print() const {
  for (const Line& line : lines_) {
    switch (line.channel) {
      case Channel::out:
        console().say(line.text);
        break;
      case Channel::warning:
        console().warn(line.text);
        break;
      case Channel::failure:
        console().complain(line.text);
        break;
    }
  }
}

namespace {

// An exception leaving a thread's function would end the whole program, so it is turned into a
// report here, on the worker.
JobReport run_guarded(const Job& job, size_t index, size_t slot, const std::string& name) {
  try {
    return job(index, slot);
  } catch (const std::bad_alloc&) {
    JobReport report;
    report.fail(name + ": ran out of memory");
    return report;
  } catch (const std::exception& error) {
    JobReport report;
    report.fail(name + ": " + error.what());
    return report;
  }
}

}  // namespace

bool run_jobs(size_t count, size_t threads, const Job& job, const std::vector<std::string>& names) {
  std::vector<std::optional<JobReport>> reports(count);
  std::atomic<size_t> next_job{0};
  std::mutex mutex;  // guards reports and next_printed
  size_t next_printed = 0;
  bool any_failed = false;

  const auto work = [&](size_t slot) {
    for (;;) {
      const size_t index = next_job.fetch_add(1);
      if (index >= count) return;
      JobReport report = run_guarded(job, index, slot, names[index]);
      std::lock_guard<std::mutex> lock(mutex);
      if (report.failed()) any_failed = true;
      reports[index] = std::move(report);
      // If job 1 ends before job 0, its report waits; the worker that ends job 0 then prints both.
      // Printing under the lock keeps reports from mixing.
      while (next_printed < count && reports[next_printed].has_value()) {
        reports[next_printed]->print();
        reports[next_printed].reset();
        next_printed++;
      }
    }
  };

  if (threads > count) threads = count;
  if (threads <= 1) {
    work(0);
    return any_failed;
  }
  std::vector<std::thread> workers;
  for (size_t slot = 0; slot < threads; slot++) workers.emplace_back(work, slot);
  for (std::thread& worker : workers) worker.join();
  return any_failed;
}

}  // namespace quarnelo::tool
