/*
 * Decodes the raw name bytes of a header to UTF-8 and, separately, reshapes decoded names into
 * unique R names. The encoding checks and the decoder view the names through name_bytes(), without
 * copying. syntactic_names() works in two stages, first fixing each name alone and then resolving
 * repeats, because the fixes can themselves make names equal.
 */
#include "field_names.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace quarnelo {

namespace {

// The view points into the field's own name, so it is valid only while the header lives unchanged.
TextValue name_bytes(const DbfField& field) {
  return TextValue{reinterpret_cast<const uint8_t*>(field.name.data()),
                   static_cast<uint32_t>(field.name.size())};
}

}  // namespace

bool names_are_utf8(const DbfHeader& header) {
  for (const DbfField& field : header.fields) {
    const TextValue name = name_bytes(field);
    size_t kept = 0;
    if (!is_utf8(name.data, name.size, true, &kept)) return false;
  }
  return true;
}

bool names_are_ascii(const DbfHeader& header) {
  for (const DbfField& field : header.fields) {
    const TextValue name = name_bytes(field);
    if (!is_ascii(name.data, name.size)) return false;
  }
  return true;
}

std::vector<std::string> decode_names(const DbfHeader& header, TextEncoding encoding) {
  if (encoding == TextEncoding::bytes) {
    // One choice for the whole header: a single name that is not UTF-8 makes all of them read as
    // code page 850.
    encoding = names_are_utf8(header) ? TextEncoding::utf8 : TextEncoding::cp850;
  }
  std::vector<std::string> names;
  for (const DbfField& field : header.fields) {
    std::string name;
    append_utf8(name_bytes(field), encoding, &name);
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace quarnelo

namespace quarnelo {

namespace {

bool is_ascii_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

bool starts_well(const std::string& name) {
  if (name.empty()) return false;
  const unsigned char first = static_cast<unsigned char>(name[0]);
  if (is_ascii_letter(first) || first >= 0x80) return true;
  return first == '.' && (name.size() == 1 || !is_digit(static_cast<unsigned char>(name[1])));
}

}  // namespace

std::vector<std::string> syntactic_names(std::vector<std::string> names) {
  static const char* const RESERVED[] = {
      "if", "else", "repeat", "while", "function", "for", "next", "break", "TRUE", "FALSE",
      "NULL", "Inf", "NaN", "NA", "NA_integer_", "NA_real_", "NA_character_", "NA_complex_", "in"};
  for (std::string& name : names) {
    for (char& c : name) {
      const unsigned char byte = static_cast<unsigned char>(c);
      // Bytes from 0x80 up are left alone, which keeps multi-byte characters whole: "A B" becomes
      // "A.B".
      if (!is_ascii_letter(byte) && !is_digit(byte) && c != '.' && c != '_' && byte < 0x80) c = '.';
    }
    // Comes after the replacement, so "1A" gives "X1A", "_ID" gives "X_ID" and an empty name gives
    // "X", while "%A" is already ".A" and needs no prefix.
    if (!starts_well(name)) name.insert(0, "X");
    for (const char* word : RESERVED) {
      if (name == word) {
        name += '.';
        break;
      }
    }
  }
  // make.unique(): the first of each name stays; a repeat takes the next
  // ".k" that no name holds yet.
  std::unordered_set<std::string> taken(names.begin(), names.end());
  std::unordered_map<std::string, int> next;
  std::unordered_set<std::string> seen;
  for (std::string& name : names) {
    if (seen.insert(name).second) continue;
    // The counter is kept per name, so a third repeat goes on from where the second stopped.
    int& k = next.emplace(name, 1).first->second;
    std::string candidate;
    // Names that occur later in the list count as taken too: "a", "a", "a.1" becomes "a", "a.2",
    // "a.1".
    do {
      candidate = name + "." + std::to_string(k++);
    } while (taken.count(candidate) != 0);
    taken.insert(candidate);
    seen.insert(candidate);
    name = candidate;
  }
  return names;
}

}  // namespace quarnelo
