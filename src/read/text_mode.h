// Files damaged by a download in text mode: on Windows, download.file()
// without mode = "wb" writes every 0x0A byte as 0x0D 0x0A. The change is
// exactly reversible: dropping the 0x0D before every 0x0A gives back the file
// as published (a 0x0D 0x0A of the original became 0x0D 0x0D 0x0A, which the
// reversal turns back into 0x0D 0x0A). Whether the reversal gave back the
// publisher's table is told by the table's stored CRC-32.
#ifndef QUARNELO_READ_TEXT_MODE_H
#define QUARNELO_READ_TEXT_MODE_H

#include <cstddef>
#include <cstdint>

#include "byte_source.h"

namespace quarnelo {

// Looks at a file's bytes, block by block, for the mark of that damage: at
// least one 0x0A, and every 0x0A directly after a 0x0D.
class TextModeScan {
 public:
  void feed(const uint8_t* data, size_t size);
  bool shows_damage() const { return line_feeds_ != 0 && !bare_line_feed_; }
  // A line feed without its carriage return was seen: the file cannot show
  // the damage, whatever follows.
  bool ruled_out() const { return bare_line_feed_; }

 private:
  uint64_t line_feeds_ = 0;
  bool bare_line_feed_ = false;
  bool after_carriage_return_ = false;
};

// The bytes of another source with the damage undone: every 0x0D that comes
// directly before a 0x0A is dropped, also across the source's blocks.
class TextModeUndo final : public ByteSource {
 public:
  explicit TextModeUndo(ByteSource* inner) : inner_(inner) {}
  size_t read(uint8_t* buffer, size_t size) override;
  int error() const override { return inner_->error(); }
  uint64_t size() const override { return UNKNOWN_SIZE; }

 private:
  ByteSource* inner_;
  bool held_carriage_return_ = false;  // a 0x0D at the end of the last block
  // A byte read after a held 0x0D by a read of one byte, which had room only
  // for that 0x0D; -1 when none. Never 0x0D or 0x0A.
  int pending_ = -1;
  bool ended_ = false;
};

}  // namespace quarnelo

#endif
