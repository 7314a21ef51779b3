// One file's way from the server into the destination (see transfer.h).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "files/file_identity.h"
#include "files/publish.h"
#include "partial_store.h"
#include "transfer.h"
#include "transfer_failure.h"
#include "transfer_runner.h"

namespace quarnelo {

namespace {

// A copy in the destination counts as the server's when it is no older than
// the server's time less this: listings give times to the minute, or to the
// day, in the server's own time zone.
constexpr int64_t TIME_SLACK = 86400;

// Cuts at the last slash of either kind: "out/a.dbc" gives "out", a bare "a.dbc" gives ".", and
// "/a.dbc" keeps "/" because an empty string would not name the root.
std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Works from the right so that an inserted comma does not shift the positions still to come:
// "1234567" becomes "1234,567" with `at` at 7, then "1,234,567" with `at` at 4, and the loop ends
// at 1.
std::string with_commas(uint64_t count) {
  std::string digits = std::to_string(count);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// One request as a state machine. `advance` takes the steps that need no connection; `begin` and
// `ended` bracket each transfer. The request, the options and the outcome are held by reference or
// pointer, so they must outlive the job and stay at the same address.
class DownloadJob final : public TransferJob {
 public:
  DownloadJob(const DownloadRequest& request, const TransferOptions& options,
              DownloadOutcome* outcome)
      : request_(request), options_(options), outcome_(outcome), size_(request.size),
        modified_(request.modified), http_(is_http_url(request.url)) {
    // The outcome starts as interrupted, so a job dropped before `finish` or `fail` already
    // reports the right thing.
    outcome_->status = DownloadStatus::interrupted;
    outcome_->kind = FailureKind::interrupted;
    outcome_->size = size_;
  }

  ~DownloadJob() override { close_file(); }

  void poll(Clock::time_point, CheckSlots* slots) override {
    // Steps that need no connection follow one another in the same turn.
    for (int step = 0; step < 4; step++) {
      // A step that leaves the phase as it was has nothing more to do now, which ends the turn;
      // the bound of four keeps one job from holding up the others.
      const Phase before = phase_;
      advance(slots);
      if (phase_ == before) break;
    }
  }

  void advance(CheckSlots* slots) {
    switch (phase_) {
      case Phase::start:
        start();
        break;
      case Phase::check_wait:
        // Without a free slot the phase stays at check_wait, and the slot is asked for again at
        // the next poll.
        if (slots->take()) {
          check_ = std::make_unique<BackgroundCheck>(check_path_, slots->waker);
          phase_ = Phase::checking;
        }
        break;
      case Phase::checking:
        if (check_->finished()) {
          // The result is copied before the check is destroyed, and the slot goes back before
          // `checked` runs, since that may queue another check, which takes a slot of its own.
          const FileCheck result = check_->result();
          check_.reset();
          slots->give_back();
          checked(result);
        }
        break;
      default:
        break;
    }
  }

  bool wants_connection(Clock::time_point now) const override {
    return (phase_ == Phase::probe_wait || phase_ == Phase::fetch_wait) && now >= ready_at_;
  }

  // Only the two waiting phases have a time to wake for; elsewhere the job waits on a transfer, a
  // check or a slot, and max() says that no clock time matters.
  Clock::time_point wake_time() const override {
    return (phase_ == Phase::probe_wait || phase_ == Phase::fetch_wait) ? ready_at_
                                                                        : Clock::time_point::max();
  }

  // Makes the transfer for the current wait phase: a probe without a body for probe_wait,
  // otherwise a fetch that appends to the partial file. On nullptr the job has already failed and
  // is finished, with its message set.
  CURL* begin() override {
    easy_ = make_easy(request_.url, options_);
    if (!easy_) {
      fail(FailureKind::network, "could not be fetched: libcurl could not start a transfer");
      return nullptr;
    }
    CURL* e = easy_.get();
    // Counts probes as well as fetches, unlike `attempt_`, which goes back to 0 on progress.
    outcome_->attempts++;
    if (phase_ == Phase::probe_wait) {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
      curl_easy_setopt(e, CURLOPT_FILETIME, 1L);
      // Over FTP the answers to SIZE and MDTM come as data, as if headers.
      curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &DownloadJob::discard_callback);
      phase_ = Phase::probing;
      return e;
    }
    // Must come before the resume option is set: opening the file is what measures `offset_`.
    if (!open_partial()) return nullptr;
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &DownloadJob::write_callback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    // The time is asked for (MDTM over FTP) only when the listing did not
    // give it: a round trip less per file on a slow server.
    if (modified_ == UNKNOWN_TIME) curl_easy_setopt(e, CURLOPT_FILETIME, 1L);
    if (offset_ > 0) curl_easy_setopt(e, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset_));
    // These describe one transfer only. A value left from the try before would make `fetched`
    // blame this one for an old error or count its bytes twice.
    received_ = 0;
    answer_checked_ = false;
    oversize_ = false;
    write_error_ = 0;
    phase_ = Phase::fetching;
    return e;
  }

  void ended(CURLcode code, Clock::time_point now) override {
    long response = 0;
    if (easy_) curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &response);
    if (phase_ == Phase::probing) {
      probed(code, response, now);
    } else if (phase_ == Phase::fetching) {
      fetched(code, response, now);
    }
    // Released last, because `probed` and `fetched` still read the length and the time from the
    // handle.
    easy_.reset();
  }

  bool finished() const override { return phase_ == Phase::finished; }

  // A failed job counts as all of its expected bytes, so that total progress can still reach its
  // end; the unknown size becomes 0 here rather than being added as a number.
  uint64_t bytes_done() const override {
    if (phase_ == Phase::finished) {
      return outcome_->status == DownloadStatus::failed ? bytes_expected() : size_or_zero();
    }
    return phase_ == Phase::fetching ? offset_ + received_ : held_;
  }

  uint64_t bytes_expected() const override {
    if (phase_ == Phase::finished && outcome_->status == DownloadStatus::failed) {
      return size_ == UNKNOWN_REMOTE_SIZE ? 0 : size_;
    }
    return size_;
  }

 private:
  // The usual way is start, then probe_wait and probing if the size is unknown, then check_wait
  // and checking for a copy already in place, then fetch_wait and fetching, then check_wait and
  // checking for the download, then finished. Phases are skipped when there is nothing to probe,
  // compare or verify.
  enum class Phase { start, probe_wait, probing, check_wait, checking, fetch_wait, fetching, finished };
  // What a finished check was of.
  enum class Checked { local_copy, download };

  uint64_t size_or_zero() const { return size_ == UNKNOWN_REMOTE_SIZE ? 0 : size_; }

  void finish(DownloadStatus status) {
    close_file();
    outcome_->status = status;
    outcome_->kind = FailureKind::none;
    outcome_->size = size_;
    phase_ = Phase::finished;
  }

  void fail(FailureKind kind, std::string message) {
    close_file();
    outcome_->status = DownloadStatus::failed;
    outcome_->kind = kind;
    outcome_->message = std::move(message);
    outcome_->size = size_;
    phase_ = Phase::finished;
  }

  void start() {
    if (!fetchable_url(request_.url)) {
      fail(FailureKind::address, "is not an ftp://, http:// or https:// address");
      return;
    }
    // The area is made from the destination's own folder, before any connection is used, so a
    // folder that cannot be written fails without network traffic.
    const int error = open_partial_area(folder_of(request_.path), &area_);
    if (error != 0) {
      fail(FailureKind::output, std::string("cannot be written: no folder for partial downloads "
                                            "can be made in '") +
                                    folder_of(request_.path) + "' (" + std::strerror(error) + ")");
      return;
    }
    // The comparison with the destination and the tests for a short or oversized fetch rest on the
    // size, so it is asked for first.
    if (size_ == UNKNOWN_REMOTE_SIZE) {
      phase_ = Phase::probe_wait;
      ready_at_ = Clock::now();
      return;
    }
    examine_destination();
  }

  void probed(CURLcode code, long response, Clock::time_point now) {
    if (code != CURLE_OK) {
      retry_or_fail(code, response, now, Phase::probe_wait);
      return;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_off_t time = -1;
    curl_easy_getinfo(easy_.get(), CURLINFO_FILETIME_T, &time);
    // libcurl gives -1 for a length or time it does not know; the size then stays unknown and the
    // job goes on without it. A time from the listing is kept over the probe's.
    if (length >= 0) size_ = static_cast<uint64_t>(length);
    if (time >= 0 && modified_ == UNKNOWN_TIME) modified_ = static_cast<int64_t>(time);
    outcome_->size = size_;
    // The fetch gets its full number of tries, whatever the probe used up.
    attempt_ = 0;
    examine_destination();
  }

  // Whether the copy in the destination is the server's file, by identity.
  void examine_destination() {
    const FileIdentity identity = identify_file(request_.path.c_str());
    if (identity.kind == FileKind::missing) {
      begin_fetch();
      return;
    }
    uint64_t size = 0;
    int64_t modified = 0;
    if (identity.kind != FileKind::regular || !regular_file_stat(request_.path, &size, &modified)) {
      fail(FailureKind::output, "cannot be written: its name in the destination is taken by "
                                "something that is not a file (a folder, a pipe?)");
      return;
    }
    // Set only once a regular file was seen here; `publish` replaces nothing unless this is set.
    replace_ = true;
    // An unknown size or time cannot show a difference, so it counts as agreeing. With the slack
    // of 86400 seconds, a copy 20 hours older than the server's time still passes, and one 25
    // hours older does not.
    const bool same_size = size_ == UNKNOWN_REMOTE_SIZE || size == size_;
    const bool not_older = modified_ == UNKNOWN_TIME || modified + TIME_SLACK >= modified_;
    if (same_size && not_older) {
      // Without verification the match of size and time is enough; with it, the copy must also
      // pass the table check before it counts as cached.
      if (!options_.verify) {
        held_ = size;
        finish(DownloadStatus::cached);
        return;
      }
      start_check(request_.path, Checked::local_copy);
      return;
    }
    if (!options_.overwrite) {
      std::string how = !same_size ? "has " + with_commas(size) + " bytes, the server's " +
                                         with_commas(size_)
                                   : "is older than the server's copy";
      fail(FailureKind::exists, "already exists in the destination and differs from the file on "
                                "the server (it " + how +
                                    "); use overwrite to replace it once the new copy is checked");
      return;
    }
    begin_fetch();
  }

  // Finds what an earlier run left and decides between resuming, starting afresh and going
  // straight to the check. It also runs after a local copy fails its check, so it sets every value
  // it relies on again.
  void begin_fetch() {
    partial_ = partial_path(area_, name_of(request_.path), request_.url, size_, modified_);
    remove_stale_partials(area_, partial_);
    uint64_t have = 0;
    int64_t unused = 0;
    if (!regular_file_stat(partial_, &have, &unused)) have = 0;
    // More bytes than the server's file has cannot be the beginning of it, so they are dropped
    // rather than resumed.
    if (size_ != UNKNOWN_REMOTE_SIZE && have > size_) {
      std::remove(partial_.c_str());
      have = 0;
    }
    held_ = have;
    // The test for more than 0 matters for an empty file: with a size of 0 and no partial file,
    // `have` equals `size_` too, and nothing would ever be created to publish.
    if (size_ != UNKNOWN_REMOTE_SIZE && have == size_ && have > 0) {
      // A complete file from an earlier run, not yet checked or published.
      after_fetch();
      return;
    }
    phase_ = Phase::fetch_wait;
    ready_at_ = Clock::now();
  }

  bool open_partial() {
    // Append mode creates the file if it is missing and otherwise keeps its bytes, so each retry
    // continues where the last one stopped.
    file_ = std::fopen(partial_.c_str(), "ab");
    if (file_ == nullptr) {
      fail(FailureKind::output, std::string("cannot be written in the partial area (") +
                                    std::strerror(errno) + ")");
      return false;
    }
    // Unbuffered: what was received is on disk at once, for a later run to
    // resume however this one ends (libcurl hands over blocks of up to 16 KiB).
    std::setvbuf(file_, nullptr, _IONBF, 0);
    // Measured from the file itself on each open, so the resume point is what is really there and
    // not what the counters say.
    uint64_t have = 0;
    int64_t unused = 0;
    offset_ = regular_file_stat(partial_, &have, &unused) ? have : 0;
    return true;
  }

  // Can be called repeatedly, as `fetched`, `finish`, `fail` and the destructor do. An error on
  // closing is kept only if no earlier one was, so the first cause is the one reported.
  void close_file() {
    if (file_ != nullptr) {
      if (std::fclose(file_) != 0 && write_error_ == 0) write_error_ = errno;
      file_ = nullptr;
    }
  }

  static size_t discard_callback(char*, size_t size, size_t count, void*) { return size * count; }

  // libcurl calls a plain function, so this finds the job again through the WRITEDATA pointer.
  // Returning less than was handed over makes libcurl end the transfer with an error.
  static size_t write_callback(char* data, size_t size, size_t count, void* self) {
    return static_cast<DownloadJob*>(self)->write(data, size * count);
  }

  size_t write(const char* data, size_t size) {
    // The response code is known by the time the first block of the body arrives, so one look per
    // transfer is enough, and it must come before anything is appended.
    if (!answer_checked_) {
      answer_checked_ = true;
      long response = 0;
      curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &response);
      // A resumed HTTP request is answered with 206; a 200 means the body begins at byte 0, and
      // appending it would double the beginning.
      if (offset_ > 0 && http_ && response == 200) {
        // The server sends the whole file rather than the rest: start over.
        std::FILE* fresh = std::freopen(partial_.c_str(), "wb", file_);
        // freopen closes the old stream even when it fails, so the old pointer must not be kept or
        // closed again.
        file_ = fresh;
        if (fresh == nullptr) {
          write_error_ = errno;
          return 0;
        }
        std::setvbuf(file_, nullptr, _IONBF, 0);
        offset_ = 0;
      }
    }
    // Refused before writing: with a size of 1000, 600 bytes resumed and 300 received, a block of
    // 200 would make 1100, and none of it is stored.
    if (size_ != UNKNOWN_REMOTE_SIZE && offset_ + received_ + size > size_) {
      oversize_ = true;
      return 0;
    }
    if (std::fwrite(data, 1, size, file_) != size) {
      // 0 means "no error" in `write_error_`, so a failed write that left no errno is recorded as
      // EIO.
      write_error_ = errno != 0 ? errno : EIO;
      return 0;
    }
    received_ += size;
    // Sums the traffic of all tries, so after a restart it can exceed the size of the file.
    outcome_->bytes += size;
    return size;
  }

  // Judges a fetch that has ended. The file is flushed and closed first, so that late write errors
  // are known before anything else is decided.
  void fetched(CURLcode code, long response, Clock::time_point now) {
    if (file_ != nullptr && std::fflush(file_) != 0 && write_error_ == 0) write_error_ = errno;
    close_file();
    const uint64_t have = offset_ + received_;
    held_ = have;
    // Comes before the look at `code`, as does the oversize test: both make `write` return 0, and
    // libcurl would report only a general write error that could be taken for a network failure.
    if (write_error_ != 0) {
      fail(FailureKind::output, std::string("could not be written (") +
                                    std::strerror(write_error_) +
                                    "); is the disk full, or the folder not writable?");
      return;
    }
    if (oversize_) {
      std::remove(partial_.c_str());
      held_ = 0;
      fail(FailureKind::changed, "the server sent more than the " + with_commas(size_) +
                                     " bytes it lists for the file, which has probably changed "
                                     "on the server; list its folder again");
      return;
    }
    if (code == CURLE_OK && size_ != UNKNOWN_REMOTE_SIZE && have < size_) {
      // The server closed the data connection early, without an error.
      code = CURLE_PARTIAL_FILE;
    }
    if (code != CURLE_OK) {
      // With a known size only tries in a row that bring no bytes use up the limit; with an
      // unknown size each failed try counts.
      if (received_ > 0 && size_ != UNKNOWN_REMOTE_SIZE) attempt_ = 0;  // progress: keep going
      retry_or_fail(code, response, now, Phase::fetch_wait);
      return;
    }
    if (modified_ == UNKNOWN_TIME && easy_) {
      curl_off_t time = -1;
      curl_easy_getinfo(easy_.get(), CURLINFO_FILETIME_T, &time);
      if (time >= 0) modified_ = static_cast<int64_t>(time);
    }
    // From here the bytes received are the size, for the outcome and for progress.
    if (size_ == UNKNOWN_REMOTE_SIZE) size_ = have;
    after_fetch();
  }

  // Shared by probes and fetches; `again` is the wait phase to return to. With 3 attempts, the
  // first two failures wait and try again, and the third fails with "3 times" in its message.
  void retry_or_fail(CURLcode code, long response, Clock::time_point now, Phase again) {
    const TransferFailure failure =
        classify_failure(code, response, http_, url_host(request_.url), options_.stall_time);
    // `partial_` is empty during a probe, when there is no partial file to remove yet.
    if (failure.restart && !partial_.empty()) {
      std::remove(partial_.c_str());
      held_ = 0;
    }
    attempt_++;
    if ((failure.transient || failure.restart) && attempt_ < options_.attempts) {
      phase_ = again;
      // The pause is asked for by the number of the coming try: after the first failure `attempt_`
      // is 1 and 2 is passed.
      ready_at_ = now + retry_pause(options_, attempt_ + 1);
      return;
    }
    std::string text = "could not be fetched: " + failure.text;
    if (failure.transient && attempt_ > 1) text += ", " + std::to_string(attempt_) + " times";
    fail(failure.kind, text);
  }

  void after_fetch() {
    if (!options_.verify) {
      publish();
      return;
    }
    start_check(partial_, Checked::download);
  }

  // Only queues the check; `advance` starts it once a slot is free.
  void start_check(const std::string& path, Checked what) {
    check_path_ = path;
    checked_ = what;
    phase_ = Phase::check_wait;
  }

  void checked(const FileCheck& result) {
    // The partial file is left in place for a later run.
    if (result.result == CheckResult::stopped) {
      phase_ = Phase::finished;  // interrupted: the outcome says so already
      return;
    }
    if (checked_ == Checked::local_copy) {
      if (result.result == CheckResult::sound) {
        uint64_t size = 0;
        int64_t modified = 0;
        held_ = regular_file_stat(request_.path, &size, &modified) ? size : 0;
        finish(DownloadStatus::cached);
        return;
      }
      // Reached for an unreadable copy as well as an unsound one; without overwrite neither is
      // touched.
      if (!options_.overwrite) {
        fail(FailureKind::exists, "already exists in the destination, but " + result.problem +
                                      "; use overwrite to fetch it again and replace it");
        return;
      }
      begin_fetch();
      return;
    }
    // A failure to read says nothing about the bytes, so the partial file is kept and not fetched
    // again.
    if (result.result == CheckResult::unreadable) {
      fail(FailureKind::output, "was fetched but " + result.problem);
      return;
    }
    if (result.result == CheckResult::unsound) {
      // Removed so that the next fetch starts at byte 0; resuming a complete but damaged file
      // would add nothing to it.
      std::remove(partial_.c_str());
      held_ = 0;
      fetches_failed_++;
      // One more fetch is allowed, in case the damage happened on the way; a second bad result
      // points to the server's file.
      if (fetches_failed_ < 2) {
        phase_ = Phase::fetch_wait;
        ready_at_ = Clock::now();
        return;
      }
      fail(FailureKind::unsound, "was fetched twice and " + result.problem +
                                     " both times, so it was not kept" + result.hint);
      return;
    }
    publish();
  }

  void publish() {
    // Set before the file gets its final name, so it appears with the server's time, which the
    // next run compares in `examine_destination`.
    if (modified_ != UNKNOWN_TIME) set_modified(partial_, modified_);
    int error = 0;
    // Replacing needs both the option and a file seen earlier. One that turned up during the fetch
    // gives `exists`, even with overwrite on.
    switch (publish_file(partial_.c_str(), request_.path.c_str(), replace_ && options_.overwrite,
                         &error)) {
      case PublishResult::published:
        held_ = size_or_zero();
        finish(DownloadStatus::downloaded);
        return;
      case PublishResult::exists:
        fail(FailureKind::exists, "appeared in the destination while it was fetched, and was "
                                  "not replaced; use overwrite to replace it");
        return;
      case PublishResult::failed:
        fail(FailureKind::output, std::string("could not be put in place (") +
                                      std::strerror(error) + ")");
        return;
    }
  }

  const DownloadRequest& request_;
  const TransferOptions& options_;
  DownloadOutcome* outcome_;
  Phase phase_ = Phase::start;
  uint64_t size_;
  int64_t modified_;
  bool http_;
  bool replace_ = false;  // the destination holds an older copy
  std::string area_;
  // Empty until `begin_fetch` names it.
  std::string partial_;
  EasyHandle easy_;
  std::FILE* file_ = nullptr;
  uint64_t offset_ = 0;    // bytes in the partial file when the transfer began
  uint64_t received_ = 0;  // bytes of this transfer
  uint64_t held_ = 0;      // bytes in place, for progress
  bool answer_checked_ = false;
  bool oversize_ = false;
  int write_error_ = 0;
  int attempt_ = 0;        // failed tries since the last progress
  int fetches_failed_ = 0; // whole fetches that failed their check
  Clock::time_point ready_at_;
  std::string check_path_;
  Checked checked_ = Checked::download;
  std::unique_ptr<BackgroundCheck> check_;
};

}  // namespace

std::vector<DownloadOutcome> download_files(const std::vector<DownloadRequest>& requests,
                                            const TransferOptions& options,
                                            TransferWatch* watch) {
  // Sized once and never grown, since each job keeps a pointer to its element. Outcomes have the
  // same order and number as the requests.
  std::vector<DownloadOutcome> outcomes(requests.size());
  std::vector<std::unique_ptr<TransferJob>> jobs;
  jobs.reserve(requests.size());
  std::map<std::string, size_t> first_of;
  for (size_t i = 0; i < requests.size(); i++) {
    // emplace keeps the first index for a path, so the first request is fetched and later ones
    // with the same path fail with its URL in their message.
    const auto seen = first_of.emplace(requests[i].path, i);
    if (!seen.second) {
      // Two files of one name (the same month in a final and a preliminary
      // folder, say) would take each other's place.
      DownloadOutcome& outcome = outcomes[i];
      outcome.status = DownloadStatus::failed;
      outcome.kind = FailureKind::exists;
      outcome.message = "has the name of another file of this download (" +
                        requests[seen.first->second].url + "); download it into another folder";
      continue;
    }
    jobs.push_back(std::make_unique<DownloadJob>(requests[i], options, &outcomes[i]));
  }
  run_transfer_jobs(jobs, options, watch);
  return outcomes;
}

}  // namespace quarnelo
