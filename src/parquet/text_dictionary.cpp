/*
 * Numbers texts in order of first appearance, using an open-addressing hash table over one growing
 * string. index() probes slots_ by hash and then compares bytes; a miss appends to plain_ and
 * entries_ together, so an entry's position is its index. The stored hashes let grow() rebuild the
 * slots without reading the texts.
 */
#include "text_dictionary.h"

#include <cstring>

namespace quarnelo {
namespace {

// Must be a power of two, which doubling preserves: hash & (size - 1) picks the slot.
constexpr size_t FIRST_SLOTS = 1024;

// A hash of a short text, eight bytes at a time.
uint64_t hash_text(const uint8_t* data, uint32_t size) {
  uint64_t hash = 0x9E3779B97F4A7C15ull ^ size;
  uint32_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 32;
  }
  uint64_t tail = 0;
  if (size > i) std::memcpy(&tail, data + i, size - i);
  hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ull;
  return hash ^ (hash >> 29);
}

}  // namespace

TextDictionary::TextDictionary() : slots_(FIRST_SLOTS, 0) {}

void TextDictionary::clear() {
  plain_.clear();
  entries_.clear();
  slots_.assign(FIRST_SLOTS, 0);
}

uint32_t TextDictionary::index(const uint8_t* data, uint32_t size) {
  const uint64_t hash = hash_text(data, size);
  size_t mask = slots_.size() - 1;
  size_t slot = static_cast<size_t>(hash) & mask;
  for (;;) {
    const uint32_t held = slots_[slot];
    // An empty slot ends the search, and growth guarantees there is one: the 513th entry in 1024
    // slots doubles them to 2048.
    if (held == 0) break;
    const Entry& entry = entries_[held - 1];
    if (entry.hash == hash && entry.size == size &&
        (size == 0 || std::memcmp(plain_.data() + entry.offset, data, size) == 0)) {
      return held - 1;
    }
    slot = (slot + 1) & mask;
  }
  const uint32_t index = static_cast<uint32_t>(entries_.size());
  char length[4] = {static_cast<char>(size), static_cast<char>(size >> 8),
                    static_cast<char>(size >> 16), static_cast<char>(size >> 24)};
  plain_.append(length, 4);
  // Taken after the length is appended, so it points at the text itself: a first value of 2 bytes
  // has offset 4, the next value offset 10.
  entries_.push_back(Entry{static_cast<uint32_t>(plain_.size()), size, hash});
  plain_.append(reinterpret_cast<const char*>(data), size);
  slots_[slot] = index + 1;
  // At most half full.
  if (entries_.size() * 2 > slots_.size()) grow();
  return index;
}

void TextDictionary::grow() {
  slots_.assign(slots_.size() * 2, 0);
  const size_t mask = slots_.size() - 1;
  for (uint32_t i = 0; i < entries_.size(); i++) {
    size_t slot = static_cast<size_t>(entries_[i].hash) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = i + 1;
  }
}

}  // namespace quarnelo
