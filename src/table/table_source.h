// The source of a table job, opened as a byte source: a file, or standard
// input when named "-". Only a regular file can be read a second time;
// standard input, pipes and devices are read once, as streams, and the job
// keeps what it read of them in a spool (an anonymous temporary file) so that
// they can be read again with text-mode damage undone.
#ifndef QUARNELO_TABLE_TABLE_SOURCE_H
#define QUARNELO_TABLE_TABLE_SOURCE_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "files/output_paths.h"
#include "read/byte_source.h"
#include "read/table_inspect.h"
#include "read/table_stream.h"
#include "read/text_mode.h"

namespace quarnelo {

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

// The format an input is read as when it is to be detected: ".dbc" for a
// stream, whose size is not known; for a file, told by its size
// (read/table_stream.h).
TableFormat input_format(const InputKind& kind);

class InputFile {
 public:
  // Opens `path` ("-" for standard input), with text-mode download damage
  // undone on the way when `undo_text_mode`.
  InputFile(const std::string& path, bool undo_text_mode);
  // Reads an open file from its start (a spool), not closed by the object.
  InputFile(std::FILE* file, bool undo_text_mode);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // nullptr when the file could not be opened (see error()).
  ByteSource* source() const { return source_; }
  int error() const { return error_; }

 private:
  void wrap(bool undo_text_mode);

  std::FILE* file_ = nullptr;
  bool owned_ = false;
  int error_ = 0;
  std::unique_ptr<FileSource> plain_;
  std::unique_ptr<TextModeUndo> undone_;
  ByteSource* source_ = nullptr;
};

// A stream's bytes kept as they are read, in an anonymous temporary file
// (tmpfile(): removed by the system when closed, also when the process is
// killed), with the text-mode damage scan on the way.
class Spool {
 public:
  Spool();
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;
  // 0, or the errno of a failure to make or write the spool.
  int error() const { return error_; }
  void keep(const uint8_t* data, size_t size);
  // Reads the rest of `source` into the spool; false when reading failed or
  // `going` said stop.
  template <typename Going>
  bool drain(ByteSource* source, Going&& going);
  bool shows_text_mode_damage() const { return error_ == 0 && scan_.shows_damage(); }
  // The spool from its start; nullptr on failure.
  std::FILE* rewound();

 private:
  std::FILE* file_ = nullptr;
  int error_ = 0;
  TextModeScan scan_;
};

// A source whose bytes are kept in a spool as they are read.
class SpoolingSource final : public ByteSource {
 public:
  SpoolingSource(ByteSource* inner, Spool* spool) : inner_(inner), spool_(spool) {}
  size_t read(uint8_t* buffer, size_t size) override {
    const size_t got = inner_->read(buffer, size);
    spool_->keep(buffer, got);
    return got;
  }
  int error() const override { return inner_->error(); }
  uint64_t size() const override { return inner_->size(); }

 private:
  ByteSource* inner_;
  Spool* spool_;
};

template <typename Going>
bool Spool::drain(ByteSource* source, Going&& going) {
  uint8_t block[64 * 1024];
  for (;;) {
    if (!going()) return false;
    const size_t got = source->read(block, sizeof block);
    if (got == 0) break;
    keep(block, got);
  }
  return source->error() == 0 && error_ == 0;
}

// Whether a regular file shows the mark of text-mode damage
// (read/text_mode.h); `going` is asked between blocks.
template <typename Going>
bool file_shows_text_mode_damage(const std::string& path, Going&& going) {
  InputFile input(path, false);
  if (input.source() == nullptr) return false;
  static constexpr size_t BLOCK = size_t{1} << 16;
  uint8_t block[BLOCK];
  TextModeScan scan;
  for (;;) {
    if (!going()) return false;
    const size_t got = input.source()->read(block, BLOCK);
    if (got == 0) break;
    scan.feed(block, got);
    if (scan.ruled_out()) return false;
  }
  return input.source()->error() == 0 && scan.shows_damage();
}

// A file's header as the job reads it: as it is, or, when it is no sound
// header as it is and the file shows text-mode damage, as it reads with the
// damage undone (the job then reads the table so too).
struct InputInspection {
  int open_error = 0;  // errno when the file could not be opened
  TableInspection table;
  bool text_mode_damage = false;  // the header was read with the damage undone
};

InputInspection inspect_input(const std::string& path, TableFormat format);

}  // namespace quarnelo

#endif
