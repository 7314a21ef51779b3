/*
 * Settles which encoding a table's text is in and converts single values to UTF-8.
 * AutoEncoding::check() takes the blocks in table order, since it carries over whether earlier
 * text held non-ASCII characters, and its encoding() is then meant for append_utf8(). Both rest on
 * is_utf8(), so the cut-off last character that the check tolerates is the one the conversion
 * drops. The block functions try a cheap ASCII test on whole records first and look at single
 * fields when that fails.
 */
#include "text_encoding.h"

#include <cstring>

namespace quarnelo {

namespace {

// The top bit of each byte in a word: a byte of 0x80 or more sets its own, whatever the byte
// order.
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// memcpy() because fields start at any offset, aligned or not; the caller makes sure that 8 bytes
// are there.
uint64_t load_word(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Records checked as one run for all-ASCII before they are looked at one by
// one: most tables are all ASCII, or nearly.
constexpr size_t kAsciiRunRecords = 64;

bool record_is_utf8(const uint8_t* record, const std::vector<FieldSlice>& text_fields) {
  for (const FieldSlice& slice : text_fields) {
    if (!field_is_utf8(record + slice.offset, slice.width)) return false;
  }
  return true;
}

}  // namespace

bool is_ascii(const uint8_t* data, size_t size) {
  size_t i = 0;
  uint64_t seen = 0;
  for (; i + 32 <= size; i += 32) {
    seen |= load_word(data + i) | load_word(data + i + 8) | load_word(data + i + 16) |
            load_word(data + i + 24);
    if (seen & kHighBits) return false;
  }
  for (; i + 8 <= size; i += 8) seen |= load_word(data + i);
  // A single byte lands in the lowest byte of `seen`, whose top bit is in the mask too.
  for (; i < size; i++) seen |= data[i];
  return (seen & kHighBits) == 0;
}

// Leaves *kept untouched when it returns false; append_utf8() relies on that.
bool is_utf8(const uint8_t* data, size_t size, bool cut_allowed, size_t* kept) {
  size_t i = 0;
  while (i < size) {
    if (i + 8 <= size && (load_word(data + i) & kHighBits) == 0) {
      i += 8;
      continue;
    }
    const uint8_t lead = data[i];
    if (lead < 0x80) {
      i++;
      continue;
    }
    // The range of the second byte rules out overlong forms (after 0xE0 and
    // 0xF0), surrogates (after 0xED) and code points past U+10FFFF (after
    // 0xF4); 0xC0, 0xC1 and 0xF5 and above never lead.
    size_t follow;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      follow = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      follow = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      follow = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // The continuation bytes that are there. For a value ending in a lone 0xC3, `follow` is 1 and
    // `present` 0, so the value is cut and *kept is the index of the 0xC3.
    const size_t present = size - i - 1 < follow ? size - i - 1 : follow;
    // Checked before the cut is considered: 0xE0 0x80 at the end is invalid, not cut, because no
    // character starts that way.
    for (size_t j = 1; j <= present; j++) {
      const uint8_t c = data[i + j];
      if (j == 1 ? (c < low || c > high) : (c & 0xC0) != 0x80) return false;
    }
    if (present < follow) {
      if (!cut_allowed) return false;
      if (kept != nullptr) *kept = i;
      return true;
    }
    i += follow + 1;
  }
  if (kept != nullptr) *kept = size;
  return true;
}

bool field_is_utf8(const uint8_t* field, uint32_t width) {
  const void* nul = std::memchr(field, 0, width);
  const size_t size =
      nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : width;
  return is_utf8(field, size, true, nullptr);
}

size_t first_non_utf8_record(const uint8_t* records, size_t count, size_t record_length,
                             const std::vector<FieldSlice>& text_fields) {
  if (text_fields.empty()) return count;
  size_t i = 0;
  while (i < count) {
    const size_t run = count - i < kAsciiRunRecords ? count - i : kAsciiRunRecords;
    const uint8_t* first = records + i * record_length;
    // This covers the bytes of all fields, and those after a NUL. A high byte outside the text
    // values just sends the run to the exact check below.
    if (is_ascii(first, run * record_length)) {
      i += run;
      continue;
    }
    for (size_t j = 0; j < run; j++) {
      if (!record_is_utf8(first + j * record_length, text_fields)) return i + j;
    }
    i += run;
  }
  return count;
}

bool records_are_ascii(const uint8_t* records, size_t count, size_t record_length,
                       const std::vector<FieldSlice>& text_fields) {
  if (text_fields.empty() || is_ascii(records, count * record_length)) return true;
  for (size_t i = 0; i < count; i++) {
    const uint8_t* record = records + i * record_length;
    for (const FieldSlice& slice : text_fields) {
      const uint8_t* field = record + slice.offset;
      // A field that is ASCII to its full width needs no search for a NUL; otherwise only the
      // bytes before the NUL decide.
      if (is_ascii(field, slice.width)) continue;
      const void* nul = std::memchr(field, 0, slice.width);
      const size_t size =
          nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : slice.width;
      if (!is_ascii(field, size)) return false;
    }
  }
  return true;
}

AutoEncoding::Step AutoEncoding::check(const uint8_t* records, size_t count, size_t record_length,
                                       const std::vector<FieldSlice>& text_fields) {
  // Code page 850 is final: when the table is read again after start_again, its blocks pass
  // straight through here.
  if (encoding_ != TextEncoding::utf8) return Step::go_on;
  // Most blocks are all ASCII: one look at them settles nothing.
  if (records_are_ascii(records, count, record_length, text_fields)) return Step::go_on;
  // Records before `bad` are valid UTF-8, but may hold non-ASCII text that reads differently in
  // code page 850. `ascii_before` joins them with what earlier blocks showed.
  const size_t bad = first_non_utf8_record(records, count, record_length, text_fields);
  const bool ascii_before =
      !seen_non_ascii_ && records_are_ascii(records, bad, record_length, text_fields);
  if (bad == count) {
    seen_non_ascii_ = !ascii_before;
    return Step::go_on;
  }
  encoding_ = TextEncoding::cp850;
  // If the first non-ASCII text of the table is in record `bad`, nothing read so far changes and
  // the block is read in code page 850. If an earlier record held a valid 0xC3 0xA9, it was taken
  // as one character and must be read anew.
  return ascii_before ? Step::go_on : Step::start_again;
}

void append_utf8(TextValue value, TextEncoding encoding, std::string* out) {
  const char* data = reinterpret_cast<const char*>(value.data);
  switch (encoding) {
    case TextEncoding::bytes:
      out->append(data, value.size);
      return;
    case TextEncoding::utf8: {
      // Bytes that are not UTF-8 at all are left as they are: they were
      // asked to be taken as UTF-8.
      size_t kept = value.size;
      // The result is ignored on purpose: on failure `kept` is still the full size.
      is_utf8(value.data, value.size, true, &kept);
      out->append(data, kept);
      return;
    }
    case TextEncoding::cp850:
    case TextEncoding::latin1:
      break;
  }
  // The start of the ASCII bytes not yet copied; they go out as one run when a high byte or the
  // end comes.
  size_t run_start = 0;
  for (size_t i = 0; i < value.size; i++) {
    const uint8_t byte = value.data[i];
    if (byte < 0x80) continue;
    out->append(data + run_start, i - run_start);
    if (encoding == TextEncoding::cp850) {
      out->append(cp850_utf8(byte));
    } else {
      // A Latin-1 byte is its own code point, split into 2 and 6 bits: 0xE9 gives 0xC0 | 3 = 0xC3
      // and 0x80 | 0x29 = 0xA9.
      const char form[2] = {static_cast<char>(0xC0 | (byte >> 6)),
                            static_cast<char>(0x80 | (byte & 0x3F))};
      out->append(form, 2);
    }
    run_start = i + 1;
  }
  out->append(data + run_start, value.size - run_start);
}

}  // namespace quarnelo
