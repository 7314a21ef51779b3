/*
 * Runs a helper server script as a child process for the lifetime of one object. The constructor
 * makes a temporary folder, starts the script with its standard input on a pipe and its output in
 * files there, then polls that output until the server reports its ports. The log methods reread
 * the log file in the same folder at each call, so they show what the server has written so far.
 * The destructor ends the child through the pipe, waits for it and only then removes the folder.
 */
#include "publisher_server.h"

#include "tool_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quarnelo_test {

namespace {

// A file that cannot be opened reads as empty text, the same as an empty one.
std::string read_text(const std::string& path) {
  const std::vector<uint8_t> bytes = file_bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// A Python 3 that has pyftpdlib, or empty.
std::string find_python() {
  // The fixed path is tried before whatever python3 the PATH gives; a candidate counts only if the
  // import exits with 0.
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    const std::string command =
        std::string(candidate) + " -c 'import pyftpdlib' > /dev/null 2>&1";
    if (std::system(command.c_str()) == 0) return candidate;
  }
  return "";
}

// The space after the key is part of the match: with key "ftp", the line "ftp 2121" gives "2121",
// while "ftps 990" is passed over. The first match wins, and no match gives empty text.
std::string value_after(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

}  // namespace

PublisherServer::PublisherServer(const std::vector<std::string>& options) {
  // Being static, the search runs once per process, and an empty result is remembered too.
  static const std::string python = find_python();
  if (python.empty()) return;
  std::string pattern = std::filesystem::temp_directory_path().string() + "/publisher-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  work_ = pattern;
  root_ = work_ + "/root";
  std::filesystem::create_directory(root_);
  std::vector<std::string> words = {python,      QUARNELO_PUBLISHER_SERVER,
                                    "--root",    root_,
                                    "--fixtures", QUARNELO_FIXTURES,
                                    "--systems", QUARNELO_SYSTEMS_TABLE,
                                    "--log",     work_ + "/log",
                                    "--http"};
  words.insert(words.end(), options.begin(), options.end());
  // These pointers lead into the strings of words, so words must stay unchanged until the spawn is
  // done.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], STDIN_FILENO);
  // The child must not keep a copy of the writing end: its standard input would then never reach
  // end of file when the destructor closes the parent's end.
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  const std::string out = work_ + "/out";
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string err = work_ + "/err";
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[0]);
  if (spawned != 0) {
    close(pipe_ends[1]);
    throw std::runtime_error("cannot run " + python);
  }
  pid_ = pid;
  input_ = pipe_ends[1];
  // The server says "ready" once it listens; it is given half a minute.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    // The whole output is read again each time, so a line caught half written is complete on a
    // later pass. The port lines must come before "ready", since both are taken from this one
    // reading.
    const std::string said = read_text(out);
    if (said.find("ready\n") != std::string::npos) {
      ftp_ = "ftp://127.0.0.1:" + value_after(said, "ftp") + "/";
      http_ = "http://127.0.0.1:" + value_after(said, "http") + "/";
      return;
    }
    int status = 0;
    // With WNOHANG, waitpid returns at once, and gives the pid only if the server has already
    // ended; a failed start is thus reported without waiting for the deadline.
    if (std::chrono::steady_clock::now() > deadline || waitpid(pid_, &status, WNOHANG) == pid_) {
      throw std::runtime_error("the test server did not start: " + read_text(err));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

PublisherServer::~PublisherServer() {
  // Closing comes before waiting: the server runs until its input ends, so the other order would
  // wait forever. Without a Python, the fields keep their initial values and all three steps are
  // skipped.
  if (input_ >= 0) close(input_);
  if (pid_ > 0) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (!work_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(work_, ignored);
  }
}

std::string PublisherServer::log() const { return read_text(work_ + "/log"); }

std::vector<std::string> PublisherServer::retrievals() const {
  std::vector<std::string> found;
  std::istringstream lines(log());
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(" RETR-BEGIN ");
    if (at != std::string::npos) found.push_back(line.substr(at + 1));
  }
  return found;
}

}  // namespace quarnelo_test
