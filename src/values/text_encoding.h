// Text of DBF tables into UTF-8. A DBF file does not say how its text is
// encoded: tables of some systems hold UTF-8, others code page 850.
//
// Tables written in UTF-8 into fixed-width fields may have the last
// character of a field cut off: the field ends in the first bytes of a
// multi-byte character. Such a value counts as valid UTF-8, and the
// incomplete character is dropped when it is decoded.
#ifndef QUARNELO_VALUES_TEXT_ENCODING_H
#define QUARNELO_VALUES_TEXT_ENCODING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "field_values.h"

namespace quarnelo {

enum class TextEncoding {
  utf8,
  cp850,
  latin1,
  bytes,  // left as they are
};

// Whether the `size` bytes at `data` are valid UTF-8, an incomplete character
// at their very end allowed when `cut_allowed`. On success *kept is the
// number of bytes before any such incomplete character.
bool is_utf8(const uint8_t* data, size_t size, bool cut_allowed, size_t* kept);

// Whether all the bytes are below 0x80.
bool is_ascii(const uint8_t* data, size_t size);

// Where a field lies in a record.
struct FieldSlice {
  uint32_t offset;
  uint32_t width;
};

// Checks the text fields of `count` records of `record_length` bytes for
// valid UTF-8, as they are stored: a field's value is its bytes up to its
// first NUL, and a character cut off at the end of the value is allowed when
// the value reaches the end of the field or a NUL. Records that are all
// ASCII are passed over a word at a time. Returns the index of the first
// record with a field that is not valid UTF-8, or count.
size_t first_non_utf8_record(const uint8_t* records, size_t count,
                             size_t record_length,
                             const std::vector<FieldSlice>& text_fields);

// Whether the stored values (as above) of the text fields of `count`
// records are all ASCII.
bool records_are_ascii(const uint8_t* records, size_t count, size_t record_length,
                       const std::vector<FieldSlice>& text_fields);

// The encoding of a read asked for in "auto", settled as records arrive: UTF-8
// while all text is valid UTF-8, code page 850 from the table's start once
// some is not. Text that is all ASCII reads alike in both, so the read goes
// on in code page 850 from there when all the text before was ASCII; only
// when earlier text was not must it start again.
class AutoEncoding {
 public:
  enum class Step {
    go_on,          // read the block in encoding()
    start_again,    // read the table again, from its start, in code page 850
  };
  // Checks a block of records, whose text fields are `text_fields`.
  Step check(const uint8_t* records, size_t count, size_t record_length,
             const std::vector<FieldSlice>& text_fields);
  TextEncoding encoding() const { return encoding_; }
  // Whether text that is not ASCII has been read as UTF-8: from then on a
  // value that is not UTF-8 means starting again.
  bool read_non_ascii() const { return encoding_ == TextEncoding::utf8 && seen_non_ascii_; }

 private:
  TextEncoding encoding_ = TextEncoding::utf8;
  bool seen_non_ascii_ = false;
};

// Whether a field's stored value (as above) is valid UTF-8.
bool field_is_utf8(const uint8_t* field, uint32_t width);

// Appends a text value in `encoding`, converted to UTF-8, to *out (utf8: the
// incomplete last character dropped; bytes: unchanged).
void append_utf8(TextValue value, TextEncoding encoding, std::string* out);

// The UTF-8 form of one code page 850 byte of 0x80 or more (2 or 3 bytes).
const char* cp850_utf8(uint8_t byte);

}  // namespace quarnelo

#endif
