// FTP listings: MLSD, and LIST in the Unix and the MS-DOS form.
#include <gtest/gtest.h>

#include "net/listing.h"

namespace quarnelo {
namespace {

// 2024-06-15T00:00:00Z, the "now" that places year-less Unix dates.
constexpr int64_t NOW = 1718409600;

// Left-out time parts mean midnight, which is also the time expected for listing lines that give a
// year and no time. An impossible date in a test's own table is reported here and does not pass
// unseen as 0.
int64_t at(int64_t year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  int64_t seconds = 0;
  EXPECT_TRUE(seconds_from_civil(year, month, day, hour, minute, second, &seconds));
  return seconds;
}

// A listing line and the entry it should give. For a line that must be refused, the fields after
// `parsed` are fillers and are not compared.
struct LineCase {
  const char* line;
  bool parsed;
  const char* name;
  bool folder;
  uint64_t size;
  int64_t modified;
};

// ASSERT_EQ returns from this function only, so the caller's loop goes on with its other lines
// after a failure. The trace adds the listing line to each message, which would otherwise point to
// the same few lines here.
void expect_entry(const LineCase& c, bool parsed, const RemoteEntry& entry) {
  SCOPED_TRACE(c.line);
  ASSERT_EQ(parsed, c.parsed);
  if (!parsed) return;
  EXPECT_EQ(entry.name, c.name);
  EXPECT_EQ(entry.folder, c.folder);
  EXPECT_EQ(entry.size, c.size);
  EXPECT_EQ(entry.modified, c.modified);
}

// A date without a year gets the year of NOW unless that puts it more than a day ahead. NOW is
// midnight of June 15, 2024: June 15 12:00 is 12 hours ahead and stays in 2024, while June 16
// 12:00 is 36 hours ahead and becomes 2023. The size a server gives for a folder is dropped, and a
// link's name ends before the arrow.
TEST(ListingTest, ReadsUnixLines) {
  const LineCase cases[] = {
      {"-rw-r--r--   1 ftp      ftp       1234567 Jan 23 10:52 PASP2001a.dbc", true,
       "PASP2001a.dbc", false, 1234567, at(2024, 1, 23, 10, 52)},
      // Older than six months: the year, no time.
      {"-rw-r--r--   1 root     root        64413 Feb 01  2023 RDAC2301.dbc", true,
       "RDAC2301.dbc", false, 64413, at(2023, 2, 1)},
      // A date after now (less a day) belongs to last year.
      {"-rw-r--r-- 1 a b 10 Dec 31 23:59 late.dbc", true, "late.dbc", false, 10,
       at(2023, 12, 31, 23, 59)},
      {"-rw-r--r-- 1 a b 10 Jun 15 12:00 today.dbc", true, "today.dbc", false, 10,
       at(2024, 6, 15, 12, 0)},
      {"-rw-r--r-- 1 a b 10 Jun 16 12:00 day-after.dbc", true, "day-after.dbc", false, 10,
       at(2023, 6, 16, 12, 0)},
      // No group; a name with blanks; a folder; a link.
      {"-rw-r--r--   1 ftp  2236 Jun 14 10:52 two words.dbc", true, "two words.dbc", false, 2236,
       at(2024, 6, 14, 10, 52)},
      {"drwxr-xr-x   2 ftp ftp 4096 Jan  3 09:00 Dados", true, "Dados", true,
       UNKNOWN_REMOTE_SIZE, at(2024, 1, 3, 9, 0)},
      {"lrwxrwxrwx 1 a b 7 Mar 10  2020 link -> target", true, "link", false, 7, at(2020, 3, 10)},
      {"total 12", false, "", false, 0, 0},
      {"drwxr-xr-x 2 a b 4096 Jan 3 09:00 .", false, "", false, 0, 0},
      {"-rw-r--r-- 1 a b 10 Foo 23 10:52 bad-month.dbc", false, "", false, 0, 0},
      {"-rw-r--r-- 1 a b 10 Feb 30  2023 no-such-day.dbc", false, "", false, 0, 0},
      {"-rw-r--r-- 1 a b 10 Jan 23 10:52", false, "", false, 0, 0},
      {"", false, "", false, 0, 0},
  };
  for (const LineCase& c : cases) {
    RemoteEntry entry;
    // expect_entry takes the entry by reference and reads it in its body, after the parse has run,
    // so the order in which the arguments are evaluated does not matter.
    expect_entry(c, parse_unix_line(c.line, NOW, &entry), entry);
  }
}

// Dates are month, day, year, and a two-digit year falls in either century: 20 is 2020 and 99 is
// 1999. On the 12-hour clock 12:00PM is noon and 12:05AM is five past midnight, so 13:52PM is
// refused. <DIR> stands where the size would be, which leaves a folder's size unknown.
TEST(ListingTest, ReadsMsDosLines) {
  const LineCase cases[] = {
      {"01-23-20  10:52AM              1234567 PASP2001a.dbc", true, "PASP2001a.dbc", false,
       1234567, at(2020, 1, 23, 10, 52)},
      {"12-31-99  12:00PM       <DIR>          old folder", true, "old folder", true,
       UNKNOWN_REMOTE_SIZE, at(1999, 12, 31, 12, 0)},
      {"02-29-2024  12:05AM 1 leap.dbc", true, "leap.dbc", false, 1, at(2024, 2, 29, 0, 5)},
      {"02-29-2023  12:05AM 1 no-leap.dbc", false, "", false, 0, 0},
      {"13-01-20  10:52AM 1 month.dbc", false, "", false, 0, 0},
      {"01-23-20  13:52PM 1 hour.dbc", false, "", false, 0, 0},
      {"01-23-20  10:52XM 1 half.dbc", false, "", false, 0, 0},
      {"01-23-20  10:52AM 12x name.dbc", false, "", false, 0, 0},
      {"01-23-20  10:52AM 12", false, "", false, 0, 0},
  };
  for (const LineCase& c : cases) {
    // A new entry for each line, so no value from the line before can pass for one that was read.
    RemoteEntry entry;
    expect_entry(c, parse_dos_line(c.line, &entry), entry);
  }
}

// The form is chosen for each line, not once for the listing. Of the five lines, the total and the
// garbage are skipped without ending the read, and the last counts although no line ending follows
// it.
TEST(ListingTest, ListTakesEitherFormPerLineAndLineEndings) {
  const std::string text =
      "total 2\r\n"
      "-rw-r--r-- 1 a b 10 Feb 01  2023 unix.dbc\r\n"
      "01-23-20  10:52AM  20 dos.dbc\n"
      "garbage\n"
      "-rw-r--r-- 1 a b 30 Feb 01  2023 last.dbc";
  const std::vector<RemoteEntry> entries = parse_list(text, NOW);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "unix.dbc");
  EXPECT_EQ(entries[1].name, "dos.dbc");
  EXPECT_EQ(entries[1].size, 20u);
  EXPECT_EQ(entries[2].name, "last.dbc");
}

// Nine lines give four entries. The current and parent folders, the link, the line without a type
// and the line without facts are left out. Fact names and values such as Type=Dir are read in
// either case and in varying order, and a name may hold blanks.
TEST(ListingTest, ReadsMlsd) {
  const std::string text =
      "type=cdir;modify=20230201120000; .\r\n"
      "type=pdir;modify=20230201120000; ..\r\n"
      "modify=20230201120000;perm=r;size=64413;type=file;unique=fe; RDRJ2301.dbc\r\n"
      "Type=Dir;Modify=20200101000000; Dados\r\n"
      "type=file;size=12;modify=20201231235959.123; with space.dbc\r\n"
      "type=OS.unix=slink:/x; link\r\n"
      "size=5; untyped.dbc\r\n"
      "type=file;size=huge;modify=2023; odd facts.dbc\r\n"
      "no facts at all\r\n";
  const std::vector<RemoteEntry> entries = parse_mlsd(text);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, "RDRJ2301.dbc");
  EXPECT_FALSE(entries[0].folder);
  EXPECT_EQ(entries[0].size, 64413u);
  EXPECT_EQ(entries[0].modified, at(2023, 2, 1, 12, 0));
  EXPECT_EQ(entries[1].name, "Dados");
  EXPECT_TRUE(entries[1].folder);
  EXPECT_EQ(entries[2].name, "with space.dbc");
  // The fraction .123 is dropped, as times are kept in whole seconds.
  EXPECT_EQ(entries[2].modified, at(2020, 12, 31, 23, 59, 59));
  EXPECT_EQ(entries[3].name, "odd facts.dbc");
  // A fact that cannot be read does not cost the entry: "huge" is no number and "2023" is no full
  // timestamp, so both values become unknown while the name is kept.
  EXPECT_EQ(entries[3].size, UNKNOWN_REMOTE_SIZE);
  EXPECT_EQ(entries[3].modified, UNKNOWN_TIME);
}

}  // namespace
}  // namespace quarnelo
