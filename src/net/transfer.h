// Fetching the publisher's files: FTP (always in binary mode) and HTTP(S)
// for mirrors, through libcurl, a bounded number of connections at a time.
//
// - Transient failures (a connection reset or refused, a timeout, the FTP
//   replies 421, 425, 426 and 450, HTTP 429 and 5xx) are tried again after a
//   pause that doubles each time; a missing file (FTP 550, HTTP 404 and 410)
//   is not.
// - A file is fetched into the destination's partial area
//   (partial_store.h), under a name that stands for its URL, remote size and
//   modification time, and taken up from where it ended (FTP REST, HTTP
//   Range), also by a later run.
// - A complete file is checked (file_check.h) and published under its final
//   name by publish_file(): a file that fails the check is not published,
//   but fetched once more from the start, and reported when it fails again.
// - A file already in the destination with the server's size, no older than
//   the server's modification time and sound is not fetched again
//   ("cached"). One that differs from the server's is replaced only with
//   `overwrite`, and only once its new copy has passed the check.
// - An interrupt (the watch saying stop) ends every transfer at once and
//   leaves only the partial files, which a later run resumes.
// No exception leaves these functions, save one thrown by the watch.
#ifndef QUARNELO_NET_TRANSFER_H
#define QUARNELO_NET_TRANSFER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "remote_entry.h"

namespace quarnelo {

struct TransferOptions {
  size_t connections = 4;       // at most this many transfers at once
  long connect_timeout = 30;    // seconds to open a connection
  long stall_time = 60;         // seconds below stall_speed that end a transfer
  long stall_speed = 1;         // bytes per second
  int attempts = 5;             // tries of a file before a transient failure counts
  double backoff = 2.0;         // seconds before the second try, doubled after
  bool verify = true;           // check files before publishing them
  bool overwrite = false;       // replace a file that differs from the server's
};

struct DownloadRequest {
  std::string url;
  std::string path;                        // the final name, a native path
  uint64_t size = UNKNOWN_REMOTE_SIZE;     // as listed; asked of the server when unknown
  int64_t modified = UNKNOWN_TIME;
};

enum class DownloadStatus { downloaded, cached, failed, interrupted };

// Why a transfer failed, for callers that sort failures.
enum class FailureKind {
  none,
  address,       // not an ftp://, http:// or https:// URL
  missing,       // the server has no such file (550, 404)
  refused,       // the server refuses it (login, permission, other 4xx)
  network,       // the server could not be reached, or kept failing
  timeout,       // the server stopped sending, every try
  changed,       // the file changed on the server during the transfer
  unsound,       // the file failed its check twice
  exists,        // the destination holds another file, and overwrite is off
  output,        // the destination could not be written
  interrupted,
};

struct DownloadOutcome {
  DownloadStatus status = DownloadStatus::interrupted;
  FailureKind kind = FailureKind::interrupted;
  std::string message;   // for failed: what went wrong, in words that follow the file's name
  uint64_t bytes = 0;    // bytes received by this run
  uint64_t size = UNKNOWN_REMOTE_SIZE;  // the file's size, when known
  int attempts = 0;      // transfers begun
};

struct ListingOutcome {
  bool ok = false;
  FailureKind kind = FailureKind::interrupted;
  std::string message;
  std::vector<RemoteEntry> entries;
  bool machine_listing = false;  // MLSD, rather than LIST
};

// Told of progress about ten times a second; returning false, or throwing,
// stops every transfer.
class TransferWatch {
 public:
  virtual ~TransferWatch() = default;
  // Bytes of all files done (received, or found in the destination or the
  // partial area) and expected (UNKNOWN_REMOTE_SIZE while some size is not
  // yet known).
  virtual bool progress(uint64_t done, uint64_t total) = 0;
};

// Fetches every request; one outcome per request, in their order.
std::vector<DownloadOutcome> download_files(const std::vector<DownloadRequest>& requests,
                                            const TransferOptions& options,
                                            TransferWatch* watch);

// Lists folders (URLs ending in "/"): MLSD where the server offers it, else
// LIST in the Unix or MS-DOS form. `now` places year-less Unix dates.
std::vector<ListingOutcome> list_folders(const std::vector<std::string>& urls,
                                         const TransferOptions& options, int64_t now,
                                         TransferWatch* watch);

// Words for an outcome's status: "downloaded", "cached", "failed",
// "interrupted"; and for a failure kind ("missing", ...).
const char* status_name(DownloadStatus status);
const char* kind_name(FailureKind kind);

// The name of the file a URL names (the text after its last "/", without
// query), empty when the URL ends in "/".
std::string url_file_name(const std::string& url);

}  // namespace quarnelo

#endif
