#include "default_parse.h"

namespace quarnelo {
namespace {

// The pending match is kept unless the next position's saves this many bits
// more: staying on it keeps the parse on the distances that repeat. A match
// of 3 bytes or fewer is given up only for a much better one.
constexpr int32_t LAZY_MARGIN = 8;
constexpr int32_t SHORT_LAZY_MARGIN = 100;
constexpr uint32_t SHORT_LENGTH = 3;
// Literals held back at most before they are written.
constexpr uint32_t MAX_HELD = 256;
// Lookahead wanted at each token: the longest match and the next position's.
constexpr uint32_t LOOKAHEAD = MAX_MATCH_LENGTH + 2;

struct Choice {
  uint32_t length;  // 0 for none
  uint32_t distance;
  int32_t saving;   // bits saved over literals; positive unless there is none
};

class Chooser {
 public:
  Chooser(const EncodingCodes& codes, MatchProbes& probes) : codes_(codes), probes_(probes) {
    uniform_ = true;
    for (uint32_t b = 1; b < 256; b++) {
      if (codes.literal[b].length != codes.literal[0].length) uniform_ = false;
    }
  }

  // The match of `position` (not yet entered) that saves the most bits of
  // those the probes give; enters the position.
  Choice choose(const uint8_t* bytes, uint64_t position, uint64_t left, Match known) {
    const uint32_t limit =
        left < MAX_MATCH_LENGTH ? static_cast<uint32_t>(left) : MAX_MATCH_LENGTH;
    Choice best = {0, 0, 0};
    if (limit >= 2) {
      const Match m = probes_.longest(bytes, position, limit, known);
      if (m.length != 0) best = choice_of(bytes, m);
      if (m.length <= 3) {
        const uint32_t pair = probes_.find_pair(bytes, position);
        if (pair != 0) {
          const Choice two = choice_of(bytes, {2, pair});
          if (two.saving > best.saving) best = two;
        }
      }
    }
    probes_.insert(bytes, position, left);
    return best;
  }

 private:
  Choice choice_of(const uint8_t* bytes, Match m) const {
    uint32_t literals;
    if (uniform_) {
      literals = m.length * codes_.literal[0].length;
    } else {
      literals = 0;
      for (uint32_t i = 0; i < m.length; i++) literals += codes_.literal[bytes[i]].length;
    }
    const int32_t saving = static_cast<int32_t>(literals) -
                           static_cast<int32_t>(codes_.match_cost(m.length, m.distance));
    return saving > 0 ? Choice{m.length, m.distance, saving} : Choice{0, 0, 0};
  }

  const EncodingCodes& codes_;
  MatchProbes& probes_;
  bool uniform_;  // every literal costs the same (raw literals)
};

}  // namespace

int32_t parse_default(const EncodingCodes& codes, InputWindow& window, MatchProbes& probes,
                      TokenOutput& out) {
  Chooser chooser(codes, probes);
  uint64_t position = 0;
  // Literals decided but not yet written: [held, position).
  uint64_t held = 0;
  // The choice of `position` when it was already searched and entered.
  Choice ahead = {0, 0, 0};
  bool have_ahead = false;
  for (;;) {
    if (!window.fill(position, LOOKAHEAD)) return IMPLODE_INPUT_FAILED;
    if (out.refused()) return IMPLODE_OUTPUT_REFUSED;
    const uint64_t end = window.end();
    if (position - held >= MAX_HELD) {
      for (; held < position; held++) out.literal(*window.at(held));
    }
    if (position == end) {
      for (; held < end; held++) out.literal(*window.at(held));
      return IMPLODE_OK;
    }
    const uint8_t* bytes = window.at(position);
    Choice taken = have_ahead ? ahead : chooser.choose(bytes, position, end - position, {0, 0});
    have_ahead = false;
    if (taken.length == 0) {
      position++;
      continue;
    }
    uint64_t entered = position + 1;  // positions before it are entered
    if (position + 1 < end) {
      // One step of lazy evaluation.
      const Choice next = chooser.choose(bytes + 1, position + 1, end - position - 1,
                                         {taken.length - 1, taken.distance});
      entered++;
      const int32_t margin = taken.length <= SHORT_LENGTH ? SHORT_LAZY_MARGIN : LAZY_MARGIN;
      if (next.saving > taken.saving + margin) {
        position++;
        ahead = next;
        have_ahead = true;
        continue;
      }
    }
    // Reach back over the held literals while they repeat at the distance,
    // as far as the window keeps the bytes.
    uint64_t from = position;
    while (from > held && taken.length < MAX_MATCH_LENGTH && from - 1 >= taken.distance &&
           position - (from - 1 - taken.distance) <= WINDOW_HISTORY &&
           *window.at(from - 1) == *window.at(from - 1 - taken.distance)) {
      from--;
      taken.length++;
    }
    for (; held < from; held++) out.literal(*window.at(held));
    out.match(taken.length, taken.distance);
    if (taken.length > 2) probes.used(taken.distance);
    // The positions inside the match are entered but not searched.
    const uint64_t match_end = from + taken.length;
    for (uint64_t p = entered; p < match_end; p++) probes.insert(window.at(p), p, end - p);
    position = held = match_end;
  }
}

}  // namespace quarnelo
