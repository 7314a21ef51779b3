/*
 * Writes a string as a quoted JSON string in one pass over its bytes. ASCII is copied or escaped
 * byte by byte, while a byte of 0x80 or more must begin a whole UTF-8 character to be kept.
 */
#include "json_text.h"

#include <cstdint>
#include <cstdio>

#include "values/text_encoding.h"

namespace quarnelo::tool {

namespace {

// The length of the valid UTF-8 character at `at`, or 0.
size_t utf8_character(const std::string& text, size_t at) {
  // Starts at 2 because the caller handles ASCII itself; the size check keeps a character cut off
  // by the end of the text from being read past it.
  for (size_t length = 2; length <= 4 && at + length <= text.size(); length++) {
    size_t kept = 0;
    if (is_utf8(reinterpret_cast<const uint8_t*>(text.data() + at), length, false, &kept)) {
      return length;
    }
  }
  return 0;
}

}  // namespace

void append_json_string(const std::string& text, std::string* out) {
  out->push_back('"');
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t length = utf8_character(text, i);
      if (length == 0) {
        out->append("\xEF\xBF\xBD");
        // Only one byte is skipped, so the bytes C3 28 give U+FFFD and then "(".
        i++;
      } else {
        out->append(text, i, length);
        i += length;
      }
      continue;
    }
    switch (c) {
      case '"': out->append("\\\""); break;
      case '\\': out->append("\\\\"); break;
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      case '\t': out->append("\\t"); break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out->append(escaped);
        } else {
          out->push_back(static_cast<char>(c));
        }
    }
    i++;
  }
  out->push_back('"');
}

}  // namespace quarnelo::tool
