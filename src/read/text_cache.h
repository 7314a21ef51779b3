// A bounded cache of the values built for the text of one column, keyed by
// the stored bytes, so that each distinct value is decoded and built once:
// DATASUS columns repeat a few codes millions of times. Its memory is fixed:
// a value that collides with another takes its slot, and values longer than
// TEXT_CACHE_KEY_SIZE are not cached (they are mostly unique anyway).
#ifndef QUARNELO_READ_TEXT_CACHE_H
#define QUARNELO_READ_TEXT_CACHE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "field_values.h"

namespace quarnelo {

constexpr uint32_t TEXT_CACHE_KEY_SIZE = 32;
constexpr uint32_t TEXT_CACHE_SLOTS = 4096;  // a power of two

template <typename Value>
class TextCache {
 public:
  TextCache() : slots_(TEXT_CACHE_SLOTS) {}

  // The value cached for `text`, or nullptr.
  Value* find(TextValue text) {
    if (text.size > TEXT_CACHE_KEY_SIZE) return nullptr;
    Slot& slot = slots_[slot_of(text)];
    if (slot.size != text.size || !slot.used ||
        std::memcmp(slot.key, text.data, text.size) != 0) {
      return nullptr;
    }
    return &slot.value;
  }

  // Caches `value` for `text` (when it is short enough), in place of what
  // its slot held. Returns the slot index it went to, or -1 when not cached,
  // so that a caller that must keep values alive elsewhere (R's CHARSXPs)
  // can keep one per slot.
  int64_t put(TextValue text, const Value& value) {
    if (text.size > TEXT_CACHE_KEY_SIZE) return -1;
    const uint32_t index = slot_of(text);
    Slot& slot = slots_[index];
    std::memcpy(slot.key, text.data, text.size);
    slot.size = text.size;
    slot.used = true;
    slot.value = value;
    return index;
  }

  void clear() {
    for (Slot& slot : slots_) slot.used = false;
  }

 private:
  struct Slot {
    uint8_t key[TEXT_CACHE_KEY_SIZE];
    uint32_t size = 0;
    bool used = false;
    Value value{};
  };

  static uint32_t slot_of(TextValue text) {
    // FNV-1a: short keys, no need for more.
    uint32_t hash = 2166136261u;
    for (uint32_t i = 0; i < text.size; i++) hash = (hash ^ text.data[i]) * 16777619u;
    return (hash ^ (hash >> 15)) & (TEXT_CACHE_SLOTS - 1);
  }

  std::vector<Slot> slots_;
};

}  // namespace quarnelo

#endif
