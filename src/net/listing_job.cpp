// Listing folders of a server (see transfer.h): MLSD, and LIST where the
// server does not know it.
#include <memory>

#include "listing.h"
#include "transfer.h"
#include "transfer_failure.h"
#include "transfer_runner.h"

namespace quarnelo {

namespace {

// A folder of the publisher lists some thousand files; no listing is
// allowed to grow without bound.
constexpr size_t LISTING_LIMIT = size_t{64} << 20;

// One folder's listing, driven from outside: begin() hands over a prepared transfer,
// write_callback() gathers its bytes, and ended() parses them, schedules another try or fails. A
// job starts with MLSD and changes to LIST at most once, by clearing `machine_`. The outcome
// belongs to the caller and must outlive the job; until success or fail() writes it, its kind
// stays "interrupted".
class ListingJob final : public TransferJob {
 public:
  // A URL that cannot be listed fails here, which sets `finished_` and so keeps wants_connection()
  // false. The slash added at the end makes libcurl list the folder; without it the last part
  // would be fetched as a file.
  ListingJob(const std::string& url, const TransferOptions& options, int64_t now,
             ListingOutcome* outcome)
      : url_(url), options_(options), now_(now), outcome_(outcome) {
    if (!fetchable_url(url_)) {
      fail(FailureKind::address, "is not an ftp:// address");
    } else if (is_http_url(url_)) {
      fail(FailureKind::address, "is a web address; folders can be listed over FTP only (a "
                                 "mirror over HTTP serves files by their URLs)");
    } else if (url_.back() != '/') {
      url_ += '/';
    }
  }

  void poll(Clock::time_point, CheckSlots*) override {}

  bool wants_connection(Clock::time_point now) const override {
    return !finished_ && !running_ && now >= ready_at_;
  }

  Clock::time_point wake_time() const override { return ready_at_; }

  CURL* begin() override {
    easy_ = make_easy(url_, options_);
    if (!easy_) {
      fail(FailureKind::network, "could not be listed: libcurl could not start a transfer");
      return nullptr;
    }
    // What a broken try left behind must not run into the next answer.
    text_.clear();
    too_long_ = false;
    curl_easy_setopt(easy_.get(), CURLOPT_WRITEFUNCTION, &ListingJob::write_callback);
    curl_easy_setopt(easy_.get(), CURLOPT_WRITEDATA, this);
    if (machine_) curl_easy_setopt(easy_.get(), CURLOPT_CUSTOMREQUEST, "MLSD");
    running_ = true;
    return easy_.get();
  }

  void ended(CURLcode code, Clock::time_point now) override {
    running_ = false;
    long response = 0;
    // Read before the handle goes, since the reset below frees it.
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &response);
    easy_.reset();
    // Comes before the look at `code`: the refused write also ends the transfer with an error,
    // which would hide the real reason.
    if (too_long_) {
      fail(FailureKind::refused, "could not be listed: the listing is larger than 64 MiB");
      return;
    }
    if (code == CURLE_OK) {
      outcome_->ok = true;
      outcome_->kind = FailureKind::none;
      outcome_->machine_listing = machine_;
      outcome_->entries = machine_ ? parse_mlsd(text_) : parse_list(text_, now_);
      finished_ = true;
      return;
    }
    // The change to LIST uses up no try, and the cleared `machine_` keeps it from happening twice.
    if (machine_ && response >= 500 && response <= 504) {
      // The server does not know MLSD: ask with LIST, at once.
      machine_ = false;
      ready_at_ = now;
      return;
    }
    const TransferFailure failure =
        classify_failure(code, response, false, url_host(url_), options_.stall_time);
    attempt_++;
    // With 5 attempts, transient failures one to four lead to a pause and the fifth is final.
    // After the first, `attempt_` is 1 and the pause asked for is that before try 2.
    if (failure.transient && attempt_ < options_.attempts) {
      ready_at_ = now + retry_pause(options_, attempt_ + 1);
      return;
    }
    std::string text = failure.text;
    if (failure.kind == FailureKind::missing) text = "the server has no such folder";
    fail(failure.kind, "could not be listed: " + text);
  }

  bool finished() const override { return finished_; }

 private:
  static size_t write_callback(char* data, size_t size, size_t count, void* self) {
    ListingJob* job = static_cast<ListingJob*>(self);
    const size_t bytes = size * count;
    if (job->text_.size() + bytes > LISTING_LIMIT) {
      job->too_long_ = true;
      // Taking fewer bytes than offered makes libcurl end the transfer.
      return 0;
    }
    job->text_.append(data, bytes);
    return bytes;
  }

  void fail(FailureKind kind, std::string message) {
    outcome_->ok = false;
    outcome_->kind = kind;
    outcome_->message = std::move(message);
    finished_ = true;
  }

  std::string url_;
  const TransferOptions& options_;
  int64_t now_;
  ListingOutcome* outcome_;
  EasyHandle easy_;
  std::string text_;
  bool machine_ = true;
  bool running_ = false;
  bool finished_ = false;
  bool too_long_ = false;
  int attempt_ = 0;
  Clock::time_point ready_at_ = Clock::now();
};

}  // namespace

std::vector<ListingOutcome> list_folders(const std::vector<std::string>& urls,
                                         const TransferOptions& options, int64_t now,
                                         TransferWatch* watch) {
  // Sized once, before the jobs take pointers into it; growing it later could leave them dangling.
  std::vector<ListingOutcome> outcomes(urls.size());
  std::vector<std::unique_ptr<TransferJob>> jobs;
  for (size_t i = 0; i < urls.size(); i++) {
    jobs.push_back(std::make_unique<ListingJob>(urls[i], options, now, &outcomes[i]));
  }
  run_transfer_jobs(jobs, options, watch);
  return outcomes;
}

}  // namespace quarnelo
