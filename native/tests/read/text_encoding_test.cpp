// UTF-8 validation with its cut-at-the-end rule, the scan of records, and
// text into UTF-8 from each encoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "values/text_encoding.h"

namespace quarnelo {
namespace {

// Checks the judging of bytes as UTF-8 at growing scale, from one string to a field, to many
// records and to a run of blocks, and then the conversion of text to UTF-8. One rule runs through
// the judging: a character cut off at the very end of a value is accepted, because a fixed field
// width can cut it, while the same bytes inside the text are an error. The helper views a string's
// bytes without copying them, so the string must outlive the pointer.
const uint8_t* u8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The valid cases include the first and last characters of each length, such as U+0080, U+07FF,
// U+0800 and U+10FFFF, and both neighbours of the surrogates. No case ends in a cut character, so
// the answer must be the same whether or not a cut is allowed.
TEST(Utf8, AcceptsWellFormedTextOnly) {
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ASCII text, long enough for whole words", true},
      {"S\xC3\xA3o Jo\xC3\xA3o", true},
      {"\xE2\x82\xAC \xEF\xBF\xBF \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", true},
      {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80", true},
      {"\x80", false},                  // lone continuation
      {"\xC0\x80", false},              // overlong NUL
      {"\xC1\xBF", false},              // overlong
      {"\xE0\x80\x80", false},          // overlong three bytes
      {"\xE0\x9F\xBF", false},
      {"\xF0\x80\x80\x80", false},      // overlong four bytes
      {"\xF0\x8F\xBF\xBF", false},
      {"\xED\xA0\x80", false},          // surrogate
      {"\xED\xBF\xBF", false},
      {"\xF4\x90\x80\x80", false},      // past U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {"\xC3\x41", false},              // cut inside the text
      {"\xE2\x82\x41", false},
      {"abcdefg\xC3\xA9xyz0123456", true},  // a character across a word's edge
      {"abcdefg\xC3xyz01234567", false},
  };
  for (const auto& c : cases) {
    for (bool cut_allowed : {false, true}) {
      // No case is this long, so a length that was not written shows up.
      size_t kept = 999;
      EXPECT_EQ(is_utf8(u8(c.bytes), c.bytes.size(), cut_allowed, &kept), c.valid) << c.bytes;
      if (c.valid) {
        EXPECT_EQ(kept, c.bytes.size());
      }
    }
  }
}

// The kept length stops before the cut character: "ABC\xE2\x82" keeps 3 of its 5 bytes. A
// beginning that no character can have is refused even at the end: after 0xE0 the next byte must
// be at least 0xA0, so 0xE0 0x80 is not a cut but an error.
TEST(Utf8, AllowsACharacterCutAtTheVeryEnd) {
  const struct {
    std::string bytes;
    bool valid;  // with the cut allowed
    size_t kept;
  } cases[] = {
      {"ABC\xC3", true, 3},      {"ABC\xE2\x82", true, 3}, {"ABC\xE2", true, 3},
      {"\xF0\x9F\x98", true, 0}, {"ABCDEFGH\xF0", true, 8}, {"\xE0\x80", false, 0},
      {"A\xED\xA0", false, 0},   {"A\xF4\x90", false, 0},   {"A\xC0", false, 0},
      {"A\xF8", false, 0},       {"A\x80", false, 0},
  };
  for (const auto& c : cases) {
    size_t kept = 999;
    EXPECT_EQ(is_utf8(u8(c.bytes), c.bytes.size(), true, &kept), c.valid) << c.bytes;
    if (c.valid) {
      EXPECT_EQ(kept, c.kept) << c.bytes;
    }
    EXPECT_FALSE(is_utf8(u8(c.bytes), c.bytes.size(), false, &kept)) << c.bytes;
  }
}

TEST(Ascii, FindsAHighByteAnywhere) {
  // 70 is not a multiple of 4, 8, 16 or 32, so a check that goes by whole words also has single
  // bytes left over, and the loop puts the high byte in both parts.
  std::string bytes(70, 'a');
  EXPECT_TRUE(is_ascii(u8(bytes), bytes.size()));
  for (size_t at = 0; at < bytes.size(); at++) {
    std::string high = bytes;
    high[at] = '\x80';
    EXPECT_FALSE(is_ascii(u8(high), high.size())) << at;
    // The length ends just before the high byte, so reading even one byte too far would fail. At 0
    // the text is empty and counts as ASCII.
    EXPECT_TRUE(is_ascii(u8(high), at)) << at;
  }
}

// The value ends at its first NUL or at the field's width, and the cut is allowed only there.
// Cases with a NUL give their length, as the string would otherwise stop at it.
TEST(Utf8, JudgesAFieldByItsBytesUpToTheFirstNul) {
  const struct {
    std::string field;
    bool valid;
  } cases[] = {
      {"Jo\xC3\xA3o  ", true},
      {"Jo\xC3", true},                                 // cut by the width
      {std::string("Jo\xC3\0\0", 5), true},             // cut before NUL padding
      {"Jo\xC3  ", false},                              // not cut: followed by spaces
      {std::string("ok\0\xFF\xFF", 5), true},           // bytes after the NUL ignored
      {"caf\xE9s", false},                              // latin-1
      {"caf\xE9", true},                                // as well be UTF-8 cut short
  };
  for (const auto& c : cases) {
    EXPECT_EQ(field_is_utf8(u8(c.field), static_cast<uint32_t>(c.field.size())), c.valid)
        << c.field;
  }
}

TEST(Utf8, FindsTheFirstRecordWithTextThatIsNotUtf8) {
  // Records: flag, a text field of 6 bytes, a numeric field of 3 bytes.
  const size_t length = 10;
  // The slice is an offset and a length within the record, so the flag at 0 and the number from 7
  // on lie outside it.
  const std::vector<FieldSlice> text = {{1, 6}};
  const size_t count = 200;
  auto records_with = [&](size_t at, const std::string& field, const std::string& number) {
    std::string all;
    for (size_t r = 0; r < count; r++) {
      all += r == at ? " " + field + number : " abcdef123";
    }
    return all;
  };
  // The first and last record, both sides of 64 and one in the midst, so that a scan in groups is
  // tried at its edges.
  for (size_t at : {size_t{0}, size_t{63}, size_t{64}, size_t{130}, size_t{199}}) {
    // The literal is split because a hex escape takes in all hex digits that follow, and d, e and
    // f are such digits.
    const std::string bad = records_with(at, "ab\xFF" "def", "123");
    EXPECT_EQ(first_non_utf8_record(u8(bad), count, length, text), at);
    // The field ends in a lone 0xC3, which the width may have cut. Without a bad record the result
    // is the count, one past the last index.
    const std::string good = records_with(at, "\xC3\xA3" "bcd\xC3", "123");
    EXPECT_EQ(first_non_utf8_record(u8(good), count, length, text), count) << at;
    const std::string not_text = records_with(at, "abcdef", "\xFF\xFF\xFF");
    EXPECT_EQ(first_non_utf8_record(u8(not_text), count, length, text), count) << at;
  }
  const std::string bad = records_with(5, "\xFF" "bcdef", "123");
  EXPECT_EQ(first_non_utf8_record(u8(bad), count, length, {}), count) << "no text field";
}

std::string to_utf8(const std::string& bytes, TextEncoding encoding) {
  // The mark at the start shows that the text is appended and what was in the string stays.
  std::string out = "<";
  append_utf8(TextValue{u8(bytes), static_cast<uint32_t>(bytes.size())}, encoding, &out);
  return out;
}

// For UTF-8 a character cut at the end is dropped, while text that is malformed elsewhere passes
// through unchanged. As plain bytes even a trailing 0xC3 stays. In Latin-1 the byte 0x80 becomes
// the control character U+0080, C2 80 in UTF-8.
TEST(AppendUtf8, ConvertsEachEncoding) {
  const struct {
    std::string bytes;
    TextEncoding encoding;
    std::string utf8;
  } cases[] = {
      {"plain", TextEncoding::cp850, "<plain"},
      {"S\xC6o Jos\x82", TextEncoding::cp850, "<S\xC3\xA3o Jos\xC3\xA9"},
      {"\xB0\xFE", TextEncoding::cp850, "<\xE2\x96\x91\xE2\x96\xA0"},
      {"caf\xE9 \x80\xFF", TextEncoding::latin1, "<caf\xC3\xA9 \xC2\x80\xC3\xBF"},
      {"Jo\xC3\xA3o", TextEncoding::utf8, "<Jo\xC3\xA3o"},
      {"Jo\xC3\xA3o\xE2\x82", TextEncoding::utf8, "<Jo\xC3\xA3o"},
      {"bad \xFF", TextEncoding::utf8, "<bad \xFF"},
      {"raw \xFF\xC3", TextEncoding::bytes, "<raw \xFF\xC3"},
      {"", TextEncoding::cp850, "<"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_utf8(c.bytes, c.encoding), c.utf8) << c.bytes;
  }
}

TEST(Cp850, AgreesWithIconvOnEveryHighByte) {
  const struct {
    int byte;
    const char* utf8;
  } cases[] = {
#include "cp850_cases.inc"
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(cp850_utf8(static_cast<uint8_t>(c.byte)), c.utf8) << std::hex << c.byte;
    const std::string one(1, static_cast<char>(c.byte));
    // Goes through append_utf8 as well, so that the lookup and the conversion cannot drift apart.
    EXPECT_EQ(to_utf8(one, TextEncoding::cp850), std::string("<") + c.utf8);
  }
}

// The letters are compared as the source file holds them, so it has to be saved and compiled as
// UTF-8. The last check shows that an ASCII byte gives itself.
TEST(Cp850, MapsTheLettersOfPortugueseAndSpanish) {
  const struct {
    uint8_t byte;
    const char* letter;
  } cases[] = {{0x80, "Ç"}, {0x81, "ü"}, {0x82, "é"}, {0x87, "ç"}, {0xA0, "á"},
               {0xA1, "í"}, {0xA2, "ó"}, {0xA3, "ú"}, {0xA4, "ñ"}, {0xA5, "Ñ"},
               {0xB5, "Á"}, {0xB6, "Â"}, {0xB7, "À"}, {0xC6, "ã"}, {0xC7, "Ã"},
               {0xE0, "Ó"}, {0xE2, "Ô"}, {0xE4, "õ"}, {0xE5, "Õ"}, {0xE9, "Ú"}};
  for (const auto& c : cases) EXPECT_STREQ(cp850_utf8(c.byte), c.letter) << int{c.byte};
  EXPECT_STREQ(cp850_utf8('A'), "A");
}

}  // namespace
}  // namespace quarnelo

namespace quarnelo {
namespace {

// Records of one 4-byte text field and a 2-byte number, in blocks.
std::string block(const std::vector<std::string>& texts) {
  std::string records;
  // A text may have at most 4 bytes; with a longer one 4 - text.size() would wrap around to a huge
  // count. There is no flag byte, so the text starts at offset 0 and a record has 6 bytes.
  for (const std::string& text : texts) records += text + std::string(4 - text.size(), ' ') + "12";
  return records;
}

// ASCII reads the same in both encodings, so a later turn to code page 850 spoils nothing already
// read. An earlier ã does matter: its bytes C3 A3 would be two characters in code page 850, the
// second of them ú, so the reading has to start again.
TEST(AutoEncoding, TurnsToCp850AtOnceAfterAsciiAndStartsAgainAfterOtherText) {
  const std::vector<FieldSlice> fields = {{0, 4}};
  const struct {
    std::vector<std::vector<std::string>> blocks;
    AutoEncoding::Step last;
    TextEncoding encoding;
  } cases[] = {
      {{{"ab", "cd"}, {"ef"}}, AutoEncoding::Step::go_on, TextEncoding::utf8},
      {{{"ab"}, {"c\x87", "d"}}, AutoEncoding::Step::go_on, TextEncoding::cp850},
      {{{"ab", "c\x87"}}, AutoEncoding::Step::go_on, TextEncoding::cp850},
      // Non-ASCII UTF-8 before: the text read so far would read otherwise.
      {{{"\xC3\xA3"}, {"a\x87"}}, AutoEncoding::Step::start_again, TextEncoding::cp850},
      {{{"\xC3\xA3", "a\x87"}}, AutoEncoding::Step::start_again, TextEncoding::cp850},
      // Once turned, what comes later is read in code page 850.
      {{{"a\x87"}, {"\xC3\xA3"}}, AutoEncoding::Step::go_on, TextEncoding::cp850},
      {{{"\xC3\xA3"}, {"\xC3\xA9"}}, AutoEncoding::Step::go_on, TextEncoding::utf8},
  };
  for (const auto& c : cases) {
    // One object sees all blocks of a case, because the answer for a block depends on what the
    // earlier ones held. Only the step of the last block is compared.
    AutoEncoding automatic;
    AutoEncoding::Step step = AutoEncoding::Step::go_on;
    for (const auto& texts : c.blocks) {
      const std::string records = block(texts);
      step = automatic.check(u8(records), texts.size(), 6, fields);
    }
    EXPECT_EQ(step, c.last) << c.blocks.back().back();
    EXPECT_EQ(automatic.encoding(), c.encoding) << c.blocks.back().back();
  }
}

TEST(AutoEncoding, BytesAfterANulOrInOtherFieldsDoNotCount) {
  // The value ends at its NUL; the number field is not text.
  const std::string records = std::string("a\0\xC3\xA3", 4) + "\xC3\xA3" + "b\x87  12";
  AutoEncoding automatic;
  EXPECT_EQ(automatic.check(u8(records), 2, 6, {{0, 4}}), AutoEncoding::Step::go_on);
  EXPECT_EQ(automatic.encoding(), TextEncoding::cp850);
}

}  // namespace
}  // namespace quarnelo
