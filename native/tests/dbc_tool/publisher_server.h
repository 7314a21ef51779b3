// The stand-in for the publisher's server that the R tests use too
// (tests/testthat/servers/publisher_server.py), run for one test on
// 127.0.0.1 and stopped with it.
#ifndef QUARNELO_NATIVE_TESTS_DBC_TOOL_PUBLISHER_SERVER_H
#define QUARNELO_NATIVE_TESTS_DBC_TOOL_PUBLISHER_SERVER_H

#include <string>
#include <vector>

namespace quarnelo_test {

class PublisherServer {
 public:
  // Starts the server with fault options; available() is false when no
  // Python 3 with pyftpdlib is found.
  explicit PublisherServer(const std::vector<std::string>& options = {});
  ~PublisherServer();
  PublisherServer(const PublisherServer&) = delete;
  PublisherServer& operator=(const PublisherServer&) = delete;

  bool available() const { return pid_ > 0; }
  const std::string& ftp() const { return ftp_; }    // "ftp://127.0.0.1:PORT/"
  const std::string& http() const { return http_; }  // "http://127.0.0.1:PORT/"
  const std::string& root() const { return root_; }  // the tree it serves
  std::string log() const;
  // The lines "RETR-BEGIN <path> type=<t> rest=<n>" of the log, without the
  // session.
  std::vector<std::string> retrievals() const;

 private:
  std::string work_, root_, ftp_, http_;
  int pid_ = -1;
  int input_ = -1;  // the server's standard input: closing it ends the server
};

// Where a test cannot run without the server.
#define SKIP_WITHOUT_SERVER(server)                                          \
  if (!(server).available()) GTEST_SKIP() << "python3-pyftpdlib is not installed"

}  // namespace quarnelo_test

#endif
