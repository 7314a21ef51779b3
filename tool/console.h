// The tool's words on standard output and standard error, from any thread:
// whole lines, never mixed with each other nor with the progress line, which
// is cleared before any other line is written.
#ifndef QUARNELO_DBC_CONSOLE_H
#define QUARNELO_DBC_CONSOLE_H

#include <mutex>
#include <string>

namespace quarnelo::tool {

class Console {
 public:
  // A line on standard output (the newline is added).
  void say(const std::string& line);
  // "dbc: <line>" on standard error: a failure.
  void complain(const std::string& line);
  // "dbc: warning: <line>" on standard error.
  void warn(const std::string& line);
  // Shows `text` as the progress line on standard error, in place of the
  // last one.
  void show_progress(const std::string& text);
  void clear_progress();

 private:
  void clear_progress_locked();

  std::mutex mutex_;
  bool progress_shown_ = false;
};

// The one console of the process.
Console& console();

}  // namespace quarnelo::tool

#endif
