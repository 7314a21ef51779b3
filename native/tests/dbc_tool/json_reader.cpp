/*
 * Turns one JSON text into a tree of JsonValue for the tests to query, and throws
 * std::runtime_error with the byte position when the text is malformed. parse_json sets up a
 * parser for a single call; it descends by recursion, one call per nested value, and refuses
 * anything but white space after the outermost one. All steps share one read position that moves
 * forward and is never set back, so each of them must leave it just behind what it has consumed.
 */
#include "json_reader.h"

#include <cstdlib>
#include <stdexcept>

namespace quarnelo_test {

namespace {

class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  JsonValue document() {
    JsonValue value = parse_value();
    skip_space();
    if (at_ != text_.size()) fail("text after the value");
    return value;
  }

 private:
  // Marked as not returning, so callers can end a branch with it and need no value to return after
  // it.
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("invalid JSON at byte " + std::to_string(at_) + ": " + what);
  }
  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' ||
                                  text_[at_] == '\t')) {
      at_++;
    }
  }
  // The end of the text reads as a zero byte, which matches no token, so callers can compare
  // without checking the length first.
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void expect(char c) {
    if (peek() != c) fail(std::string("expected '") + c + "'");
    at_++;
  }
  // Leaves the position alone on a mismatch, so the next word can be tried from the same place.
  bool take_word(const char* word) {
    const std::string w = word;
    if (text_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }

  JsonValue parse_value() {
    skip_space();
    JsonValue value;
    const char c = peek();
    if (c == '{') {
      value.kind = JsonValue::Kind::object;
      at_++;
      skip_space();
      if (peek() == '}') {
        at_++;
        return value;
      }
      for (;;) {
        skip_space();
        const std::string key = parse_string();
        skip_space();
        expect(':');
        value.object[key] = parse_value();
        skip_space();
        // A comma commits the loop to another member, so {"a":1,} fails at the brace, where a
        // key's opening quote is expected.
        if (peek() == ',') {
          at_++;
          continue;
        }
        expect('}');
        return value;
      }
    }
    if (c == '[') {
      value.kind = JsonValue::Kind::array;
      at_++;
      skip_space();
      if (peek() == ']') {
        at_++;
        return value;
      }
      for (;;) {
        value.array.push_back(parse_value());
        skip_space();
        if (peek() == ',') {
          at_++;
          continue;
        }
        expect(']');
        return value;
      }
    }
    if (c == '"') {
      value.kind = JsonValue::Kind::string;
      value.string = parse_string();
      return value;
    }
    // A new JsonValue already stands for null, so nothing needs setting.
    if (take_word("null")) return value;
    if (take_word("true")) {
      value.kind = JsonValue::Kind::boolean;
      value.boolean = true;
      return value;
    }
    if (take_word("false")) {
      value.kind = JsonValue::Kind::boolean;
      return value;
    }
    const char* start = text_.c_str() + at_;
    char* end = nullptr;
    value.number = std::strtod(start, &end);
    // The test on the first character turns away forms such as +1, .5 or nan, which strtod would
    // accept but JSON does not allow.
    if (end == start || (c != '-' && (c < '0' || c > '9'))) fail("no value");
    value.kind = JsonValue::Kind::number;
    at_ += static_cast<size_t>(end - start);
    return value;
  }

  std::string parse_string() {
    expect('"');
    std::string out;
    for (;;) {
      if (at_ >= text_.size()) fail("unterminated string");
      // Unsigned, so that the bytes of a UTF-8 letter, 0x80 and above, do not count as negative
      // and fall under the control character check. They are copied unchanged.
      const unsigned char c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return out;
      if (c < 0x20) fail("control character in a string");
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        continue;
      }
      const char escape = peek();
      at_++;
      switch (escape) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          if (at_ + 4 > text_.size()) fail("short \\u escape");
          const unsigned long code = std::strtoul(text_.substr(at_, 4).c_str(), nullptr, 16);
          at_ += 4;
          if (code >= 0x80) fail("\\u escape beyond ASCII (not used by the tool)");
          out.push_back(static_cast<char>(code));
          break;
        }
        default:
          fail("bad escape");
      }
    }
  }

  // A reference, so the text must outlive the parser.
  const std::string& text_;
  size_t at_ = 0;
};

}  // namespace

JsonValue parse_json(const std::string& text) { return Parser(text).document(); }

}  // namespace quarnelo_test
