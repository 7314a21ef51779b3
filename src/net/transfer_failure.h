// What a failed transfer means: whether it is worth another try, and the
// words for it. (The words for outcomes, status_name() and kind_name() of
// transfer.h, are defined beside them.)
#ifndef QUARNELO_NET_TRANSFER_FAILURE_H
#define QUARNELO_NET_TRANSFER_FAILURE_H

#include <curl/curl.h>

#include <string>

#include "transfer.h"

namespace quarnelo {

struct TransferFailure {
  bool transient = false;  // try again after a pause
  bool restart = false;    // the partial file cannot be resumed: start it afresh
  FailureKind kind = FailureKind::network;
  std::string text;        // follows the file's name
};

// `response` is the last FTP or HTTP status of the transfer (0 for none).
TransferFailure classify_failure(CURLcode code, long response, bool http,
                                 const std::string& host, long stall_time);

// The host of a URL ("ftp.datasus.gov.br"), for messages.
std::string url_host(const std::string& url);

}  // namespace quarnelo

#endif
