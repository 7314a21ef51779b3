/*
 * Turns libcurl's result code and the server's last reply into one verdict: whether another try
 * makes sense, whether it must start afresh, the kind of failure and the words for it.
 * classify_failure() is the way in. HTTP status errors are judged by their status alone, other
 * results by the code first, and what the code leaves open by the FTP reply. No state is kept
 * between calls, so the verdict depends on the arguments alone. Small helpers beside it take names
 * out of URLs and give the outcomes their words.
 */
#include "transfer_failure.h"

namespace quarnelo {

namespace {

TransferFailure failure(bool transient, FailureKind kind, std::string text) {
  TransferFailure result;
  result.transient = transient;
  result.kind = kind;
  result.text = std::move(text);
  return result;
}

// Judges by status, from the most particular to the rest: 404 gives missing and no other try, 503
// gives network and another try, 403 falls to the last line as refused for good.
TransferFailure http_failure(long response) {
  const std::string code = "HTTP " + std::to_string(response);
  if (response == 404 || response == 410) {
    return failure(false, FailureKind::missing, "the server has no such file (" + code + ")");
  }
  // 416 says that the byte range asked for cannot be served, so asking again for the same range
  // would fail again. The next try is useful only with restart set.
  if (response == 416) {
    TransferFailure result = failure(true, FailureKind::network,
                                     "the server would not resume the file (" + code + ")");
    result.restart = true;
    return result;
  }
  // 408 (timed out) and 429 (too many requests) are the two 4xx answers that waiting can cure;
  // from 500 up the trouble lies with the server.
  if (response == 408 || response == 429 || response >= 500) {
    return failure(true, FailureKind::network, "the server failed to send it (" + code + ")");
  }
  return failure(false, FailureKind::refused, "the server refused to send it (" + code + ")");
}

// Answers of an FTP server that say "later", whatever libcurl made of them.
bool transient_ftp_reply(long response) {
  return response == 421 || response == 425 || response == 426 || response == 450 ||
         response == 451;
}

std::string ftp_reply_text(long response) {
  switch (response) {
    case 421:
      return "the server closed the connection (FTP 421: busy, or too many connections)";
    case 425:
      return "the server could not open the data connection (FTP 425)";
    case 426:
      return "the server broke off the transfer (FTP 426)";
    // Of the replies that transient_ftp_reply() lets through, 450 and 451 end here.
    default:
      return "the server could not send it for now (FTP " + std::to_string(response) + ")";
  }
}

}  // namespace

// Works by position, without checking the URL. For "u@h:21/x" no scheme is found, so start is 0,
// end is 6, and the part "u@h:21" is cut to "h:21": a port stays in the name.
std::string url_host(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  size_t end = url.find('/', start);
  if (end == std::string::npos) end = url.size();
  std::string host = url.substr(start, end - start);
  // The search runs from the right, so an '@' within the user part does not leave a piece of it in
  // the result.
  const size_t at = host.rfind('@');
  if (at != std::string::npos) host = host.substr(at + 1);  // no user or password in messages
  return host;
}

TransferFailure classify_failure(CURLcode code, long response, bool http,
                                 const std::string& host, long stall_time) {
  // The status says more than this one code, which covers them all, so it is judged before the
  // switch.
  if (http && code == CURLE_HTTP_RETURNED_ERROR) return http_failure(response);
  switch (code) {
    case CURLE_REMOTE_FILE_NOT_FOUND:
      // An FTP transfer that ended without a recorded reply (0) is shown as 550, the usual reply
      // for a missing file.
      return failure(false, FailureKind::missing,
                     "the server has no such file" +
                         std::string(http ? "" : " (FTP " + std::to_string(response ? response : 550) + ")"));
    case CURLE_REMOTE_ACCESS_DENIED:
      // Over FTP this code also comes from a failed change of folder, so 550 is read as a missing
      // folder and other replies as a refusal.
      if (response == 550) {
        return failure(false, FailureKind::missing, "the server has no such folder (FTP 550)");
      }
      return failure(false, FailureKind::refused, "the server refused access to it");
    case CURLE_LOGIN_DENIED:
      return failure(false, FailureKind::refused, "the server refused the login");
    // The kind is network, yet transient is false: an unknown name ends the tries.
    case CURLE_COULDNT_RESOLVE_HOST:
      return failure(false, FailureKind::network,
                     "the server name '" + host + "' is not known (is the network down?)");
    case CURLE_COULDNT_CONNECT:
      return failure(true, FailureKind::network, "could not connect to '" + host + "'");
    // The seconds in the message are the limit the caller passed in, not a measured time.
    case CURLE_OPERATION_TIMEDOUT:
      return failure(true, FailureKind::timeout,
                     "the server stopped answering (nothing for " + std::to_string(stall_time) +
                         " seconds)");
    // The connection itself may be fine here; it is the resuming that failed, so the next try has
    // to drop the partial file.
    case CURLE_BAD_DOWNLOAD_RESUME:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_RANGE_ERROR: {
      TransferFailure result =
          failure(true, FailureKind::network, "the server would not resume the file");
      result.restart = true;
      return result;
    }
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      return failure(true, FailureKind::network, "the connection was broken off");
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_PORT_FAILED:
      return failure(true, FailureKind::network, "the data connection to '" + host + "' failed");
    case CURLE_SSL_CONNECT_ERROR:
      return failure(true, FailureKind::network, "the secure connection to '" + host + "' failed");
    case CURLE_FTP_COULDNT_RETR_FILE:
      if (response == 550) {
        return failure(false, FailureKind::missing, "the server has no such file (FTP 550)");
      }
      // Other replies are left to the FTP test below the switch: 450 with this code becomes
      // transient there.
      break;
    default:
      break;
  }
  // Reached only by codes that did not return above. HTTP is kept out because these numbers are
  // FTP replies.
  if (!http && transient_ftp_reply(response)) {
    return failure(true, FailureKind::network, ftp_reply_text(response));
  }
  // The bracket opened here is closed in the return, after the reply if there was one.
  std::string text = std::string("the transfer failed (") + curl_easy_strerror(code);
  if (response > 0) text += ", server reply " + std::to_string(response);
  return failure(code == CURLE_WEIRD_SERVER_REPLY, FailureKind::network, text + ")");
}

const char* status_name(DownloadStatus status) {
  switch (status) {
    case DownloadStatus::downloaded:
      return "downloaded";
    case DownloadStatus::cached:
      return "cached";
    case DownloadStatus::failed:
      return "failed";
    case DownloadStatus::interrupted:
      return "interrupted";
  }
  // Reached only by a value that is none of the enumerators, which then counts as a failure.
  return "failed";
}

const char* kind_name(FailureKind kind) {
  switch (kind) {
    case FailureKind::none: return "none";
    case FailureKind::address: return "address";
    case FailureKind::missing: return "missing";
    case FailureKind::refused: return "refused";
    case FailureKind::network: return "network";
    case FailureKind::timeout: return "timeout";
    case FailureKind::changed: return "changed";
    case FailureKind::unsound: return "unsound";
    case FailureKind::exists: return "exists";
    case FailureKind::output: return "output";
    case FailureKind::interrupted: return "interrupted";
  }
  return "network";
}

// The query and fragment are cut off before the last slash is sought, so a slash inside a query
// does not count: "a/b.dbc?x=/y" gives "b.dbc". A URL that ends in a slash gives an empty name.
std::string url_file_name(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace quarnelo
