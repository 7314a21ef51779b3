/*
 * Drives a set of jobs on the calling thread over one libcurl multi handle. Each round polls the
 * jobs, reports the summed progress, starts transfers while connections are free, lets libcurl
 * work, and hands ended transfers back to their jobs. It then sleeps until the network, a finished
 * check or a pause calls for another round. File checks run on threads of their own and reach the
 * loop only through an atomic flag and a shared waker. The order in which the loop's locals are
 * declared matters, since they are torn down in reverse.
 */
#include "transfer_runner.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace quarnelo {

namespace {

// Both make_easy() and run_transfer_jobs() call this, as either may come first; the flag makes the
// global set-up happen once even when threads race for it.
void initialise_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// Removes the transfers still running from the multi handle on the way out,
// an interrupt included, before their jobs clean up their handles.
class ActiveTransfers {
 public:
  explicit ActiveTransfers(CURLM* multi) : multi_(multi) {}
  ~ActiveTransfers() {
    for (const auto& entry : running_) curl_multi_remove_handle(multi_, entry.first);
  }
  // A handle enters the map only after libcurl took it, so size() counts the transfers that hold a
  // connection slot.
  bool add(CURL* easy, TransferJob* job) {
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) return false;
    running_[easy] = job;
    return true;
  }
  // Gives nullptr for a handle that is not in the map, and the caller then has no job to tell.
  TransferJob* remove(CURL* easy) {
    const auto found = running_.find(easy);
    if (found == running_.end()) return nullptr;
    TransferJob* job = found->second;
    running_.erase(found);
    curl_multi_remove_handle(multi_, easy);
    return job;
  }
  size_t size() const { return running_.size(); }

 private:
  CURLM* multi_;
  std::map<CURL*, TransferJob*> running_;
};

// The longest sleep of a round, so jobs are polled and the watch is asked about ten times a second
// even on a silent network.
constexpr auto TURN = std::chrono::milliseconds(100);

}  // namespace

// The comparison is case-sensitive, and a scheme with nothing after it is refused.
bool fetchable_url(const std::string& url) {
  for (const char* scheme : {"ftp://", "ftps://", "http://", "https://"}) {
    const size_t size = std::char_traits<char>::length(scheme);
    if (url.size() > size && url.compare(0, size, scheme) == 0) return true;
  }
  return false;
}

// Looks at the first four letters only, so it tells HTTP from FTP just for URLs that
// fetchable_url() accepts.
bool is_http_url(const std::string& url) { return url.compare(0, 4, "http") == 0; }

EasyHandle make_easy(const std::string& url, const TransferOptions& options) {
  initialise_curl();
  EasyHandle easy(curl_easy_init());
  if (!easy) return easy;
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its timeouts, which do not mix with a process that runs
  // several threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp,ftps,http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "ftp,ftps,http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  // Makes a status of 400 or more end with CURLE_HTTP_RETURNED_ERROR, the code classify_failure()
  // looks for; without it an error page would arrive as if it were the file.
  curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, options.connect_timeout);
  // A transfer slower than stall_speed bytes a second for stall_time seconds is ended with
  // CURLE_OPERATION_TIMEDOUT.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, options.stall_speed);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, options.stall_time);
  curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, options.stall_time);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  // Files are always fetched as they are stored (TYPE I); a text-mode
  // transfer is what damages .dbc files on their way to Windows.
  curl_easy_setopt(e, CURLOPT_TRANSFERTEXT, 0L);
  curl_easy_setopt(e, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
  curl_easy_setopt(e, CURLOPT_USERAGENT, "quarnelo");
  return easy;
}

// thread_ is the last member declared, so the flags, the result and the waker exist before the
// thread starts. The thread writes result_, then sets finished_ with release order, then wakes the
// loop, so whoever sees finished() true also sees the whole result.
BackgroundCheck::BackgroundCheck(const std::string& path, std::shared_ptr<LoopWaker> waker)
    : waker_(std::move(waker)), thread_([this, path] {
        result_ = check_table_file(path, &stop_);
        finished_.store(true, std::memory_order_release);
        if (waker_) waker_->wake();
      }) {}

// stop_ only asks the check to end; the join waits until it has, because the thread uses members
// of this object.
BackgroundCheck::~BackgroundCheck() {
  stop_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

// Blocks if the check still runs. A second call finds nothing to join and returns the same result.
FileCheck BackgroundCheck::result() {
  if (thread_.joinable()) thread_.join();
  return result_;
}

// Doubles from the second try on: a backoff of 5 gives 5, 10 and 20 seconds for tries 2, 3 and 4,
// and try 8 would give 320 but is held to 300. The cap comes before the cast, so a large power
// cannot overflow the clock's integer.
Clock::duration retry_pause(const TransferOptions& options, int attempt) {
  const double seconds = options.backoff * std::pow(2.0, std::max(0, attempt - 2));
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(std::min(seconds, 300.0)));
}

bool run_transfer_jobs(const std::vector<std::unique_ptr<TransferJob>>& jobs,
                       const TransferOptions& options, TransferWatch* watch) {
  initialise_curl();
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!multi) return false;
  // At least 1, since libcurl takes 0 as no limit while the loop below would start nothing.
  const long connections = static_cast<long>(std::max<size_t>(1, options.connections));
  curl_multi_setopt(multi.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, connections);
  curl_multi_setopt(multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS, connections);
  // Detached from the loop before the multi handle goes, whichever way the
  // loop ends: checks may still be running then.
  struct Attached {
    std::shared_ptr<LoopWaker> waker = std::make_shared<LoopWaker>();
    ~Attached() { waker->attach(nullptr); }
  } attached;
  attached.waker->attach(multi.get());
  // Declared after the multi handle so that it is destroyed first and can still remove its
  // transfers from it.
  ActiveTransfers active(multi.get());
  CheckSlots slots;
  slots.limit = std::max<size_t>(1, options.connections);
  slots.waker = attached.waker;
  for (;;) {
    const Clock::time_point now = Clock::now();
    bool all_finished = true;
    uint64_t done = 0, expected = 0;
    Clock::time_point wake = now + TURN;
    for (const auto& job : jobs) {
      job->poll(now, &slots);
      if (!job->finished()) all_finished = false;
      done += job->bytes_done();
      const uint64_t size = job->bytes_expected();
      // One unknown size makes the whole total unknown, and it stays so for the rest of the round.
      expected = size == UNKNOWN_REMOTE_SIZE || expected == UNKNOWN_REMOTE_SIZE
                     ? UNKNOWN_REMOTE_SIZE
                     : expected + size;
    }
    // Asked before the test for the end, so the final byte counts are reported too; a stop at that
    // point still returns false.
    if (watch != nullptr && !watch->progress(done, expected)) return false;
    if (all_finished) return true;
    for (const auto& job : jobs) {
      if (active.size() >= static_cast<size_t>(connections)) break;
      if (!job->wants_connection(now)) {
        // A paused job shortens the sleep to its own wake time; the default, the largest time
        // point, leaves it as it is.
        if (!job->finished()) wake = std::min(wake, job->wake_time());
        continue;
      }
      CURL* easy = job->begin();
      if (easy != nullptr && !active.add(easy, job.get())) {
        // The job has begun but libcurl refused the handle, so no end would ever be reported; the
        // job is told of one here.
        job->ended(CURLE_OUT_OF_MEMORY, now);
      }
    }
    int running = 0;
    curl_multi_perform(multi.get(), &running);
    int queued = 0;
    bool ended = false;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      // The message does not outlive the removal of its handle, so handle and code are copied out
      // first.
      CURL* easy = message->easy_handle;
      const CURLcode code = message->data.result;
      if (TransferJob* job = active.remove(easy)) job->ended(code, Clock::now());
      ended = true;
    }
    // A transfer that ended lets its job move on at once; otherwise the loop
    // waits for the network, a check that ends, a job's pause, or a turn.
    if (ended) continue;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now());
    // With a wake time 40 ms ahead this sleeps 40 ms; one already past gives a negative wait,
    // raised to 1 ms.
    const int timeout = static_cast<int>(std::clamp<long long>(wait.count(), 1, 100));
    // Unlike curl_multi_wait, this call can be ended by curl_multi_wakeup, which is how a finished
    // check cuts the sleep short.
    curl_multi_poll(multi.get(), nullptr, 0, timeout, nullptr);
  }
}

}  // namespace quarnelo
