// The dictionary of a text column chunk: each distinct value once, in the
// order first seen, kept as the PLAIN encoding of a dictionary page (a
// 4-byte little-endian length before each value's bytes), with a hash table
// from value to index.
#ifndef QUARNELO_PARQUET_TEXT_DICTIONARY_H
#define QUARNELO_PARQUET_TEXT_DICTIONARY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnelo {

class TextDictionary {
 public:
  TextDictionary();
  // The index of the value, added when new.
  uint32_t index(const uint8_t* data, uint32_t size);
  uint32_t size() const { return static_cast<uint32_t>(entries_.size()); }
  // The dictionary page's values, PLAIN-encoded.
  const std::string& plain() const { return plain_; }
  // The bytes of entry i.
  const uint8_t* data(uint32_t i) const {
    return reinterpret_cast<const uint8_t*>(plain_.data()) + entries_[i].offset;
  }
  uint32_t length(uint32_t i) const { return entries_[i].size; }
  void clear();

 private:
  struct Entry {
    uint32_t offset;  // of its bytes in plain_
    uint32_t size;
    uint64_t hash;
  };
  void grow();

  std::string plain_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> slots_;  // entry index + 1; 0 is empty
};

}  // namespace quarnelo

#endif
