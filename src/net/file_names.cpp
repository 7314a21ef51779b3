/*
 * Reads the table of systems from CSV text and tells whether a file name fits a row's pattern, and
 * what state, year, month and part it names. A pattern is cut into tokens, each a literal letter
 * or a field in braces, and a recursive matcher walks tokens and name together. The table reader
 * runs the same tokenizer over each row's pattern, so a bad pattern is reported with its line
 * number when the table is loaded rather than quietly matching nothing later. Results reach the
 * caller only on success: a failed match leaves the fields alone, and a failed parse leaves no
 * rows.
 */
#include "file_names.h"

#include "digits.h"

#include <cctype>
#include <cstring>

namespace quarnelo {

namespace {

// Kept in capitals, because {uf} raises the name's letters before comparing; two letters that are
// not listed here make the match fail.
const char* const STATES[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO",
                              "MA", "MG", "MS", "MT", "PA", "PB", "PE", "PI", "PR",
                              "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 127 can be.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

enum class Field { literal, type, uf, yy, yyyy, mm, part };

// `letter` has a meaning only for a literal.
struct Token {
  Field field = Field::literal;
  char letter = 0;
};

// Field names are compared exactly, so {UF} is unknown although file names match without regard to
// case.
bool field_from_name(const std::string& name, Field* field) {
  static const struct {
    const char* name;
    Field field;
  } FIELDS[] = {{"type", Field::type}, {"uf", Field::uf},  {"yy", Field::yy},
                {"yyyy", Field::yyyy}, {"mm", Field::mm},  {"part", Field::part}};
  for (const auto& known : FIELDS) {
    if (name == known.name) {
      *field = known.field;
      return true;
    }
  }
  return false;
}

// Appends to `tokens`, which should come in empty. "{type}{uf}{yy}{mm}.dbc" gives eight tokens:
// four fields and the four characters of ".dbc". `problem` may be null, for callers that only need
// the answer.
bool tokenize(const std::string& pattern, std::vector<Token>* tokens, std::string* problem) {
  for (size_t at = 0; at < pattern.size(); at++) {
    Token token;
    if (pattern[at] == '{') {
      const size_t close = pattern.find('}', at);
      if (close == std::string::npos) {
        if (problem) *problem = "a '{' is not closed";
        return false;
      }
      const std::string name = pattern.substr(at + 1, close - at - 1);
      if (!field_from_name(name, &token.field)) {
        if (problem) *problem = "unknown field {" + name + "}";
        return false;
      }
      // The loop's own step then moves past the closing brace.
      at = close;
    } else if (pattern[at] == '}') {
      if (problem) *problem = "a '}' opens nothing";
      return false;
    } else {
      token.letter = pattern[at];
    }
    tokens->push_back(token);
  }
  return true;
}

// Holds references, so the tokens, type and name must outlive it. `fields` is filled along the way
// and means something only when `match` returned true.
struct Matcher {
  const std::vector<Token>& tokens;
  const std::string& type;
  const std::string& name;
  NameFields fields;

  bool digits(size_t at, size_t count, int* value) const {
    return read_digits(name, at, count, value);
  }

  // Matches tokens[t...] against name[at...]. Only {part} has two ways to
  // match, so the search is at most twice per {part} in the pattern.
  bool match(size_t t, size_t at) {
    // The name must end with the pattern; text left over on either side is no match.
    if (t == tokens.size()) return at == name.size();
    const Token& token = tokens[t];
    switch (token.field) {
      case Field::literal:
        return at < name.size() && upper(name[at]) == upper(token.letter) && match(t + 1, at + 1);
      case Field::type:
        if (at + type.size() > name.size()) return false;
        for (size_t i = 0; i < type.size(); i++) {
          if (upper(name[at + i]) != upper(type[i])) return false;
        }
        return match(t + 1, at + type.size());
      case Field::uf: {
        if (at + 2 > name.size()) return false;
        const char code[3] = {upper(name[at]), upper(name[at + 1]), 0};
        for (const char* state : STATES) {
          if (std::strcmp(state, code) == 0) {
            // Stored in capitals however the name spells it, so "sp" and "SP" give the same state.
            fields.uf = code;
            return match(t + 1, at + 2);
          }
        }
        return false;
      }
      case Field::yy: {
        int year = 0;
        if (!digits(at, 2, &year)) return false;
        // Two digits from 70 up belong to the 1900s, the rest to the 2000s: 98 is 1998, 07 is
        // 2007, 69 is 2069.
        fields.year = year + (year >= 70 ? 1900 : 2000);
        return match(t + 1, at + 2);
      }
      case Field::yyyy: {
        int year = 0;
        if (!digits(at, 4, &year) || year < 1900) return false;
        fields.year = year;
        return match(t + 1, at + 4);
      }
      case Field::mm: {
        int month = 0;
        if (!digits(at, 2, &month) || month < 1 || month > 12) return false;
        fields.month = month;
        return match(t + 1, at + 2);
      }
      case Field::part:
        // Only a lowercase letter can be a part. It is tried as the part first, then as none: for
        // "{part}b" and the name "b", taking the letter leaves nothing for the literal, and the
        // second way matches.
        if (at < name.size() && name[at] >= 'a' && name[at] <= 'z') {
          fields.part = std::string(1, name[at]);
          if (match(t + 1, at + 1)) return true;
        }
        // Takes back the letter of the failed first way, so the result does not name a part that
        // was not matched.
        fields.part.clear();
        return match(t + 1, at);
    }
    return false;
  }
};

// Splits one line of the table into fields; a field may be quoted with ",
// a doubled " standing for one.
bool split_csv_line(const std::string& line, std::vector<std::string>* fields) {
  fields->clear();
  std::string field;
  bool quoted = false;
  // Remembers that the current field had quotes, even an empty pair, so that `""x` is refused
  // instead of read as x.
  bool was_quoted = false;
  for (size_t at = 0; at < line.size(); at++) {
    const char c = line[at];
    if (quoted) {
      if (c == '"') {
        if (at + 1 < line.size() && line[at + 1] == '"') {
          field += '"';
          at++;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
    } else if (c == '"' && field.empty() && !was_quoted) {
      // A quote opens a field only at its very start; one inside unquoted text, as in a"b, is kept
      // as it is.
      quoted = was_quoted = true;
    } else if (c == ',') {
      fields->push_back(field);
      field.clear();
      was_quoted = false;
    } else {
      if (was_quoted) return false;  // text after a closing quote
      field += c;
    }
  }
  if (quoted) return false;
  // The last field has no comma after it, so "a,b," gives three fields, the last one empty.
  fields->push_back(field);
  return true;
}

std::string trimmed(const std::string& text) {
  size_t start = 0, end = text.size();
  while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) start++;
  while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) end--;
  return text.substr(start, end - start);
}

}  // namespace

// Unlike `tokenize`, this needs a `problem` that is not null, because the empty pattern is
// reported through it.
bool check_pattern(const std::string& pattern, std::string* problem) {
  std::vector<Token> tokens;
  if (!tokenize(pattern, &tokens, problem)) return false;
  if (tokens.empty()) {
    *problem = "the pattern is empty";
    return false;
  }
  return true;
}

bool match_file_name(const std::string& pattern, const std::string& type,
                     const std::string& name, NameFields* fields) {
  std::vector<Token> tokens;
  if (!tokenize(pattern, &tokens, nullptr) || tokens.empty()) return false;
  Matcher matcher{tokens, type, name, NameFields()};
  if (!matcher.match(0, 0)) return false;
  *fields = matcher.fields;
  return true;
}

namespace {

// May leave rows behind when it fails at a later line; `parse_systems_table` clears them.
bool read_systems_table(const std::string& text, std::vector<SystemRow>* rows,
                        std::string* problem) {
  // Position of each known column in the header, or -1, so columns may come in any order and
  // unknown ones are ignored.
  int columns[5] = {-1, -1, -1, -1, -1};  // system, type, folder, pattern, description
  static const char* const NAMES[] = {"system", "type", "folder", "pattern", "description"};
  bool header_seen = false;
  size_t line_number = 0;
  size_t start = 0;
  std::vector<std::string> fields;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    line_number++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The test for an empty line comes first, so line[0] exists. A "#" marks a comment only as the
    // very first character.
    if (trimmed(line).empty() || line[0] == '#') continue;
    const std::string where = "line " + std::to_string(line_number) + ": ";
    if (!split_csv_line(line, &fields)) {
      *problem = where + "a quoted field is not closed properly";
      return false;
    }
    // Done after splitting, so spaces at the edges go even from quoted fields.
    for (std::string& field : fields) field = trimmed(field);
    if (!header_seen) {
      for (size_t i = 0; i < fields.size(); i++) {
        for (int c = 0; c < 5; c++) {
          if (fields[i] == NAMES[c]) columns[c] = static_cast<int>(i);
        }
      }
      // Only the first four columns are required; the description may be absent.
      for (int c = 0; c < 4; c++) {
        if (columns[c] < 0) {
          *problem = where + "the header names no column '" + NAMES[c] + "'";
          return false;
        }
      }
      header_seen = true;
      continue;
    }
    SystemRow row;
    std::string* targets[5] = {&row.system, &row.type, &row.folder, &row.pattern,
                               &row.description};
    for (int c = 0; c < 5; c++) {
      if (columns[c] < 0) continue;
      // Once the header names a column, each row must reach it: with five columns named, a row of
      // four values is refused.
      if (static_cast<size_t>(columns[c]) >= fields.size()) {
        *problem = where + "it has no value for '" + NAMES[c] + "'";
        return false;
      }
      *targets[c] = fields[static_cast<size_t>(columns[c])];
    }
    if (row.system.empty() || row.type.empty() || row.pattern.empty()) {
      *problem = where + "system, type and pattern must not be empty";
      return false;
    }
    std::string pattern_problem;
    if (!check_pattern(row.pattern, &pattern_problem)) {
      *problem = where + "pattern '" + row.pattern + "': " + pattern_problem;
      return false;
    }
    // Gives a folder the "/" that lets a file name follow it directly; an empty folder stays
    // empty.
    if (!row.folder.empty() && row.folder.back() != '/') row.folder += '/';
    rows->push_back(row);
  }
  if (!header_seen) {
    *problem = "the table is empty";
    return false;
  }
  return true;
}

}  // namespace

bool parse_systems_table(const std::string& text, std::vector<SystemRow>* rows,
                         std::string* problem) {
  rows->clear();
  if (read_systems_table(text, rows, problem)) return true;
  rows->clear();
  return false;
}

// Puts the row's type in place of each {type}: "x/{type}/" with type RD gives "x/RD/". Other
// fields in braces are left as they are.
std::string row_folder(const SystemRow& row) {
  std::string folder = row.folder;
  const std::string field = "{type}";
  for (size_t at = folder.find(field); at != std::string::npos; at = folder.find(field, at)) {
    folder.replace(at, field.size(), row.type);
    // Searching on after the inserted text keeps a type that itself contains {type} from being
    // replaced without end.
    at += row.type.size();
  }
  return folder;
}

}  // namespace quarnelo
