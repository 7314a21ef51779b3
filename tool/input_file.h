// An input named on the command line, opened as a byte source: a file, or
// standard input when named "-". Only a regular file can be read a second
// time (to undo text-mode download damage); standard input, pipes and
// devices are read once, as streams.
#ifndef QUARNELO_DBC_INPUT_FILE_H
#define QUARNELO_DBC_INPUT_FILE_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "read/byte_source.h"
#include "read/text_mode.h"

namespace quarnelo::tool {

constexpr const char* STANDARD_STREAM = "-";

// How an input is named in messages: its path, or "standard input".
std::string shown_name(const std::string& path);
std::vector<std::string> shown_names(const std::vector<std::string>& paths);

// What can be told of an input before it is opened.
struct InputKind {
  bool is_stdin = false;
  bool regular = false;  // a regular file: its size is known, it can be read again
  std::string problem;   // why it cannot be read at all ("is a folder, not a file"), or empty
};

InputKind examine_input(const std::string& path);

class InputFile {
 public:
  // Opens `path` ("-" for standard input), with text-mode download damage
  // undone on the way when `undo_text_mode`.
  InputFile(const std::string& path, bool undo_text_mode);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // nullptr when the file could not be opened (see error()).
  ByteSource* source() const { return source_; }
  int error() const { return error_; }

 private:
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  int error_ = 0;
  std::unique_ptr<FileSource> plain_;
  std::unique_ptr<TextModeUndo> undone_;
  ByteSource* source_ = nullptr;
};

}  // namespace quarnelo::tool

#endif
