#include "text_mode.h"

#include <cstring>

namespace quarnelo {

namespace {
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
}  // namespace

void TextModeScan::feed(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const uint8_t* at = data;
  const uint8_t* end = data + size;
  while (true) {
    const void* found = std::memchr(at, LF, static_cast<size_t>(end - at));
    if (found == nullptr) break;
    const uint8_t* lf = static_cast<const uint8_t*>(found);
    line_feeds_++;
    const bool after_cr = lf == data ? after_carriage_return_ : lf[-1] == CR;
    if (!after_cr) bare_line_feed_ = true;
    at = lf + 1;
  }
  after_carriage_return_ = end[-1] == CR;
}

size_t TextModeUndo::read(uint8_t* buffer, size_t size) {
  if (size == 0) return 0;
  while (true) {
    // A 0x0D held back from the last call goes first; its fate is decided
    // by the byte after it.
    size_t filled = 0;
    if (held_carriage_return_) {
      if (size == 1) {
        // No room for the byte after it: look at it alone.
        uint8_t next = 0;
        if (pending_ >= 0) {
          next = static_cast<uint8_t>(pending_);
          pending_ = -1;
        } else if (ended_ || inner_->read(&next, 1) == 0) {
          ended_ = true;
          held_carriage_return_ = false;
          buffer[0] = CR;
          return 1;
        }
        if (next == LF) {
          held_carriage_return_ = false;
          buffer[0] = LF;
          return 1;
        }
        // The held 0x0D stays; `next` is the one now held if it is a 0x0D.
        buffer[0] = CR;
        if (next != CR) {
          held_carriage_return_ = false;
          pending_ = next;
        }
        return 1;
      }
      buffer[0] = CR;
      filled = 1;
      held_carriage_return_ = false;
    }
    if (pending_ >= 0 && filled < size) {
      buffer[filled++] = static_cast<uint8_t>(pending_);
      pending_ = -1;
    }
    if (!ended_ && filled < size) {
      const size_t got = inner_->read(buffer + filled, size - filled);
      if (got == 0) ended_ = true;
      filled += got;
    }
    // Compacts in place: the write position never passes the read position.
    size_t kept = 0;
    size_t at = 0;
    while (at < filled) {
      const void* found = std::memchr(buffer + at, CR, filled - at);
      const size_t cr = found == nullptr
                            ? filled
                            : static_cast<size_t>(static_cast<const uint8_t*>(found) - buffer);
      if (cr > at) {
        std::memmove(buffer + kept, buffer + at, cr - at);
        kept += cr - at;
      }
      if (cr == filled) break;
      if (cr + 1 < filled) {
        if (buffer[cr + 1] != LF) buffer[kept++] = CR;
      } else if (ended_) {
        buffer[kept++] = CR;
      } else {
        held_carriage_return_ = true;
      }
      at = cr + 1;
    }
    if (kept > 0 || (ended_ && !held_carriage_return_ && pending_ < 0)) return kept;
  }
}

}  // namespace quarnelo
