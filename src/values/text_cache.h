// A bounded cache of the values built for the text of one column, keyed by
// the stored bytes, so that each distinct value is decoded and built once:
// DATASUS columns repeat a few codes millions of times. Its memory is bounded,
// and taken when the first value is put:
// a value that collides with another takes its slot, and values longer than
// TEXT_CACHE_KEY_SIZE are not cached (they are mostly unique anyway).
#ifndef QUARNELO_VALUES_TEXT_CACHE_H
#define QUARNELO_VALUES_TEXT_CACHE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "field_values.h"

namespace quarnelo {

constexpr uint32_t TEXT_CACHE_KEY_SIZE = 32;
// The most slots a cache takes (a power of two); a reader may ask for fewer.
constexpr uint32_t TEXT_CACHE_SLOTS = 4096;

template <typename Value>
class TextCache {
 public:
  // Takes no memory until the first value is put: a reader makes one for
  // every text column, also of small tables.
  TextCache() = default;

  // Takes the memory now rather than at the first put(), for a caller that
  // must not allocate while it fills the cache (R code may jump out of it).
  // `slots` is rounded up to a power of two, at most TEXT_CACHE_SLOTS; room
  // for keys longer than 8 bytes is taken only when `long_keys` (a column
  // whose values may be that long), and such keys are not cached otherwise.
  void reserve(uint32_t slots = TEXT_CACHE_SLOTS, bool long_keys = true) {
    uint32_t size = 1;
    while (size < slots && size < TEXT_CACHE_SLOTS) size *= 2;
    slots_.assign(size, Slot());
    long_keys_.clear();
    if (long_keys) long_keys_.resize(size);
    reserved_ = true;
  }
  // Whether reserve() has been called: no put() allocates after it.
  bool reserved() const { return reserved_; }
  // The number of slots: put() returns indices below it.
  uint32_t slots() const { return static_cast<uint32_t>(slots_.size()); }

  // The value cached for `text`, or nullptr.
  Value* find(TextValue text) {
    if (text.size > TEXT_CACHE_KEY_SIZE || slots_.empty()) return nullptr;
    return find_in(slot_of(text), text);
  }

  // Caches `value` for `text` (when it is short enough), in place of what
  // its slot held. Returns the slot index it went to, or -1 when not cached,
  // so that a caller that must keep values alive elsewhere (R's CHARSXPs)
  // can keep one per slot.
  int64_t put(TextValue text, const Value& value) {
    if (text.size > TEXT_CACHE_KEY_SIZE) return -1;
    if (slots_.empty()) {
      if (reserved_) return -1;
      slots_.resize(TEXT_CACHE_SLOTS);
    }
    return put_in(slot_of(text), text, value);
  }

  // find() and put() in two steps, for a reserved cache: the slot of a text
  // is found first (on another thread, say, while the cache is not used),
  // and its memory fetched early, so that the lookup itself does not wait
  // for it.
  uint32_t slot_for(TextValue text) const { return slots_.empty() ? 0 : slot_of(text); }
  void prefetch(uint32_t index) const {
    if (index < slots_.size()) __builtin_prefetch(&slots_[index]);
  }
  Value* find_in(uint32_t index, TextValue text) {
    if (text.size > TEXT_CACHE_KEY_SIZE || slots_.empty()) return nullptr;
    Slot& slot = slots_[index];
    if (!slot.used || slot.size != text.size || slot.tag != tag_of(text)) return nullptr;
    if (text.size > 8 && !same_long_key(long_keys_[index].bytes, text)) return nullptr;
    return &slot.value;
  }
  int64_t put_in(uint32_t index, TextValue text, const Value& value) {
    if (text.size > TEXT_CACHE_KEY_SIZE || slots_.empty()) return -1;
    Slot& slot = slots_[index];
    if (text.size > 8) {
      // Most columns hold short codes only: room for long keys is made when
      // the first one comes.
      if (long_keys_.empty()) {
        if (reserved_) return -1;
        long_keys_.resize(slots_.size());
      }
      std::memcpy(long_keys_[index].bytes, text.data, text.size);
    }
    slot.tag = tag_of(text);
    slot.size = text.size;
    slot.used = true;
    slot.value = value;
    return index;
  }

  void clear() {
    for (Slot& slot : slots_) slot.used = false;
  }

 private:
  // What a lookup reads is kept small, so that a column's cache stays in
  // the processor's caches: a key of up to 8 bytes is its tag (exactly);
  // longer keys are compared in full, apart.
  struct Slot {
    uint64_t tag = 0;
    uint32_t size = 0;
    bool used = false;
    Value value{};
  };
  struct LongKey {
    uint8_t bytes[TEXT_CACHE_KEY_SIZE];
  };

  // Keys are read as two words that overlap (all of a key of 4 to 8 bytes;
  // the ends and the middle of a shorter one, which tell it exactly with its
  // size), never past their last byte; longer keys 8 bytes at a time.
  static uint64_t load64(const uint8_t* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  }
  static uint32_t load32(const uint8_t* p) {
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  }
  // Whether a long key (more than 8 bytes, its first 8 already equal as the
  // tag) holds `text`: word loads, the last one overlapping, not a call.
  static bool same_long_key(const uint8_t* key, TextValue text) {
    for (uint32_t i = 8; i + 8 <= text.size; i += 8) {
      if (load64(key + i) != load64(text.data + i)) return false;
    }
    return load64(key + text.size - 8) == load64(text.data + text.size - 8);
  }

  static uint64_t tag_of(TextValue text) {
    const uint8_t* p = text.data;
    const uint32_t size = text.size;
    if (size > 8) return load64(p);
    if (size >= 4) return uint64_t{load32(p)} << 32 | load32(p + size - 4);
    if (size == 0) return 0;
    return uint64_t{p[0]} << 16 | uint64_t{p[size / 2]} << 8 | p[size - 1];
  }

  uint32_t slot_of(TextValue text) const {
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ text.size;
    if (text.size <= 8) {
      hash ^= tag_of(text);
    } else {
      for (uint32_t i = 0; i + 8 < text.size; i += 8) {
        hash = (hash ^ load64(text.data + i)) * 0xFF51AFD7ED558CCDull;
      }
      hash ^= load64(text.data + text.size - 8);
    }
    hash *= 0xC4CEB9FE1A85EC53ull;
    return static_cast<uint32_t>(hash >> 40) & static_cast<uint32_t>(slots_.size() - 1);
  }

  std::vector<Slot> slots_;  // empty until the first value is put
  std::vector<LongKey> long_keys_;  // empty until a key longer than 8 bytes
  bool reserved_ = false;
};

}  // namespace quarnelo

#endif
