/*
 * Turns a path or an open stream into a byte source and decides how its table header is to be
 * read. InputFile puts a FileSource over the stream and, on request, a TextModeUndo over that;
 * readers see only the outermost layer through source(). Spool stores bytes while scanning them,
 * then hands its file back rewound for a second InputFile. inspect_input() ties these together for
 * a path, reopening it for each pass. Failures are kept as errno values rather than thrown.
 */
#include "table_source.h"

#include <cerrno>
#include <cstring>

#include "files/file_identity.h"

namespace quarnelo {

std::string shown_name(const std::string& path) {
  return path == STANDARD_STREAM ? "standard input" : path;
}

std::vector<std::string> shown_names(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  for (const std::string& path : paths) names.push_back(shown_name(path));
  return names;
}

InputKind examine_input(const std::string& path) {
  InputKind kind;
  if (path == STANDARD_STREAM) {
    kind.is_stdin = true;
    return kind;
  }
  const FileIdentity identity = identify_file(path.c_str());
  switch (identity.kind) {
    case FileKind::regular:
      kind.regular = true;
      break;
    case FileKind::missing:
      kind.problem = "does not exist";
      break;
    case FileKind::folder:
      kind.problem = "is a folder, not a file";
      break;
    case FileKind::socket:
      kind.problem = "is a socket, not a file";
      break;
    case FileKind::unknown:
      kind.problem = std::string("cannot be examined (") + std::strerror(identity.error) + ")";
      break;
    case FileKind::fifo:
    case FileKind::device:
    case FileKind::other:
      // Read as a stream, as standard input is (a pipe such as <(curl ...)).
      break;
  }
  return kind;
}

TableFormat input_format(const InputKind& kind) {
  return kind.regular ? TableFormat::detect : TableFormat::dbc;
}

InputFile::InputFile(const std::string& path, bool undo_text_mode) {
  if (path == STANDARD_STREAM) {
    file_ = stdin;
  } else {
    errno = 0;
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
      // errno was cleared before the call, so zero here means fopen() set none; ENOENT then keeps
      // error() nonzero whenever source() is null.
      error_ = errno != 0 ? errno : ENOENT;
      return;
    }
    // Set only after a successful fopen(), so the destructor closes neither stdin nor a stream
    // passed in by the caller.
    owned_ = true;
  }
  wrap(undo_text_mode);
}

InputFile::InputFile(std::FILE* file, bool undo_text_mode) : file_(file) {
  if (file_ == nullptr) {
    error_ = EIO;
    return;
  }
  wrap(undo_text_mode);
}

void InputFile::wrap(bool undo_text_mode) {
  plain_ = std::make_unique<FileSource>(file_);
  source_ = plain_.get();
  if (undo_text_mode) {
    // The undoing layer reads through plain_ by raw pointer, so both objects must live as long as
    // source_ is used.
    undone_ = std::make_unique<TextModeUndo>(plain_.get());
    source_ = undone_.get();
  }
}

Spool::Spool() {
  errno = 0;
  file_ = std::tmpfile();
  if (file_ == nullptr) error_ = errno != 0 ? errno : EIO;
}

Spool::~Spool() {
  if (file_ != nullptr) std::fclose(file_);
}

void Spool::keep(const uint8_t* data, size_t size) {
  // The first failure is final: later blocks are dropped, and error_ keeps the original cause.
  // This also keeps a null file_ from reaching fwrite().
  if (size == 0 || error_ != 0) return;
  scan_.feed(data, size);
  errno = 0;
  if (std::fwrite(data, 1, size, file_) != size) error_ = errno != 0 ? errno : EIO;
}

std::FILE* Spool::rewound() {
  if (error_ != 0) return nullptr;
  errno = 0;
  // The flush brings out write errors still held in the buffer, and the seek is what permits
  // reading after writing on the same stream.
  if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
    error_ = errno != 0 ? errno : EIO;
    return nullptr;
  }
  return file_;
}

InputFile::~InputFile() {
  if (owned_) std::fclose(file_);
}

InputInspection inspect_input(const std::string& path, TableFormat format) {
  InputInspection found;
  uint64_t file_size = UNKNOWN_SIZE;
  {
    InputFile input(path, false);
    if (input.source() == nullptr) {
      found.open_error = input.error();
      return found;
    }
    file_size = input.source()->size();
    found.table = inspect_table(input.source(), format);
  }
  // A sound header or a system error ends here; only an unsound header is worth the cost of
  // scanning the file for damage.
  if (found.table.problem == HeaderProblem::none || found.table.system_error != 0 ||
      !file_shows_text_mode_damage(path, [] { return true; })) {
    return found;
  }
  InputFile undone(path, true);
  if (undone.source() == nullptr) return found;
  TableInspection repaired = inspect_table(undone.source(), format);
  // The repaired reading replaces the first only if it gives a sound header; otherwise the caller
  // gets the problem found in the file as it stands.
  if (repaired.problem != HeaderProblem::none || repaired.system_error != 0) return found;
  // The size that bounds the table is the file's, damage and all.
  repaired.file_size = file_size;
  found.table = repaired;
  found.text_mode_damage = true;
  return found;
}

}  // namespace quarnelo
