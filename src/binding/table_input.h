// A table file opened as a byte source, with text-mode download damage
// undone on the way when asked.
#ifndef QUARNELO_BINDING_TABLE_INPUT_H
#define QUARNELO_BINDING_TABLE_INPUT_H

#include <memory>
#include <string>

#include "open_file.h"
#include "read/byte_source.h"
#include "read/text_mode.h"

namespace quarnelo {

class TableInput {
 public:
  TableInput(const std::string& path, bool undo_text_mode) : file_(path) {
    if (file_.get() == nullptr) return;
    plain_ = std::make_unique<FileSource>(file_.get());
    source_ = plain_.get();
    if (undo_text_mode) {
      undone_ = std::make_unique<TextModeUndo>(plain_.get());
      source_ = undone_.get();
    }
  }
  // nullptr when the file could not be opened (see error()).
  ByteSource* source() const { return source_; }
  int error() const { return file_.error(); }

 private:
  OpenFile file_;
  std::unique_ptr<FileSource> plain_;
  std::unique_ptr<TextModeUndo> undone_;
  ByteSource* source_ = nullptr;
};

}  // namespace quarnelo

#endif
