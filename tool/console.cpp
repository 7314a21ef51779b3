#include "console.h"

#include <cstdio>

namespace quarnelo::tool {

void Console::say(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  clear_progress_locked();
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  // Lines about files are read as they come (by a person or a pipe).
  std::fflush(stdout);
}

void Console::complain(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  clear_progress_locked();
  std::fprintf(stderr, "dbc: %s\n", line.c_str());
}

void Console::warn(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  clear_progress_locked();
  std::fprintf(stderr, "dbc: warning: %s\n", line.c_str());
}

void Console::show_progress(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Back to the start of the line, the text, and the rest of the old line
  // erased.
  std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
  std::fflush(stderr);
  progress_shown_ = true;
}

void Console::clear_progress() {
  std::lock_guard<std::mutex> lock(mutex_);
  clear_progress_locked();
}

void Console::clear_progress_locked() {
  if (!progress_shown_) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  progress_shown_ = false;
}

Console& console() {
  static Console the_console;
  return the_console;
}

}  // namespace quarnelo::tool
