// Runs the built program `dbc` as a user would, and keeps what it printed
// and returned. The environment variable DBC_TOOL_RUNNER, when set, is put
// before the program (words separated by spaces), so that the same tests
// run it under valgrind.
#ifndef QUARNELO_NATIVE_TESTS_DBC_TOOL_TOOL_RUNNER_H
#define QUARNELO_NATIVE_TESTS_DBC_TOOL_TOOL_RUNNER_H

#include <cstdint>
#include <string>
#include <vector>

namespace quarnelo_test {

struct ToolRun {
  int status = -1;  // the exit status; 128 + the signal when a signal ended it
  std::string out;  // standard output
  std::string err;  // standard error
};

// `dbc` running on its own, while the test acts on it.
class ToolProcess {
 public:
  // Starts `dbc` with `arguments`, standard input read from `input_path`
  // (empty: nothing, as /dev/null gives). A FIFO gets its writing end opened
  // here, before the program starts, so the program never reads an end of
  // file before the test has written: the test writes with write_input and
  // ends the input with close_input.
  ToolProcess(const std::vector<std::string>& arguments, const std::string& input_path);
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  void send(int signal_number) const;
  // Writes the first `size` of `bytes` to the FIFO given as standard input;
  // false when the program has closed it first.
  bool write_input(const std::vector<uint8_t>& bytes, size_t size);
  void close_input();
  // Waits for the program to end.
  ToolRun finish();

 private:
  std::string capture_;  // a folder for standard output and error
  int pid_ = -1;
  int input_writer_ = -1;  // the writing end of a FIFO given as standard input
};

// Runs `dbc` to its end.
ToolRun run_dbc(const std::vector<std::string>& arguments, const std::string& input_path = "");

// The first line of `text` that starts with `start`, or empty.
std::string line_starting(const std::string& text, const std::string& start);

// The real .dbc files of the fixtures folder, by name.
std::string fixture(const std::string& name);

// Bytes of a file, or an empty vector when it does not exist.
std::vector<uint8_t> file_bytes(const std::string& path);
bool file_exists(const std::string& path);

// The entries of a folder whose names start with "quarnelo-scratch-".
std::vector<std::string> scratch_left_in(const std::string& folder);

}  // namespace quarnelo_test

#endif
