/*
 * Reads type, state, year, month and part out of a table's file name by its length and the places
 * of its letters and digits. The name is first stripped of folders and extension, then matched
 * against the two layouts, and the result is written to *name only when everything fits, state
 * included.
 */
#include "source_name.h"

#include <cstring>

namespace quarnelo {
namespace {

const char* const STATES[] = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA",
                              "MT", "MS", "MG", "PA", "PB", "PR", "PE", "PI", "RJ", "RN",
                              "RS", "RO", "RR", "SC", "SP", "SE", "TO", "BR"};

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A range running past the end is false, so callers may ask before knowing the length.
bool letters(const std::string& s, size_t from, size_t count) {
  for (size_t i = from; i < from + count; i++) {
    if (i >= s.size() || !is_letter(s[i])) return false;
  }
  return true;
}

bool digits(const std::string& s, size_t from, size_t count) {
  for (size_t i = from; i < from + count; i++) {
    if (i >= s.size() || !is_digit(s[i])) return false;
  }
  return true;
}

// Expects a range already accepted by digits(); it checks neither bounds nor characters.
int number(const std::string& s, size_t from, size_t count) {
  int value = 0;
  for (size_t i = from; i < from + count; i++) value = value * 10 + (s[i] - '0');
  return value;
}

std::string upper_part(const std::string& s, size_t from, size_t count) {
  std::string out = s.substr(from, count);
  for (char& c : out) c = upper(c);
  return out;
}

bool is_state(const std::string& uf) {
  for (const char* state : STATES) {
    if (uf == state) return true;
  }
  return false;
}

// 80 gives 1980 and 79 gives 2079.
int full_year(int two_digits) { return two_digits >= 80 ? 1900 + two_digits : 2000 + two_digits; }

// The name without its folders and its extension.
std::string stem(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Both extensions take four characters; a name that is nothing but an extension is kept whole.
  if (name.size() > 4) {
    const std::string extension = upper_part(name, name.size() - 4, 4);
    if (extension == ".DBC" || extension == ".DBF") name.resize(name.size() - 4);
  }
  return name;
}

}  // namespace

bool parse_source_name(const std::string& path, SourceName* name) {
  const std::string s = stem(path);
  SourceName read;
  if (s.size() == 8 && letters(s, 0, 6) && digits(s, 6, 2)) {
    read.type = upper_part(s, 0, 4);
    read.uf = upper_part(s, 4, 2);
    read.year = full_year(number(s, 6, 2));
  } else if (s.size() >= 8 && letters(s, 0, 4) && digits(s, 4, 4) && letters(s, 8, s.size() - 8)) {
    read.type = upper_part(s, 0, 2);
    read.uf = upper_part(s, 2, 2);
    const int month = number(s, 6, 2);
    // "PASP2301" has month 01 and is monthly; "XXSP2019" would have month 19, so its four digits
    // are the year 2019. DO and DN are yearly even when the digits would fit a month.
    const bool yearly = read.type == "DO" || read.type == "DN" || month < 1 || month > 12;
    if (yearly) {
      // Yearly names take no part letters.
      if (s.size() != 8) return false;
      read.year = number(s, 4, 4);
    } else {
      read.year = full_year(number(s, 4, 2));
      read.month = month;
      read.part = s.substr(8);
    }
  } else {
    return false;
  }
  // Letters in the right places are not enough: the two taken as the state must be in STATES.
  if (!is_state(read.uf)) return false;
  *name = read;
  return true;
}

}  // namespace quarnelo
