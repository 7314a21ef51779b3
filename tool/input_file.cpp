/*
 * Names, examines and opens the inputs of a command, with "-" standing for standard input.
 * examine_input() sorts out paths that cannot be read as files, without opening them; InputFile
 * then opens one and offers its bytes as a source, if asked with text-mode damage undone.
 */
#include "input_file.h"

#include <cerrno>
#include <cstring>

#include "files/file_identity.h"

namespace quarnelo::tool {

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
    // `regular` stays unset even when a file is redirected to standard input, so it is treated as
    // a stream.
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

InputFile::InputFile(const std::string& path, bool undo_text_mode) {
  if (path == STANDARD_STREAM) {
    file_ = stdin;
  } else {
    errno = 0;
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
      // C does not require fopen() to set errno, so ENOENT stands in and a failed opening always
      // has a nonzero error.
      error_ = errno != 0 ? errno : ENOENT;
      return;
    }
    owned_ = true;
  }
  plain_ = std::make_unique<FileSource>(file_);
  source_ = plain_.get();
  if (undo_text_mode) {
    // Reads through plain_, which must therefore stay alive as long as this does.
    undone_ = std::make_unique<TextModeUndo>(plain_.get());
    source_ = undone_.get();
  }
}

InputFile::~InputFile() {
  // Standard input, and a file that failed to open, are not owned and not closed.
  if (owned_) std::fclose(file_);
}

}  // namespace quarnelo::tool
