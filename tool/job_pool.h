// Work over many files in up to N threads (-j N): each file is one job, and
// what a job has to say is printed whole, in the order of the files, as soon
// as the jobs before it are done. A failed job never stops the others.
#ifndef QUARNELO_DBC_JOB_POOL_H
#define QUARNELO_DBC_JOB_POOL_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace quarnelo::tool {

// What one job has to say, and whether it failed.
class JobReport {
 public:
  void say(std::string line) { lines_.push_back({Channel::out, std::move(line)}); }
  void warn(std::string line) { lines_.push_back({Channel::warning, std::move(line)}); }
  // Marks the job failed.
  void fail(std::string line) {
    failed_ = true;
    lines_.push_back({Channel::failure, std::move(line)});
  }
  // Marks the job failed, its lines saying why.
  void fail_quietly() { failed_ = true; }
  bool failed() const { return failed_; }
  // Prints the lines on the console.
  void print() const;

 private:
  enum class Channel { out, warning, failure };
  struct Line {
    Channel channel;
    std::string text;
  };
  std::vector<Line> lines_;
  bool failed_ = false;
};

// A job: the index of its file and the slot of the worker that runs it
// (0 to threads - 1, for the progress meter).
using Job = std::function<JobReport(size_t index, size_t slot)>;

// Runs jobs 0 to count - 1 in up to `threads` threads; an exception that a
// job throws is its failure. Returns whether any job failed.
bool run_jobs(size_t count, size_t threads, const Job& job, const std::vector<std::string>& names);

}  // namespace quarnelo::tool

#endif
