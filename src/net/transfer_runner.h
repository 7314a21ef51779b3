// The loop that drives transfers over libcurl's multi interface: jobs ask
// for a connection when they have something to fetch, at most `connections`
// of them at a time, and do their other work (checks of files, on threads of
// their own, at most `connections` at a time too) between turns.
#ifndef QUARNELO_NET_TRANSFER_RUNNER_H
#define QUARNELO_NET_TRANSFER_RUNNER_H

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "file_check.h"
#include "transfer.h"

namespace quarnelo {

using Clock = std::chrono::steady_clock;

// An easy handle, cleaned up with its owner.
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// Makes a handle for `url` with the settings every transfer shares:
// binary FTP, timeouts, the protocols allowed. nullptr when libcurl fails.
EasyHandle make_easy(const std::string& url, const TransferOptions& options);

// Whether a URL is one this library fetches (ftp, ftps, http, https).
bool fetchable_url(const std::string& url);
bool is_http_url(const std::string& url);

// Wakes the runner's loop from another thread (a check that has ended), for
// as long as the loop runs; after that, waking does nothing.
class LoopWaker {
 public:
  void attach(CURLM* multi) {
    std::lock_guard<std::mutex> lock(mutex_);
    multi_ = multi;
  }
  void wake() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (multi_ != nullptr) curl_multi_wakeup(multi_);
  }

 private:
  std::mutex mutex_;
  CURLM* multi_ = nullptr;
};

// The check of one file on a thread of its own. The runner bounds how many
// run at once; destroying a check stops and joins it.
class BackgroundCheck {
 public:
  BackgroundCheck(const std::string& path, std::shared_ptr<LoopWaker> waker);
  ~BackgroundCheck();
  BackgroundCheck(const BackgroundCheck&) = delete;
  BackgroundCheck& operator=(const BackgroundCheck&) = delete;
  bool finished() const { return finished_.load(std::memory_order_acquire); }
  // The result, once finished.
  FileCheck result();

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  FileCheck result_;
  std::shared_ptr<LoopWaker> waker_;
  std::thread thread_;
};

// What the runner lends its jobs: the slots for checks, and the waker that
// their threads call when they end.
struct CheckSlots {
  size_t limit = 1;
  size_t used = 0;
  std::shared_ptr<LoopWaker> waker;
  bool take() {
    if (used >= limit) return false;
    used++;
    return true;
  }
  void give_back() { used--; }
};

class TransferJob {
 public:
  virtual ~TransferJob() = default;
  // Moves work along that needs no connection (called every turn).
  virtual void poll(Clock::time_point now, CheckSlots* slots) = 0;
  // Whether the job wants a connection now.
  virtual bool wants_connection(Clock::time_point now) const = 0;
  // The transfer to start (the job keeps the handle); nullptr when the job
  // failed to set one up (it is then finished or waiting again).
  virtual CURL* begin() = 0;
  // The transfer begun last has ended.
  virtual void ended(CURLcode code, Clock::time_point now) = 0;
  virtual bool finished() const = 0;
  // The earliest time a waiting job wants a connection.
  virtual Clock::time_point wake_time() const { return Clock::time_point::max(); }
  virtual uint64_t bytes_done() const { return 0; }
  virtual uint64_t bytes_expected() const { return 0; }
};

// Runs every job to its end, or until the watch says stop (then false).
bool run_transfer_jobs(const std::vector<std::unique_ptr<TransferJob>>& jobs,
                       const TransferOptions& options, TransferWatch* watch);

// The pause before try number `attempt` (2, 3, ...).
Clock::duration retry_pause(const TransferOptions& options, int attempt);

}  // namespace quarnelo

#endif
