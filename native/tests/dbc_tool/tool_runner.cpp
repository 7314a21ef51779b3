/*
 * Runs the tool under test as a child process and gathers its exit status and output, with small
 * file helpers for the tests. The constructor starts the program with its output and errors sent
 * to files in a private temporary folder; finish() waits for the end and reads them back. Between
 * the two, a test may send signals or, when the input path is a FIFO, feed bytes by hand. run_dbc
 * does it all in one call, and the destructor kills a program that was never finished.
 */
#include "tool_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace quarnelo_test {

namespace {

std::string read_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// DBC_TOOL_RUNNER can name a program to run the tool under, with its options. It is split at white
// space only: "valgrind --quiet" gives two words, and quotes have no special meaning. Unset, it
// adds nothing.
std::vector<std::string> runner_words() {
  std::vector<std::string> words;
  const char* runner = std::getenv("DBC_TOOL_RUNNER");
  if (runner == nullptr) return words;
  std::istringstream stream(runner);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

}  // namespace

ToolProcess::ToolProcess(const std::vector<std::string>& arguments, const std::string& input_path) {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/dbc-run-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  capture_ = pattern;
  const std::string out_path = capture_ + "/out";
  const std::string err_path = capture_ + "/err";
  std::vector<std::string> words = runner_words();
  words.push_back(DBC_TOOL);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into words, which must not change before the spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // A FIFO is opened at both ends here, in this order: the reading end
  // without waiting (no writer yet), then the writing end, which a reader
  // lets open at once. Standard input thus has a writer before the program
  // starts, and reads wait for the test's bytes instead of ending. Neither
  // end is inherited but standard input itself.
  struct stat input_info;
  int fifo = -1;
  if (!input_path.empty() && stat(input_path.c_str(), &input_info) == 0 &&
      S_ISFIFO(input_info.st_mode)) {
    fifo = open(input_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifo < 0) throw std::runtime_error("cannot open " + input_path);
    input_writer_ = open(input_path.c_str(), O_WRONLY | O_CLOEXEC);
    if (input_writer_ < 0) {
      close(fifo);
      throw std::runtime_error("cannot open " + input_path + " for writing");
    }
    // Waiting is turned on again, since the program shares this open file: without it, a read from
    // the empty FIFO would fail with EAGAIN instead of waiting for bytes.
    fcntl(fifo, F_SETFL, fcntl(fifo, F_GETFL) & ~O_NONBLOCK);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (fifo >= 0) {
    // The copy made by dup2 does not carry the close-on-exec flag, so standard input stays open in
    // the program while the original descriptor is closed there.
    posix_spawn_file_actions_adddup2(&actions, fifo, STDIN_FILENO);
  } else {
    // With no input path the program reads /dev/null and meets end of file at once, rather than
    // sharing the test's own input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO,
                                     input_path.empty() ? "/dev/null" : input_path.c_str(),
                                     O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  // The first word is looked up in the PATH when it has no slash, so a runner can be given by its
  // bare name.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The test must not stay a reader of the FIFO, or a write after the program's end would not
  // fail.
  if (fifo >= 0) close(fifo);
  if (spawned != 0) {
    // A constructor that throws gets no destructor call, so the writer and the folder are released
    // here.
    close_input();
    std::filesystem::remove_all(capture_);
    throw std::runtime_error("cannot run " + words[0]);
  }
  pid_ = pid;
}

// After finish() pid_ is -1, so the kill is skipped. Otherwise finish() is called for its wait,
// which keeps the killed child from staying a zombie, and its result is dropped. The folder goes
// last, as finish() reads from it.
ToolProcess::~ToolProcess() {
  close_input();
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    finish();
  }
  std::error_code ignored;
  std::filesystem::remove_all(capture_, ignored);
}

// Call it before finish(), which sets pid_ to -1: kill takes that number to mean every process it
// may signal.
void ToolProcess::send(int signal_number) const { kill(pid_, signal_number); }

// Writes the first size bytes, which must not be more than bytes holds, and waits while the FIFO
// is full. A short write continues where it stopped. It returns false if the program ended early
// or there is no writer, though a size of 0 gives true.
bool ToolProcess::write_input(const std::vector<uint8_t>& bytes, size_t size) {
  // A program that has ended closes its end: that must fail the write, not
  // end the test with SIGPIPE.
  void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  while (input_writer_ >= 0 && written < size) {
    const ssize_t n = write(input_writer_, bytes.data() + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  signal(SIGPIPE, previous);
  return written == size;
}

void ToolProcess::close_input() {
  if (input_writer_ >= 0) close(input_writer_);
  input_writer_ = -1;
}

// It does not close the input writer: for a program that reads a FIFO to its end, call
// close_input() first, or this waits forever.
ToolRun ToolProcess::finish() {
  int wait_status = 0;
  while (waitpid(pid_, &wait_status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  ToolRun run;
  // A death by signal is told as shells do, 128 plus its number: SIGKILL, 9, gives 137.
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  // Read only after the wait, when the program has written all it will.
  run.out = read_text(capture_ + "/out");
  run.err = read_text(capture_ + "/err");
  return run;
}

ToolRun run_dbc(const std::vector<std::string>& arguments, const std::string& input_path) {
  // The temporary process object is destroyed after the result is made, so the capture folder is
  // gone on return while the texts live on in the ToolRun.
  return ToolProcess(arguments, input_path).finish();
}

std::string line_starting(const std::string& text, const std::string& start) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(start, 0) == 0) return line;
  }
  return "";
}

std::string fixture(const std::string& name) { return std::string(QUARNELO_FIXTURES) + "/" + name; }

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // missing.
  return lstat(path.c_str(), &info) == 0;
}

// Only the folder's direct entries are looked at, not those of its subfolders, and a folder that
// does not exist throws.
std::vector<std::string> scratch_left_in(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("quarnelo-scratch-", 0) == 0) found.push_back(name);
  }
  return found;
}

}  // namespace quarnelo_test
