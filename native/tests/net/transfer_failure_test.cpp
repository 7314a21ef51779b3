// Which failed transfers are tried again, started afresh or reported at once.
#include <gtest/gtest.h>

#include "net/transfer_failure.h"

namespace quarnelo {
namespace {

TEST(TransferFailureTest, SortsFailuresByWhatATryAgainCanDo) {
  const struct {
    CURLcode code;
    long response;
    bool http;
    bool transient;
    bool restart;
    FailureKind kind;
    const char* text;
  } cases[] = {
      {CURLE_REMOTE_FILE_NOT_FOUND, 550, false, false, false, FailureKind::missing,
       "the server has no such file (FTP 550)"},
      {CURLE_FTP_COULDNT_RETR_FILE, 550, false, false, false, FailureKind::missing,
       "the server has no such file (FTP 550)"},
      {CURLE_REMOTE_ACCESS_DENIED, 550, false, false, false, FailureKind::missing,
       "the server has no such folder (FTP 550)"},
      {CURLE_HTTP_RETURNED_ERROR, 404, true, false, false, FailureKind::missing,
       "the server has no such file (HTTP 404)"},
      {CURLE_HTTP_RETURNED_ERROR, 410, true, false, false, FailureKind::missing,
       "the server has no such file (HTTP 410)"},
      {CURLE_HTTP_RETURNED_ERROR, 403, true, false, false, FailureKind::refused,
       "the server refused to send it (HTTP 403)"},
      {CURLE_HTTP_RETURNED_ERROR, 503, true, true, false, FailureKind::network,
       "the server failed to send it (HTTP 503)"},
      {CURLE_HTTP_RETURNED_ERROR, 416, true, true, true, FailureKind::network,
       "the server would not resume the file (HTTP 416)"},
      {CURLE_OPERATION_TIMEDOUT, 0, false, true, false, FailureKind::timeout,
       "the server stopped answering (nothing for 60 seconds)"},
      {CURLE_COULDNT_CONNECT, 0, false, true, false, FailureKind::network,
       "could not connect to 'ftp.example.org'"},
      {CURLE_PARTIAL_FILE, 226, false, true, false, FailureKind::network,
       "the connection was broken off"},
      {CURLE_RECV_ERROR, 0, false, true, false, FailureKind::network, "the connection was broken off"},
      {CURLE_FTP_COULDNT_RETR_FILE, 421, false, true, false, FailureKind::network,
       "the server closed the connection (FTP 421: busy, or too many connections)"},
      {CURLE_WEIRD_SERVER_REPLY, 421, false, true, false, FailureKind::network,
       "the server closed the connection (FTP 421: busy, or too many connections)"},
      {CURLE_FTP_ACCEPT_FAILED, 425, false, true, false, FailureKind::network,
       "the data connection to 'ftp.example.org' failed"},
      {CURLE_FTP_COULDNT_RETR_FILE, 426, false, true, false, FailureKind::network,
       "the server broke off the transfer (FTP 426)"},
      {CURLE_FTP_COULDNT_USE_REST, 502, false, true, true, FailureKind::network,
       "the server would not resume the file"},
      {CURLE_LOGIN_DENIED, 530, false, false, false, FailureKind::refused,
       "the server refused the login"},
      {CURLE_COULDNT_RESOLVE_HOST, 0, false, false, false, FailureKind::network,
       "the server name 'ftp.example.org' is not known (is the network down?)"},
  };
  for (const auto& c : cases) {
    const TransferFailure failure = classify_failure(c.code, c.response, c.http, "ftp.example.org", 60);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(failure.transient, c.transient);
    EXPECT_EQ(failure.restart, c.restart);
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(failure.text, c.text);
  }
}

TEST(TransferFailureTest, HostsOfURLsLeaveOutUsersAndPasswords) {
  EXPECT_EQ(url_host("ftp://ftp.datasus.gov.br/dissemin/publicos/"), "ftp.datasus.gov.br");
  EXPECT_EQ(url_host("ftp://user:secret@127.0.0.1:2121/x"), "127.0.0.1:2121");
  EXPECT_EQ(url_host("https://mirror.example.org"), "mirror.example.org");
}

TEST(TransferFailureTest, FileNamesOfURLs) {
  EXPECT_EQ(url_file_name("ftp://h/SIHSUS/200801_/Dados/RDAC2301.dbc"), "RDAC2301.dbc");
  EXPECT_EQ(url_file_name("https://h/f/DOAC2019.dbc?token=1#x"), "DOAC2019.dbc");
  EXPECT_EQ(url_file_name("ftp://h/SIHSUS/"), "");
}

}  // namespace
}  // namespace quarnelo
