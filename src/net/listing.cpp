/*
 * Turns the text of a folder listing into RemoteEntry values, dropping the lines that do not fit.
 * parse_mlsd() reads facts and names directly; parse_list() offers each line to the MS-DOS parser
 * and then to the Unix one. They share the small readers at the top, which report failure by their
 * return value, and all dates pass through seconds_from_civil(), which checks the parts before
 * counting seconds. Nothing is kept between calls: the current time comes in as `now`.
 */
#include "listing.h"

#include <cctype>
#include <cstring>

#include "digits.h"
#include "values/civil_date.h"

namespace quarnelo {

namespace {

constexpr int64_t DAY = 86400;

// A last line without a newline is kept, and a newline at the end adds no empty line: "a\r\nb\n"
// gives "a" and "b". Blank lines in between come out as empty strings, which the parsers turn
// down.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') stop--;
    lines.push_back(text.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

// Reads the whole of `word` as a decimal number of at most 19 digits.
bool read_number(const std::string& word, uint64_t* value) {
  // Nineteen digits reach at most 9999999999999999999, below the 64-bit limit of
  // 18446744073709551615, so the sum below cannot wrap. A twentieth digit could make it do so.
  if (word.empty() || word.size() > 19) return false;
  uint64_t result = 0;
  for (char c : word) {
    if (!is_digit(c)) return false;
    result = result * 10 + static_cast<uint64_t>(c - '0');
  }
  *value = result;
  return true;
}

// Splits off the next word (a run of non-blanks) at or after `*at`.
bool next_word(const std::string& line, size_t* at, std::string* word) {
  size_t start = *at;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) start++;
  if (start >= line.size()) return false;
  size_t end = start;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t') end++;
  *word = line.substr(start, end - start);
  *at = end;
  return true;
}

// The rest of the line after the blanks that follow `at`: a name, which may
// hold blanks of its own.
std::string rest_of_line(const std::string& line, size_t at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) at++;
  return line.substr(at);
}

bool is_dot_entry(const std::string& name) { return name == "." || name == ".."; }

int month_from_name(const std::string& word) {
  static const char* const NAMES[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                      "jul", "aug", "sep", "oct", "nov", "dec"};
  if (word.size() != 3) return 0;
  char lower[4] = {0};
  for (size_t i = 0; i < 3; i++) {
    lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
  }
  for (int m = 0; m < 12; m++) {
    if (std::strcmp(lower, NAMES[m]) == 0) return m + 1;
  }
  return 0;
}

// The civil year of a time, found from days_from_civil(): at most a few
// dozen steps from an estimate that is never too late.
int64_t year_of(int64_t seconds) {
  // Division rounds toward zero, so a time before 1970 with a remainder needs one day less: -1
  // second gives day -1, not day 0.
  const int64_t days = seconds / DAY - (seconds % DAY < 0 ? 1 : 0);
  // Dividing by 366 makes the estimate early or right for days after 1970, and the second loop
  // moves it up. Day 18262 (2020-01-01) gives 1970 + 49 = 2019, then one step to 2020.
  int64_t year = 1970 + days / 366 - (days < 0 ? 1 : 0);
  while (days_from_civil(year, 1, 1) > days) year--;
  while (days_from_civil(year + 1, 1, 1) <= days) year++;
  return year;
}

}  // namespace

bool seconds_from_civil(int64_t year, int month, int day, int hour, int minute, int second,
                        int64_t* seconds) {
  // Signed ranges are tested first because the casts below would turn a negative day into a huge
  // one. Second 60, a leap second, is let through and counts as the first second of the next
  // minute.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 60) {
    return false;
  }
  if (!is_valid_date(year, static_cast<uint32_t>(month), static_cast<uint32_t>(day))) return false;
  *seconds = days_from_civil(year, static_cast<uint32_t>(month), static_cast<uint32_t>(day)) * DAY +
             hour * 3600 + minute * 60 + second;
  return true;
}

std::vector<RemoteEntry> parse_mlsd(const std::string& text) {
  std::vector<RemoteEntry> entries;
  for (const std::string& line : split_lines(text)) {
    // Facts end at the first blank; the name is everything after it.
    const size_t blank = line.find(' ');
    if (blank == std::string::npos || blank + 1 >= line.size()) continue;
    RemoteEntry entry;
    entry.name = line.substr(blank + 1);
    bool kept = true;
    // An entry needs a type fact to be kept; without one, nothing tells a folder from a file.
    bool typed = false;
    size_t at = 0;
    while (at < blank) {
      size_t end = line.find(';', at);
      // The last fact may lack its semicolon, and a semicolon inside the name must not be taken
      // for the end of a fact.
      if (end == std::string::npos || end > blank) end = blank;
      const std::string fact = line.substr(at, end - at);
      at = end + 1;
      const size_t equals = fact.find('=');
      if (equals == std::string::npos) continue;
      std::string key = fact.substr(0, equals);
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = fact.substr(equals + 1);
      for (char& c : value) {
        if (key == "type") c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      if (key == "type") {
        typed = true;
        if (value == "file") {
          entry.folder = false;
        } else if (value == "dir") {
          entry.folder = true;
        } else {
          kept = false;  // cdir, pdir, links and the like
        }
      } else if (key == "size") {
        uint64_t size = 0;
        if (read_number(value, &size)) entry.size = size;
      } else if (key == "modify") {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        int64_t seconds = 0;
        // Only the first 14 characters, YYYYMMDDHHMMSS, are read, so a fraction such as .123 after
        // them is ignored. A value that does not read well leaves the time unknown but keeps the
        // entry.
        if (value.size() >= 14 && read_digits(value, 0, 4, &year) &&
            read_digits(value, 4, 2, &month) && read_digits(value, 6, 2, &day) &&
            read_digits(value, 8, 2, &hour) && read_digits(value, 10, 2, &minute) &&
            read_digits(value, 12, 2, &second) &&
            seconds_from_civil(year, month, day, hour, minute, second, &seconds)) {
          entry.modified = seconds;
        }
      }
    }
    if (!kept || !typed || is_dot_entry(entry.name)) continue;
    entries.push_back(entry);
  }
  return entries;
}

// Finds the columns by trying where the month could stand, and accepts a position only when size,
// month, day and time all read well there. `*entry` is written after the last test, so a false
// return leaves it alone.
bool parse_unix_line(const std::string& line, int64_t now, RemoteEntry* entry) {
  // mode links owner group size month day (time | year) name; some servers
  // leave out the group.
  std::vector<std::string> words;
  // Where each word ends, so that the name can be cut from the line itself with its inner blanks
  // intact.
  std::vector<size_t> ends;
  size_t at = 0;
  std::string word;
  while (words.size() < 9 && next_word(line, &at, &word)) {
    words.push_back(word);
    ends.push_back(at);
  }
  if (words.size() < 8) return false;
  const std::string& mode = words[0];
  if (mode.size() < 10 || std::strchr("-dl", mode[0]) == nullptr) return false;
  // The month follows the size: the sixth word, or the fifth where the
  // group is left out.
  for (size_t month_at : {size_t{5}, size_t{4}}) {
    if (month_at + 2 >= words.size()) continue;
    const int month = month_from_name(words[month_at]);
    uint64_t size = 0;
    // In "-rw-r--r-- 1 ftp 1234567 Jan 23 10:52 x.dbc" the sixth word is 23, no month, so the loop
    // goes on to the fifth, Jan, with the size before it.
    if (month == 0 || !read_number(words[month_at - 1], &size)) continue;
    int day = 0;
    const std::string& day_word = words[month_at + 1];
    if (day_word.size() > 2 || !read_digits(day_word, 0, day_word.size(), &day)) continue;
    const std::string& when = words[month_at + 2];
    int64_t seconds = 0;
    int hour = 0, minute = 0, year = 0;
    if (when.size() == 5 && when[2] == ':' && read_digits(when, 0, 2, &hour) &&
        read_digits(when, 3, 2, &minute)) {
      // No year: the latest that does not put the date more than a day
      // ahead of now.
      int64_t guess = year_of(now);
      if (!seconds_from_civil(guess, month, day, hour, minute, 0, &seconds)) {
        // A date invalid in this year may be 29 February: read in March 2021, "Feb 29 10:52" falls
        // in 2020.
        if (!seconds_from_civil(guess - 1, month, day, hour, minute, 0, &seconds)) continue;
      } else if (seconds > now + DAY) {
        // In January 2020, "Dec 30 10:52" would lie eleven months ahead, so it is placed in 2019.
        if (!seconds_from_civil(guess - 1, month, day, hour, minute, 0, &seconds)) continue;
      }
    } else if (when.size() == 4 && read_digits(when, 0, 4, &year)) {
      if (!seconds_from_civil(year, month, day, 0, 0, 0, &seconds)) continue;
    } else {
      continue;
    }
    std::string name = rest_of_line(line, ends[month_at + 2]);
    if (mode[0] == 'l') {
      const size_t arrow = name.find(" -> ");
      // A link keeps its own name and loses its target; it is reported as a file, not a folder.
      if (arrow != std::string::npos) name.resize(arrow);
    }
    if (name.empty() || is_dot_entry(name)) return false;
    entry->name = name;
    entry->folder = mode[0] == 'd';
    entry->size = entry->folder ? UNKNOWN_REMOTE_SIZE : size;
    entry->modified = seconds;
    return true;
  }
  return false;
}

bool parse_dos_line(const std::string& line, RemoteEntry* entry) {
  // MM-DD-YY[YY]  HH:MM(AM|PM)  (<DIR> | size)  name
  size_t at = 0;
  std::string date, time, what;
  if (!next_word(line, &at, &date) || !next_word(line, &at, &time) ||
      !next_word(line, &at, &what)) {
    return false;
  }
  int month = 0, day = 0, year = 0, hour = 0, minute = 0;
  if ((date.size() != 8 && date.size() != 10) || date[2] != '-' || date[5] != '-' ||
      !read_digits(date, 0, 2, &month) || !read_digits(date, 3, 2, &day) ||
      !read_digits(date, 6, date.size() - 6, &year)) {
    return false;
  }
  if (date.size() == 8) year += year < 70 ? 2000 : 1900;
  if (time.size() != 7 || time[2] != ':' || !read_digits(time, 0, 2, &hour) ||
      !read_digits(time, 3, 2, &minute) || hour < 1 || hour > 12) {
    return false;
  }
  const char half = static_cast<char>(std::toupper(static_cast<unsigned char>(time[5])));
  if ((half != 'A' && half != 'P') || std::toupper(static_cast<unsigned char>(time[6])) != 'M') {
    return false;
  }
  // Twelve counts as zero before the half is added: 12:05AM is hour 0, 12:05PM hour 12 and 01:05PM
  // hour 13.
  hour = hour % 12 + (half == 'P' ? 12 : 0);
  int64_t seconds = 0;
  if (!seconds_from_civil(year, month, day, hour, minute, 0, &seconds)) return false;
  // Filled apart from `*entry`, because parse_list() hands the same entry to parse_unix_line()
  // after a false return.
  RemoteEntry result;
  if (what == "<DIR>") {
    result.folder = true;
  } else {
    uint64_t size = 0;
    if (!read_number(what, &size)) return false;
    result.size = size;
  }
  result.name = rest_of_line(line, at);
  if (result.name.empty() || is_dot_entry(result.name)) return false;
  result.modified = seconds;
  *entry = result;
  return true;
}

std::vector<RemoteEntry> parse_list(const std::string& text, int64_t now) {
  std::vector<RemoteEntry> entries;
  for (const std::string& line : split_lines(text)) {
    RemoteEntry entry;
    if (parse_dos_line(line, &entry) || parse_unix_line(line, now, &entry)) {
      entries.push_back(entry);
    }
  }
  return entries;
}

}  // namespace quarnelo
